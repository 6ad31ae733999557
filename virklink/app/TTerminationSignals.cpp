/*
 * Bridges SIGINT and SIGTERM to the Qt event loop through a non-blocking Unix socket pair in
 * file-scope storage. The handler writes one byte to one end; a QSocketNotifier on the other end
 * runs OnSignalled on the GUI thread, which drains the bytes, restores default handling and emits
 * TerminationRequested. If socketpair fails, no handler is installed and the destructor does
 * nothing.
 */
#include "virklink/app/TTerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pair[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full socket already carries a pending request.
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
}

void SetHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return;
    notifier_ = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TTerminationSignals::OnSignalled);
    SetHandlers(OnTerminationSignal);
}

TTerminationSignals::~TTerminationSignals() {
    if (notifier_ == nullptr)
        return;
    SetHandlers(SIG_DFL);
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void TTerminationSignals::OnSignalled() {
    char bytes[16];
    // Reading until the non-blocking socket is empty folds several queued signals into one
    // request.
    while (::read(g_pair[1], bytes, sizeof bytes) > 0) {
    }
    SetHandlers(SIG_DFL);
    emit TerminationRequested();
}
