/*
 * Keeps the host's sink and event enables and buffers events so they are posted outside the
 * driver's command lock. queue() stores the sink current at that moment with each message, and
 * flush() drains them one by one, releasing the queue lock before each post so a sink may queue
 * more.
 */
#include "vidhost/Notifier.h"

namespace vidhost {

void Notifier::setTarget(INotifySink* sink, std::uint32_t messageId) {
    std::lock_guard lock(mutex_);
    sink_ = sink;
    messageId_ = messageId;
    // Device events are on after every setTarget; the other kinds keep their earlier enables.
    enables_[NOTIFY_DEVICE] = true;
}

bool Notifier::enable(std::int32_t index) {
    if (index < 0 || index >= kEnableCount) {
        return false;
    }
    enables_[static_cast<std::size_t>(index)] = true;
    return true;
}

bool Notifier::isEnabled(int index) const {
    return index >= 0 && index < kEnableCount && enables_[static_cast<std::size_t>(index)];
}

void Notifier::queue(NotifyEvent kind, std::uintptr_t wParam) {
    if (!isEnabled(kind)) {
        return;
    }
    std::lock_guard lock(mutex_);
    // A message id of 0 counts as no target.
    if (sink_ == nullptr || messageId_ == 0) {
        return;
    }
    pending_.push_back({sink_, messageId_, wParam, static_cast<std::intptr_t>(kind)});
}

void Notifier::flush() {
    std::lock_guard order(flushMutex_);
    while (true) {
        Message message{};
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                return;
            }
            message = pending_.front();
            pending_.pop_front();
        }
        message.sink->post(message.messageId, message.wParam, message.lParam);
    }
}

} // namespace vidhost
