#pragma once
// Turns SIGINT and SIGTERM into a Qt signal on the GUI thread, so Ctrl-C in a terminal or a
// script's kill closes the main window the orderly way (items closed, settings saved, driver
// freed) instead of ending the process mid-operation. After the first signal the default
// handling is back, so a second Ctrl-C ends the program at once.
//
// Threading: create on the GUI thread; one instance per process. The handler only writes one
// byte to a socket pair; the notifier reads it on the GUI thread.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

signals:
    void TerminationRequested();

private:
    void OnSignalled();

    QSocketNotifier* notifier_ = nullptr;
};
