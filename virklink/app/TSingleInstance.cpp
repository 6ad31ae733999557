#include "virklink/app/TSingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const char* const kLockName = "VirkLink.lock";
const char* const kSocketName = "VirkLink.sock";
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

QString PathIn(const QString& folder, const char* name) {
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(name));
}

} // namespace

QString TSingleInstance::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

TSingleInstance::TSingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder.isEmpty() ? DefaultFolder() : folder),
      lockPath_(PathIn(folder_, kLockName)), socketPath_(PathIn(folder_, kSocketName)), lock_(lockPath_) {
    // The lock is held for the whole run; only a dead holder makes it stale, never its age.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
}

TSingleInstance::~TSingleInstance() {
    server_.close();
    if (lock_.isLocked())
        lock_.unlock();
}

TSingleInstance::Outcome TSingleInstance::Acquire() {
    if (folder_.isEmpty()) {
        errorText_ = QStringLiteral("No runtime folder for the instance lock.");
        return Outcome::Failed;
    }
    if (!lock_.tryLock(0)) {
        switch (lock_.error()) {
        case QLockFile::LockFailedError:
            return Outcome::AlreadyRunning;
        case QLockFile::PermissionError:
            errorText_ = QStringLiteral("No permission to create the lock file %1.").arg(lockPath_);
            return Outcome::Failed;
        default:
            errorText_ = QStringLiteral("Cannot create the lock file %1.").arg(lockPath_);
            return Outcome::Failed;
        }
    }
    // Holding the lock, any socket file left behind belongs to a program that died.
    QLocalServer::removeServer(socketPath_);
    if (!server_.listen(socketPath_)) {
        // The window cannot be raised from a second start, but this instance is still the only
        // one: go on without the socket.
        errorText_ = QStringLiteral("Cannot listen on %1: %2").arg(socketPath_, server_.errorString());
    }
    return Outcome::First;
}

bool TSingleInstance::AskRunningToRaise(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaiseRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

void TSingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        ReadRequests(socket); // bytes that arrived before the connection was picked up
    }
}

void TSingleInstance::ReadRequests(QLocalSocket* socket) {
    // Only the one fixed request line is understood; anything else is read and dropped, and a
    // peer that sends a long text without a line end is cut off.
    while (socket->canReadLine())
        if (socket->readLine() == kRaiseRequest)
            emit RaiseRequested();
    if (socket->bytesAvailable() > 256)
        socket->abort();
}
