// The main window's open item list: rows, selection, closing items, Exit, the menu commands
// that act on the current item, and the orderly shut-down.

#include "virklink/mainwindow/TVIRKMain.h"

#include "common/link/CameraSettingsRecord.h"
#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/genie/TKYGenieCamera.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/CameraEvent.h"
#include "virklink/mainwindow/TStepQueue.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/mainwindow/dialogs/ServiceCodePrompt.h"
#include "virklink/mainwindow/dialogs/TAboutform.h"
#include "virklink/mainwindow/dialogs/THKForm.h"
#include "virklink/mainwindow/dialogs/TPrefsForm.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/mainwindow/dialogs/UserManual.h"
#include "virklink/resources/AppResources.h"
#include "virklink/settings/Globals.h"
#include "virklink/widgets/TImageView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace {

// Keeps the hourglass cursor up for the lifetime of the object.
struct TWaitCursor {
    // Each override push is paired with one restore on scope exit, including early returns and
    // exceptions. Copying is deleted so a copy cannot restore the cursor a second time.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Builds the About window's camera block from an item. A null item leaves the info
// default-constructed, a non-VIRK item only marks its kind, and a VIRK camera fills every field
// from its stored settings record bytes.
TAboutCameraInfo AboutInfoFor(TBaseCamera* item) {
    TAboutCameraInfo info;
    if (item == nullptr)
        return info;
    if (ItemKindOf(*item) != TItemKind::VirkCamera) {
        info.item = TAboutCameraInfo::Item::NotVirkCamera;
        return info;
    }
    const auto record = kestryl::link::CameraSettingsRecord::fromBytes(item->Identity.SettingsRecord);
    // Text fields of the record come out through recordText as Latin-1 strings; numeric fields are
    // copied as they are.
    const auto text = [](const auto& field) { return QString::fromLatin1(kestryl::link::recordText(field)); };
    info.item = TAboutCameraInfo::Item::VirkCamera;
    info.nickName = item->Identity.Nickname;
    info.serialNumber = text(record.serialNumber);
    info.partNumber = text(record.partNumber);
    info.memoryConfig = record.memoryConfigurationCode;
    info.memorySize = record.videoMemorySizeGiB;
    info.pxaVersion = record.programVersion;
    info.cpuVersion = record.cpuFpgaVersion;
    info.memVersion = record.memoryFpgaVersion;
    info.imgVersion = record.imageFpgaRevision;
    info.imgDay = text(record.firmwareDay);
    info.imgMonth = text(record.firmwareMonth);
    info.imgYear = text(record.firmwareYear);
    info.syncOut = record.syncOutputMode;
    info.syncIn = record.externalSyncMode;
    return info;
}

} // namespace

// ---- item kinds and row texts -------------------------------------------------------------

TItemKind ItemKindOf(const TBaseCamera& item) {
    // The dynamic type decides first, so a camera object reports its camera kind whatever its
    // state. Only objects of none of the three camera classes are told apart by status, kyf before
    // AVI, and anything else is Other.
    if (dynamic_cast<const TVIRKCamera*>(&item) != nullptr)
        return TItemKind::VirkCamera;
    if (dynamic_cast<const TKYGenieCamera*>(&item) != nullptr)
        return TItemKind::GenieCamera;
    if (dynamic_cast<const TKYCCCamera*>(&item) != nullptr)
        return TItemKind::OptronisCamera;
    if (item.Status.State == csKyfFile)
        return TItemKind::KyfFile;
    if (item.Status.State == csAviFile)
        return TItemKind::AviFile;
    return TItemKind::Other;
}

// Files and Other items are not cameras. Cameras() and auto-run availability count only these
// three kinds.
bool IsCameraKind(TItemKind kind) {
    return kind == TItemKind::VirkCamera || kind == TItemKind::GenieCamera ||
           kind == TItemKind::OptronisCamera;
}

