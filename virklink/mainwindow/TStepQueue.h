#pragma once
// A procedure run as a list of steps with the event loop turning between them, so that a long
// procedure (connecting cameras, closing items) keeps the window painting and answering while
// it runs, and a pause ("wait 500 ms") is a timer instead of a sleep.
//
// Steps added while a step runs are run right after it, before the steps that were already
// waiting, in the order they were added; so a step can expand into sub-steps. Cancel() drops the
// waiting steps; Finished is emitted once the list is empty (also after Cancel()).
//
// Threading: GUI thread only. A step runs from the event loop, never inside Then().

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

class TStepQueue : public QObject {
    Q_OBJECT
public:
    explicit TStepQueue(QObject* parent = nullptr);

    // Adds a step; the queue starts on its own at the next turn of the event loop.
    void Then(std::function<void()> step);
    // Adds a pause of `milliseconds` followed by `step`.
    void ThenAfter(int milliseconds, std::function<void()> step);
    void Cancel();

    bool Running() const { return !steps_.empty() || inStep_; }

signals:
    void Finished();

private:
    struct Step {
        int delayMs = 0;
        std::function<void()> run;
    };

    void Add(Step step);
    void RunNext();
    void ScheduleNext();

    std::deque<Step> steps_;
    std::deque<Step> addedDuringStep_;
    bool inStep_ = false;
    bool cancelledDuringStep_ = false;
    QTimer timer_;
};
