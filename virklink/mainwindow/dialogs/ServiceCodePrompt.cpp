/*
 * A password input dialog whose OK runs the code check on the thread pool. done starts the check
 * and disables the dialog, and the watcher's finished signal brings the result to OnChecked, which
 * closes the dialog and emits the outcome. Ask connects the accept callback with the prompt as its
 * context, so the callback goes away with the prompt.
 */
#include "virklink/mainwindow/dialogs/ServiceCodePrompt.h"

#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/settings/ServiceCode.h"

#include <QLineEdit>
#include <QtConcurrent/QtConcurrentRun>

TServiceCodePrompt::TServiceCodePrompt(Command command, QWidget* parent) : QInputDialog(parent) {
    setObjectName(QStringLiteral("ServiceCodePrompt"));
    setWindowTitle(command == Command::FirmwareUpgrade ? QStringLiteral("Firmware Upgrade")
                                                       : QStringLiteral("Adjust DAQ"));
    setLabelText(QStringLiteral("Enter Password"));
    setInputMode(QInputDialog::TextInput);
    setTextEchoMode(QLineEdit::Password);
    connect(&watcher_, &QFutureWatcher<bool>::finished, this, &TServiceCodePrompt::OnChecked);
}

TServiceCodePrompt* TServiceCodePrompt::Ask(Command command, QWidget* parent,
                                            std::function<void()> onAccepted) {
    auto* prompt = new TServiceCodePrompt(command, parent);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    if (onAccepted)
        connect(prompt, &TServiceCodePrompt::CodeAccepted, prompt, std::move(onAccepted));
    prompt->open();
    return prompt;
}

// While a check runs, both OK and Cancel are swallowed, so the dialog cannot close with a result
// still outstanding.
void TServiceCodePrompt::done(int result) {
    if (result != QDialog::Accepted) {
        if (!Checking())
            QInputDialog::done(result);
        return;
    }
    if (Checking())
        return;
    // The key is read here (settings belong to the GUI thread); the slow derivation runs on a
    // worker with copies only, so closing the window meanwhile leaves nothing dangling.
    const QString entry = textValue();
    const TServiceCode::Key key = TServiceCode::Load();
    setEnabled(false);
    watcher_.setFuture(QtConcurrent::run([entry, key] { return CheckServiceCode(entry, key); }));
}

void TServiceCodePrompt::OnChecked() {
    const bool accepted = watcher_.result();
    setEnabled(true);
    // The parent is read first so the refusal message opens over the owner window rather than over
    // the closing prompt.
    QWidget* owner = parentWidget();
    // The prompt closes on either outcome, so a refused entry needs a new prompt.
    QInputDialog::done(QDialog::Accepted);
    if (accepted) {
        emit CodeAccepted();
    } else {
        ShowOperatorMessage(owner, QMessageBox::Critical, QString::fromLatin1(kPasswordIsIncorrect));
        emit CodeRefused();
    }
}