// A mode outside 0 to 3 leaves the sync cell empty.
QString SyncModeLetters(int32_t mode) {
    switch (mode) {
    case 0:
        return QStringLiteral("M");
    case 1:
        return QStringLiteral("SR");
    case 2:
        return QStringLiteral("SF");
    case 3:
        return QStringLiteral("MA");
    default:
        return {};
    }
}

// Row cells in column order are nickname, camera id, type, status and sync letters. Cameras start
// at "Init" with their sync letters, files start at "READY" with "F", and an Other item has an
// empty type.
QStringList ItemRowTexts(const TBaseCamera& item) {
    const QString id = QString::number(item.Identity.CameraId);
    switch (ItemKindOf(item)) {
    case TItemKind::VirkCamera:
        // A model code of exactly "13" is listed as ZUDIVORI, and any other code as KY512SC.
        return {item.Identity.Nickname, id,
                item.Identity.ModelCode == QLatin1String("13") ? QStringLiteral("ZUDIVORI")
                                                               : QStringLiteral("KY512SC"),
                QStringLiteral("Init"), SyncModeLetters(item.Acquisition.SyncInMode)};
    case TItemKind::GenieCamera:
        return {item.Identity.Nickname, id, QStringLiteral("KY-E"), QStringLiteral("Init"),
                SyncModeLetters(item.Acquisition.SyncInMode)};
    case TItemKind::OptronisCamera: {
        // The type column names the model by the camera's type.
        const auto& cc = static_cast<const TKYCCCamera&>(item);
        // When the camera type has no list name, the type cell falls back to the item's model
        // name.
        const QString type = CCListTypeName(cc.CameraType);
        return {item.Identity.Nickname, id, type.isEmpty() ? item.Identity.ModelName : type,
                QStringLiteral("Init"), SyncModeLetters(item.Acquisition.SyncInMode)};
    }
    case TItemKind::KyfFile:
        return {item.Identity.Nickname, id, QStringLiteral("kyf"), QStringLiteral("READY"),
                QStringLiteral("F")};
    case TItemKind::AviFile:
        return {item.Identity.Nickname, id, QStringLiteral("AVI"), QStringLiteral("READY"),
                QStringLiteral("F")};
    default:
        return {item.Identity.Nickname, id, QString(), QStringLiteral("Init"),
                SyncModeLetters(item.Acquisition.SyncInMode)};
    }
}

// ---- the open item list -------------------------------------------------------------------

std::vector<TBaseCamera*> TVIRKMain::Items() const {
    // Raw pointers in list order. Ownership stays in items_, so a pointer is only good until
    // RemoveItem takes that item out.
    std::vector<TBaseCamera*> items;
    for (const OpenItem& open : items_)
        items.push_back(open.item.get());
    return items;
}

std::vector<TBaseCamera*> TVIRKMain::Cameras() const {
    std::vector<TBaseCamera*> cameras;
    // Filters by kind, so a list of two cameras and one kyf file gives two.
    for (const OpenItem& open : items_)
        if (IsCameraKind(ItemKindOf(*open.item)))
            cameras.push_back(open.item.get());
    return cameras;
}

// An item that is not in the list reports false, the same as a present item.
bool TVIRKMain::IsMissing(const TBaseCamera* item) const {
    for (const OpenItem& open : items_)
        if (open.item.get() == item)
            return open.missing;
    return false;
}

// Indices of items_ and of the view's top-level rows match one for one, because AddItem appends to
// both and RemoveItem erases the same index from both; SetCell and the selection handler rely on
// this. It returns -1 for an item not in the list, and callers use that as the test for an item
// already closed.
int TVIRKMain::RowOf(const TBaseCamera* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].item.get() == item)
            return static_cast<int>(i);
    return -1;
}

