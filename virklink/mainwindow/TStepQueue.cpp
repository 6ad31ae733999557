/*
 * Runs queued callbacks one at a time from a single-shot timer, each after its own delay counted
 * from when the timer is started for it, and emits Finished when the queue runs empty or is
 * cancelled. Steps added while a step runs are put in front of the remaining ones, in the order
 * added, so a step can expand into sub-steps.
 */
#include "virklink/mainwindow/TStepQueue.h"

TStepQueue::TStepQueue(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TStepQueue::RunNext);
}

void TStepQueue::Then(std::function<void()> step) {
    Add({0, std::move(step)});
}

void TStepQueue::ThenAfter(int milliseconds, std::function<void()> step) {
    Add({milliseconds, std::move(step)});
}

void TStepQueue::Cancel() {
    const bool wasRunning = Running();
    steps_.clear();
    addedDuringStep_.clear();
    if (inStep_) {
        cancelledDuringStep_ = true; // RunNext ends the queue once the step returns
        return;
    }
    timer_.stop();
    if (wasRunning)
        emit Finished();
}

void TStepQueue::Add(Step step) {
    if (inStep_) {
        addedDuringStep_.push_back(std::move(step));
        return;
    }
    steps_.push_back(std::move(step));
    // While the timer is already waiting for an earlier step, the new step just waits its turn.
    if (!timer_.isActive())
        ScheduleNext();
}

void TStepQueue::ScheduleNext() {
    if (steps_.empty())
        return;
    timer_.start(steps_.front().delayMs);
}

void TStepQueue::RunNext() {
    if (steps_.empty())
        return;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    inStep_ = true;
    cancelledDuringStep_ = false;
    step.run();
    inStep_ = false;
    // With C queued, a step that adds A and then B leaves the queue as A, B, C.
    steps_.insert(steps_.begin(), std::make_move_iterator(addedDuringStep_.begin()),
                  std::make_move_iterator(addedDuringStep_.end()));
    addedDuringStep_.clear();
    if (cancelledDuringStep_)
        steps_.clear();
    if (steps_.empty()) {
        emit Finished();
        return;
    }
    ScheduleNext();
}
