#pragma once
// Keeps one VirkLink per user session. The first start takes a lock file in the runtime folder
// and listens on a local socket beside it; a later start finds the lock held, asks the running
// program through the socket to raise its window, and ends. A lock left by a program that died
// (its process is gone) is taken over; a lock is never taken from a live program however old.
//
// Threading: GUI thread. AskRunningToRaise waits up to its time-out for the socket; it is called
// only by a start that will end without showing any window.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Outcome { First, AlreadyRunning, Failed };

    // `folder` holds the lock file and the socket; empty means the runtime folder.
    explicit TSingleInstance(const QString& folder = QString(), QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Takes the lock and starts listening. Failed means neither could be done (errorText says
    // why); nothing is known then about another instance.
    Outcome Acquire();

    // Asks the instance that holds the lock to raise its window. True when it took the request.
    bool AskRunningToRaise(int timeoutMs = 1000);

    QString LockPath() const { return lockPath_; }
    QString SocketPath() const { return socketPath_; }
    QString ErrorText() const { return errorText_; }

    static QString DefaultFolder();

signals:
    // Another start asked this instance to bring its window to the front.
    void RaiseRequested();

private:
    void OnNewConnection();
    void ReadRequests(QLocalSocket* socket);

    QString folder_;
    QString lockPath_;
    QString socketPath_;
    QString errorText_;
    QLockFile lock_;
    QLocalServer server_;
};