// Gives the camera its callbacks into the window. They capture the window and a raw item pointer,
// and SetCell looks the item up on each write, so a write from an item that has left the list
// changes nothing.
void TVIRKMain::WireItem(TBaseCamera& item) {
    TBaseCamera* const target = &item;
    // Cells the camera writes itself: its status (column 2 of the cells after the nickname)
    // and its sync mode letters (column 3).
    item.Windows.ListRow = [this, target](int column, const QString& text) {
        // Camera column numbers skip the nickname. Status written at camera column 2 lands in view
        // column 3, and sync letters written at 3 land in column 4, matching ItemRowTexts.
        SetCell(*target, column + 1, text);
    };
    // Error and Warning pick their icons, and any other kind shows as Information. The box opens
    // without blocking the caller.
    item.Windows.ShowMessage = [this](TMessageKind kind, const QString& text) {
        QMessageBox::Icon icon = QMessageBox::Information;
        if (kind == TMessageKind::Error)
            icon = QMessageBox::Critical;
        if (kind == TMessageKind::Warning)
            icon = QMessageBox::Warning;
        ShowOperatorMessage(this, icon, text);
    };
    // The thread pointer is copied at wiring time, so the item keeps whatever liveThread_ held
    // then.
    item.Windows.LiveThread = liveThread_;
}

void TVIRKMain::AddItem(std::unique_ptr<TBaseCamera> item) {
    WireItem(*item);
    // The row is built before the item is moved into items_, while the parameter still owns it.
    auto* row = new QTreeWidgetItem(ItemRowTexts(*item));
    row->setIcon(colNickname, QIcon(QPixmap::fromImage(AppResources::ItemListImage())));
    // The item's address is kept in the row's user data as an integer.
    row->setData(colNickname, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(item.get())));
    // A new item starts as not missing. The list and the view grow together so their indices stay
    // equal.
    items_.push_back({std::move(item), false});
    itemlistview_->addTopLevelItem(row);
}

void TVIRKMain::AddFileItem(std::unique_ptr<TBaseCamera> item) {
    AddItem(std::move(item));
    // The new row is the last one, and selecting it makes the opened file current.
    SelectRow(ItemCount() - 1);
    UpdateAutoRunAvailability();
}

void TVIRKMain::SetCell(const TBaseCamera& item, int column, const QString& text) {
    const int row = RowOf(&item);
    // Out-of-range columns and items not in the list are ignored silently.
    if (row < 0 || column < 0 || column >= colCount)
        return;
    if (QTreeWidgetItem* cells = itemlistview_->topLevelItem(row))
        cells->setText(column, text);
}

void TVIRKMain::ShowNickname(const TBaseCamera& item) {
    SetCell(item, colNickname, item.Identity.Nickname);
}

void TVIRKMain::RemoveItem(TBaseCamera* item) {
    // An item that is not in the list (already removed) is left alone, so closing the same pointer
    // a second time does nothing.
    const int row = RowOf(item);
    if (row < 0)
        return;
    // Out of the list, the list view and the current item first: letting go of live video
    // below lets the event loop turn, and whatever runs then must find the list whole.
    std::unique_ptr<TBaseCamera> owned = std::move(items_[static_cast<size_t>(row)].item);
    items_.erase(items_.begin() + row);
    {
        // The view's signals are blocked so that taking the row out does not re-enter the
        // selection handler while items_ and the view are being changed.
        const QSignalBlocker quiet(itemlistview_);
        delete itemlistview_->takeTopLevelItem(row);
    }
    if (current_ == item)
        SetCurrent(nullptr);
    // Bumping the serial makes any redraw pending from itemlistviewSelectItem drop out before it
    // touches this item, even when the item was not current.
    ++selectionSerial_;
    // Listeners get the pointer while the object is still alive; it is freed only at the end of
    // this method.
    emit ItemClosing(item);
    // No frame work reaches the item once the live thread has let go of it.
    if (liveThread_ != nullptr && liveThread_->Camera() == item)
        liveThread_->SetCamera(nullptr);
    // The item is freed last, after the list, the current item and the live thread no longer refer
    // to it.
    owned.reset();
}

void TVIRKMain::SetCurrent(TBaseCamera* item) {
    // Setting the same item again does nothing and emits nothing.
    if (current_ == item)
        return;
    current_ = item;
    // Any change of current item invalidates the redraws already scheduled for the old one.
    ++selectionSerial_;
    itemPanel_->setText(item != nullptr ? item->Identity.Nickname : QString());
    emit CurrentItemChanged(item);
}

