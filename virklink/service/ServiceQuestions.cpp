/*
 * Opens question boxes that return at once and report the answer later through callbacks. Both
 * public functions pass to one helper and differ only in their buttons and in which button counts
 * as the positive answer.
 */
#include "virklink/service/ServiceQuestions.h"

#include "virklink/settings/LogHelpers.h"

namespace {

QMessageBox* Ask(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton yes, QObject* context,
                 std::function<void()> onYes, std::function<void()> onNo) {
    Log(text);
    auto* box = new QMessageBox(icon, QStringLiteral("Kestryl Link"), text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The slot is tied to context, so the callbacks are dropped if context is destroyed before the
    // answer arrives. Any result other than the positive button, including closing the box with
    // Escape, runs the negative callback when one is given.
    QObject::connect(box, &QMessageBox::finished, context,
                     [yes, onYes = std::move(onYes), onNo = std::move(onNo)](int result) {
                         if (result == yes) {
                             if (onYes)
                                 onYes();
                         } else if (onNo) {
                             onNo();
                         }
                     });
    box->open();
    return box;
}

} // namespace

QMessageBox* AskYesNo(QWidget* parent, const QString& text, QObject* context, std::function<void()> onYes,
                      std::function<void()> onNo) {
    return Ask(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
               context, std::move(onYes), std::move(onNo));
}

QMessageBox* AskOkCancel(QWidget* parent, QMessageBox::Icon icon, const QString& text, QObject* context,
                         std::function<void()> onOk, std::function<void()> onCancel) {
    return Ask(parent, icon, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, context,
               std::move(onOk), std::move(onCancel));
}
