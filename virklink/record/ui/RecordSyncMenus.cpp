// The item list's context menu: the sync, trigger and double-exposure settings of a VIRK
// camera, and the comment of a camera or a recording file.

#include "virklink/record/ui/TRecordWorkflow.h"

#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/record/RecordItemKind.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/widgets/TImageView.h"

#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QTreeWidget>

namespace {

// Trigger arm modes: the camera is cleared first, then given the edge.
constexpr int32_t kTriggerArmClear = 0;
// Edge entry 0, "High->Low", sends kTriggerHighToLow and entry 1 sends kTriggerLowToHigh, each
// only after kTriggerArmClear.
constexpr int32_t kTriggerHighToLow = 32;
constexpr int32_t kTriggerLowToHigh = 16;

// A submenu of exclusive, checkable entries; `chosen(i)` runs for entry i.
template <typename Chosen>
QMenu* ChoiceMenu(QMenu* parent, const QString& title, const QStringList& entries, int checked,
                  Chosen chosen) {
    // The submenu belongs to parent and the action group to the submenu, so deleting the top menu
    // frees them all, together with their connections.
    QMenu* menu = parent->addMenu(title);
    auto* group = new QActionGroup(menu);
    // An index of checked outside 0..size-1, such as the -1 given for trigger settings, leaves
    // every entry unchecked at first.
    for (int i = 0; i < entries.size(); ++i) {
        QAction* action = menu->addAction(entries[i]);
        action->setCheckable(true);
        action->setChecked(i == checked);
        group->addAction(action);
        // Each lambda copies chosen and its own i, so the third entry calls chosen(2); using menu
        // as the context ends the connection with the menu.
        QObject::connect(action, &QAction::triggered, menu, [chosen, i] { chosen(i); });
    }
    return menu;
}

} // namespace

void TRecordWorkflow::ItemListContextMenu(const QPoint& at) {
    TBaseCamera* item = main_.CurrentItem();
    // No menu opens without a current item or while the main window reports busy.
    if (item == nullptr || main_.Busy())
        return;
    QMenu* menu = BuildItemMenu(*item, main_.ItemListView());
    if (menu == nullptr)
        return;
    // The popup does not block, so WA_DeleteOnClose frees the menu, its submenus and their lambdas
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // at is in the list viewport's coordinates, hence the mapping through the viewport rather than
    // the view.
    menu->popup(main_.ItemListView()->viewport()->mapToGlobal(at));
}

// The caller owns the returned menu, or gets nullptr for an item that is neither a recording file
// nor a VIRK camera. The entries capture raw item pointers, so each checks stillOpen before
// touching the item.
QMenu* TRecordWorkflow::BuildItemMenu(TBaseCamera& item, QWidget* parent) {
    const TRecordItemKind kind = RecordItemKindOf(item);
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ItemMenu"));
    TBaseCamera* const target = &item;
    // A menu entry acts only on an item that is still open.
    const auto stillOpen = [this, target] {
        // The item list is scanned for the same pointer when an entry is chosen, because the item
        // may have been closed while the menu was showing.
        for (TBaseCamera* open : main_.Items())
            if (open == target)
                return true;
        return false;
    };

    if (kind == TRecordItemKind::KyfFile) {
        menu->addAction(QStringLiteral("Add / Edit Comment ..."), this, [this, target, stillOpen] {
            if (stillOpen())
                EditComment(*target);
        });
        return menu;
    }
    auto* virk = dynamic_cast<TVIRKCamera*>(&item);
    // Any other camera type gets no menu, and the empty menu is deleted here because nothing else
    // holds it.
    if (virk == nullptr) {
        delete menu;
        return nullptr;
    }

    // The chosen entry index goes straight to SetSyncIn as the mode, and SyncInMode checks the
    // entry with the same index, so entry order equals mode numbering.
    ChoiceMenu(menu, QStringLiteral("Sync In Settings"),
               {QStringLiteral("Master (Internal Timing)"), QStringLiteral("Slave Rising Edge"),
                QStringLiteral("Slave Falling Edge"), QStringLiteral("Internal (w Hardware ARM)")},
               virk->Acquisition.SyncInMode, [this, virk, stillOpen](int mode) {
                   if (!stillOpen())
                       return;
                   const TFrameGrabThread* live = main_.LiveThread();
                   // Sync in is refused while a live thread runs unsuspended or the camera is in
                   // view state; the operator sees an error and nothing is sent.
                   if ((live != nullptr && !live->IsSuspended()) || virk->Status.State == csView) {
                       main_.TellOperator(
                           TMessageKind::Error,
                           QStringLiteral("Camera Must be in READY mode to change this setting!"));
                       return;
                   }
                   virk->SetSyncIn(mode);
               });
    ChoiceMenu(menu, QStringLiteral("Sync Out Settings"),
               {QStringLiteral("High During Exposure"), QStringLiteral("Low During Exposure"),
                QStringLiteral("Arm Status")},
               virk->Acquisition.SyncOutMode, [virk, stillOpen](int mode) {
                   if (stillOpen())
                       virk->SetSyncOut(mode);
               });
    ChoiceMenu(menu, QStringLiteral("Trigger Settings"),
               {QStringLiteral("High->Low"), QStringLiteral("Low->High")}, -1, [virk, stillOpen](int edge) {
                   if (!stillOpen())
                       return;
                   virk->SetTriggerArmMode(kTriggerArmClear);
                   virk->SetTriggerArmMode(edge == 0 ? kTriggerHighToLow : kTriggerLowToHigh);
               });
    // Unlike the submenus, this entry is a single checkable action, so on carries the new checked
    // state.
    QAction* doubleExposure = menu->addAction(QStringLiteral("Double Exposure"));
    doubleExposure->setCheckable(true);
    doubleExposure->setChecked(virk->Acquisition.DoubleExposure);
    connect(doubleExposure, &QAction::triggered, this, [this, virk, stillOpen](bool on) {
        if (!stillOpen())
            return;
        virk->SetDoubleExposure(on);
        // The lamp follows Acquisition.DoubleExposure as it is after SetDoubleExposure rather than
        // on, and is lit only for the current item, whose settings the panel shows.
        if (virk == main_.CurrentItem())
            panel_->LightDoubleExposureLamp(virk->Acquisition.DoubleExposure);
    });
    menu->addAction(QStringLiteral("Add/Edit Comment ..."), this, [this, target, stillOpen] {
        if (stillOpen())
            EditComment(*target);
    });
    return menu;
}

void TRecordWorkflow::EditComment(TBaseCamera& item) {
    // The box is parented to the main window, returns at once through open(), and deletes itself
    // on close; present is captured so that a cancel can restore it.
    auto* box = new QInputDialog(&main_);
    box->setObjectName(QStringLiteral("CommentBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Comment for ") + item.Identity.Nickname);
    box->setLabelText(QStringLiteral("Comment"));
    const QString present = item.GetCaption();
    box->setTextValue(present);
    TBaseCamera* const target = &item;
    connect(box, &QInputDialog::finished, this, [this, box, target, present](int result) {
        bool open = false;
        // This is the same open check as stillOpen, because the item may be closed while the box
        // is showing.
        for (TBaseCamera* item : main_.Items())
            open = open || item == target;
        if (!open)
            return;
        // A cancelled box keeps the present caption.
        target->SetCaption(result == QDialog::Accepted ? box->textValue() : present);
        // Only the current item's caption is on screen, so only then is a redraw needed.
        if (target == main_.CurrentItem())
            Redraw();
    });
    box->open();
}