bool TVIRKMain::SelectRow(int row) {
    QTreeWidgetItem* cells = itemlistview_->topLevelItem(row);
    // A row outside the list gives a null item and false.
    if (cells == nullptr)
        return false;
    // setCurrentItem on the row that is already current and selected changes nothing in the view,
    // so no selection change would be raised; the handler is called directly instead.
    if (itemlistview_->currentItem() == cells && cells->isSelected()) {
        // Selecting the row that is already selected still makes its item current.
        itemlistviewSelectItem();
        return true;
    }
    // Otherwise the view's selection change runs itemlistviewSelectItem.
    itemlistview_->setCurrentItem(cells);
    return true;
}

void TVIRKMain::PointLiveThreadAt(TBaseCamera* camera) {
    // With no live thread, or with the same camera already set, there is nothing to do.
    if (liveThread_ == nullptr || liveThread_->Camera() == camera)
        return;
    liveThread_->SetCamera(camera);
    // Taking the camera lets the event loop turn: a departure or a close handled then may have
    // freed it, and the live thread must not keep it.
    if (camera != nullptr && RowOf(camera) < 0) {
        // The thread is suspended before it is told to let go of the freed camera.
        liveThread_->Suspend();
        liveThread_->SetCamera(nullptr);
    }
}

void TVIRKMain::itemlistviewSelectItem() {
    // Selection changes are ignored while a close, a shutdown or a busy phase runs. This is why
    // AfterItemsChanged clears closing_ around its own SelectRow.
    if (busy_ || closing_)
        return;
    const QList<QTreeWidgetItem*> selected = itemlistview_->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = itemlistview_->indexOfTopLevelItem(selected.first());
    // Guards against a view row that has no matching entry in items_.
    if (row < 0 || row >= ItemCount())
        return;
    TWaitCursor wait;
    // The handler runs inside the list view's selection change and may let the event loop turn
    // (live video taking the camera): nothing may take rows out of the view until it is done.
    selecting_ = true;
    // Clears selecting_ on every way out of the method, exceptions included, so the close buttons
    // and closeEvent are not held off for good.
    struct EndSelecting {
        bool& flag;
        ~EndSelecting() { flag = false; }
    } endSelecting{selecting_};
    TBaseCamera* item = items_[static_cast<size_t>(row)].item.get();
    SetCurrent(item);
    if (auto* virk = dynamic_cast<TVIRKCamera*>(item)) {
        // Low-light mode is an operator choice for one live session; a newly chosen camera
        // starts without it.
        if (virk->Acquisition.LowLight) {
            // Fps and shutter are sent again so the camera runs on its stored values once LowLight
            // is off. SuppressAoiFit is held true only around those two calls.
            virk->Acquisition.LowLight = false;
            virk->SuppressAoiFit = true;
            virk->SetFps(virk->Acquisition.Fps);
            int32_t shutter = virk->Acquisition.ShutterUs;
            virk->SetShutter(shutter);
            virk->SuppressAoiFit = false;
        }
        // Only VIRK cameras are handed to the live thread here. Other camera kinds reach it
        // through UpdateControlState when they are in VIEW.
        PointLiveThreadAt(virk);
    }
    // Each optional hook runs only when it is set.
    if (Hooks.RebuildSegmentList)
        Hooks.RebuildSegmentList();
    UpdateControlState();
    if (Hooks.ResetDownloadRange)
        Hooks.ResetDownloadRange();
    // The frame is drawn again once the camera has settled, unless the choice changed meanwhile.
    const int serial = selectionSerial_;
    // After 500 ms the frame is redrawn only when the serial still matches, the item is still
    // current and it is not in VIEW, where live video draws instead. Because RemoveItem bumps the
    // serial, a freed item is never touched here.
    QTimer::singleShot(500, this, [this, item, serial] {
        if (serial != selectionSerial_ || current_ != item || item->Status.State == csView)
            return;
        // The display image is shown only when GetFrame returns 0.
        if (item->GetFrame(item->Segment.CurrentFrame) == 0)
            image_->ShowImage(item->Buffers.DisplayImage);
    });
}

