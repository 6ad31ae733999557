#pragma once
// The service code prompt in front of Settings > "Firmware Upgrade" and "Adjust DACs ...": an
// input box titled "Firmware Upgrade" or "Adjust DAQ" with the prompt "Enter Password". It opens
// without blocking; OK checks the entry on a worker thread and then emits CodeAccepted, or shows
// and logs "Password is Incorrect!" and emits CodeRefused. Cancel emits neither.
//
// Threading: GUI thread; the check runs on the global thread pool and reports back through a
// QFutureWatcher (queued to the GUI thread).

#include <QFutureWatcher>
#include <QInputDialog>

#include <functional>

class TServiceCodePrompt : public QInputDialog {
    Q_OBJECT
public:
    enum class Command { FirmwareUpgrade, AdjustDacs };

    explicit TServiceCodePrompt(Command command, QWidget* parent = nullptr);

    // Opens a prompt that deletes itself when done; `onAccepted` runs after a matching entry.
    static TServiceCodePrompt* Ask(Command command, QWidget* parent, std::function<void()> onAccepted);

    bool Checking() const { return watcher_.isRunning(); }

    void done(int result) override;

signals:
    void CodeAccepted();
    void CodeRefused();

private:
    void OnChecked();

    QFutureWatcher<bool> watcher_;
};