void TVIRKMain::UpdateControlState() {
    // A hook that is set replaces the default handling completely.
    if (Hooks.UpdateControlState) {
        Hooks.UpdateControlState();
        return;
    }
    // Live video runs while the current camera is in VIEW.
    if (liveThread_ == nullptr)
        return;
    TBaseCamera* item = current_;
    // Missing items, files and cameras outside VIEW all suspend live video. Only a present camera
    // in VIEW is pointed at and resumed.
    if (item != nullptr && !IsMissing(item) && IsCameraKind(ItemKindOf(*item)) &&
        item->Status.State == csView) {
        PointLiveThreadAt(item);
        liveThread_->Resume();
    } else {
        liveThread_->Suspend();
    }
}

// ---- closing items -------------------------------------------------------------------------

void TVIRKMain::CloseCurrentItem() {
    if (current_ == nullptr)
        return;
    // closing_ holds off the selection handler while the item is removed; AfterItemsChanged then
    // picks the next row itself.
    closing_ = true;
    TBaseCamera* item = current_;
    if (item->Windows.ViewerWindow != nullptr)
        item->Windows.ViewerWindow = nullptr;
    RemoveItem(item);
    // Runs after the removal so that RowOf fails for the old current item and a new row is chosen.
    AfterItemsChanged();
    closing_ = false;
}

// What follows the removal of items: a row selected again, or the idle picture.
void TVIRKMain::AfterItemsChanged() {
    // When items remain but the current one is gone, the first row becomes current. When none
    // remain, the window goes idle.
    if (ItemCount() > 0) {
        if (current_ == nullptr || RowOf(current_) < 0) {
            // closing_ is cleared for the SelectRow call so the selection handler runs, then
            // restored for the caller.
            const bool wasClosing = closing_;
            closing_ = false;
            SelectRow(0);
            closing_ = wasClosing;
        }
    } else {
        SetCurrent(nullptr);
        if (liveThread_ != nullptr)
            liveThread_->Suspend();
        ShowIdlePicture();
        if (Hooks.EnablePlayback)
            Hooks.EnablePlayback(false);
    }
    if (Hooks.RefreshInfoPanel)
        Hooks.RefreshInfoPanel();
    UpdateAutoRunAvailability();
}

void TVIRKMain::UpdateAutoRunAvailability() {
    // Auto run is offered only with exactly one camera open. Files do not count, so one camera and
    // two kyf files still allow it. Losing availability also switches auto run off in the
    // registry.
    const bool available = Cameras().size() == 1;
    autoRunAction_->setEnabled(available);
    if (!available)
        VIRKRegistry().ARActive = false;
    if (Hooks.AutoRunAvailable)
        Hooks.AutoRunAvailable(available);
}

void TVIRKMain::ReturnAllCamerasToReady() {
    // A Stop hook that is set replaces the loop below.
    if (Hooks.Stop) {
        Hooks.Stop();
        return;
    }
    for (TBaseCamera* camera : Cameras()) {
        auto* live = dynamic_cast<TAnyCamera*>(camera);
        if (live == nullptr)
            continue;
        const int32_t state = live->Status.State;
        // Only cameras in VIEW, ARM or REC are returned to ready; items that are not TAnyCamera
        // are skipped.
        if (state == csView || state == csArm || state == csRec)
            live->ReturnToReady();
    }
}

void TVIRKMain::CloseCamButClick() {
    // A click that arrives while items close (the event loop turns meanwhile) waits for nothing.
    if (busy_ || closing_ || selecting_ || ConnectRunning())
        return;
    CloseCurrentItem();
}

void TVIRKMain::CloseAllButClick() {
    if (busy_ || closing_ || selecting_ || ConnectRunning())
        return;
    TWaitCursor wait;
    // Live video stops before the cameras change state.
    if (liveThread_ != nullptr)
        liveThread_->Suspend();
    ReturnAllCamerasToReady();
    closing_ = true;
    // Each item is made current and then removed, and RemoveItem clears current again, so
    // CurrentItemChanged fires twice per item.
    while (!items_.empty()) {
        SetCurrent(items_.front().item.get());
        RemoveItem(current_);
    }
    closing_ = false;
    // Runs after closing_ is cleared. With the list empty it shows the idle picture and turns
    // playback off.
    AfterItemsChanged();
}

void TVIRKMain::QuitButClick() {
    // The question opens without blocking and deletes itself when closed; the answer is handled in
    // its finished signal.
    auto* box = new QMessageBox(QMessageBox::Question, QCoreApplication::applicationName(),
                                QStringLiteral("Are you Sure you want to Exit?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setObjectName(QStringLiteral("ExitQuestion"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box](int) {
        // Anything other than a click on Yes, including dismissing the box, leaves the window
        // open.
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        // Connect is cancelled and every item is closed before the window closes. An exception
        // from these steps is logged, and the window still closes.
        try {
            connectSteps_->Cancel();
            EndConnectProcedure();
            CloseAllButClick();
        } catch (const std::exception& e) {
            Log(QStringLiteral("Exit: ") + QString::fromLocal8Bit(e.what()));
        }
        close();
    });
    box->open();
}

void TVIRKMain::closeEvent(QCloseEvent* event) {
    // While the selection handler is running, the close is retried on the next event-loop turn,
    // and again until the handler has finished, so Shutdown never removes rows under it.
    if (selecting_) {
        // Closes right after the selection handler.
        event->ignore();
        QTimer::singleShot(0, this, &TVIRKMain::close);
        return;
    }
    // Shutdown returns at once if it has already run.
    Shutdown();
    event->accept();
    TOwnerForm::closeEvent(event);
}

// The orderly end: items closed, the live thread stopped, then the driver's event target
// cleared and the driver object freed last. Runs once (close handler or destruction).
void TVIRKMain::Shutdown() {
    // A second call, such as from destruction after a close, does nothing.
    if (shutDown_)
        return;
    shutDown_ = true;
    closing_ = true;
    // Restored at the end of this method.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    connectSteps_->Cancel();
    EndConnectProcedure();

    // 1, 2. Stop, the live thread suspended, every item closed.
    if (liveThread_ != nullptr)
        liveThread_->Suspend();
    try {
        // Cameras go back to ready before their objects are freed, and items are removed from the
        // back. An exception stops the removal and is logged.
        if (!items_.empty())
            ReturnAllCamerasToReady();
        while (!items_.empty())
            RemoveItem(items_.back().item.get());
    } catch (const std::exception& e) {
        Log(QStringLiteral("Close: ") + QString::fromLocal8Bit(e.what()));
    }
    SetCurrent(nullptr);

    // 3. No more camera events.
    if (eventHookInstalled_) {
        qApp->removeEventFilter(this);
        eventHookInstalled_ = false;
    }

    // 4, 6. Owned and auxiliary windows.
    CloseOwnedWindows();
    {
        const QSignalBlocker quiet(itemlistview_);
        // With the view's signals blocked, closing these windows cannot start the selection
        // handler.
        CloseAuxiliaryWindows();
    }

    // 5. The settings.
    for (const QString& message : VIRKRegistry().Save().messages)
        Log(message);

    // 7. The live thread: stopped and joined (a step already queued finds no camera).
    busy_ = true;
    // busy_ is set for this stage so the selection handler does nothing while the thread is
    // stopped, joined and deleted.
    if (liveThread_ != nullptr) {
        liveThread_->Stop();
        // wait blocks until the thread has ended, so the delete never runs while it is still
        // executing.
        liveThread_->wait();
        delete liveThread_;
        liveThread_ = nullptr;
    }

    // 8. The driver posts nothing more, then goes.
    if (driver_) {
        // The driver is told to stop notifying the sink before the sink is detached and the driver
        // freed, in that order.
        driver_->VIRK_SetNotify(sink_.get(), 0);
        sink_->Detach();
        driver_.reset();
    }
    busy_ = false;
    QApplication::restoreOverrideCursor();
}

// ---- menu commands on the current item -----------------------------------------------------

void TVIRKMain::OpenFileButClick() {
    // Each of these commands passes its optional hook and its command name to RunOptionalCommand.
    RunOptionalCommand(Hooks.OpenFile, QStringLiteral("Open File"));
}

void TVIRKMain::DownloadButClick() {
    RunOptionalCommand(Hooks.Download, QStringLiteral("Download"));
}

void TVIRKMain::FCButClick() {
    RunOptionalCommand(Hooks.FormatConvert, QStringLiteral("Format Conversion"));
}

void TVIRKMain::BulkConvertButClick() {
    RunOptionalCommand(Hooks.BulkConvert, QStringLiteral("Bulk Convert"));
}

void TVIRKMain::AutoRunSettings1Click() {
    RunOptionalCommand(Hooks.AutoRunSettings, QStringLiteral("Auto Run"));
}

void TVIRKMain::CameraInfo1Click() {
    RunOptionalCommand(Hooks.CameraInfo, QStringLiteral("Camera Info"));
}

void TVIRKMain::ShowHistogram1Click() {
    RunOptionalCommand(Hooks.ShowHistogram, QStringLiteral("Show Histogram"));
}

void TVIRKMain::RetMenuClick() {
    RunOptionalCommand(Hooks.Reticle, QStringLiteral("Manual Tracking Reticule"));
}

void TVIRKMain::Preferences1Click() {
    auto* prefs = new TPrefsForm(VIRKRegistry(), this);
    prefs->setAttribute(Qt::WA_DeleteOnClose);
    // On Applied, each open item, files included, gets a fresh copy built from the registry, which
    // replaces its earlier copy whole.
    connect(prefs, &TPrefsForm::Applied, this, [this] {
        // Cameras work with a copy of the settings; they get the new one.
        const CameraSettings settings = CameraSettings::FromRegistry(VIRKRegistry());
        for (const OpenItem& open : items_)
            open.item->Settings = settings;
    });
    prefs->open();
}

void TVIRKMain::FirmwareUpgrade1Click() {
    // Only VIRK cameras qualify. With no current item or with another kind, an error is shown and
    // no prompt opens.
    auto* camera = dynamic_cast<TVIRKCamera*>(current_);
    if (camera == nullptr) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Please Connect and Select the camera to upgrade. Only for VIRK Series"));
        return;
    }
    TServiceCodePrompt::Ask(TServiceCodePrompt::Command::FirmwareUpgrade, this, [this, camera] {
        // The camera may have been closed while the prompt was open.
        if (RowOf(camera) >= 0)
            emit FirmwareUpgradeRequested(camera);
    });
}

void TVIRKMain::AdjustDACs1Click() {
    auto* camera = dynamic_cast<TVIRKCamera*>(current_);
    if (camera == nullptr) {
        TellOperator(TMessageKind::Error,
                     QStringLiteral("Please Connect and Select the camera to upgrade. Only for VIRK Series"));
        return;
    }
    TServiceCodePrompt::Ask(TServiceCodePrompt::Command::AdjustDacs, this, [this, camera] {
        // The prompt does not block, so the camera may have been closed meanwhile; RowOf confirms
        // it is still listed before use.
        if (RowOf(camera) >= 0)
            emit AdjustDacsRequested(camera);
    });
}

void TVIRKMain::HotKeys1Click() {
    auto* form = new THKForm(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->open();
}

void TVIRKMain::Manual1Click() {
    OpenUserManual(this);
}

void TVIRKMain::About1Click() {
    // With no current item, AboutInfoFor returns default-constructed info.
    auto* about = new TAboutform(AboutInfoFor(current_), QCoreApplication::applicationVersion(), this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    connect(about, &QDialog::finished, this, [this, about](int) {
        // The About window only records the typed word; engineering mode is switched on here once
        // it has finished.
        if (about->EngineeringModeRequested())
            SwitchEngineeringModeOn();
    });
    about->open();
}
