// Download progress on stderr: a bar redrawn in place on a terminal, plain "NN%" lines when
// the output goes to a file or a pipe (so logs stay readable).
#pragma once

#include <ostream>
#include <string>

namespace virkctl {

// Threading: one thread.
class ProgressDisplay {
public:
    ProgressDisplay(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    void update(int percent);
    // A line of its own between progress updates (the bar is drawn again below it).
    void note(const std::string& text);
    // Ends the bar's line on a terminal.
    void finish();

private:
    void drawBar();

    std::ostream& out_;
    bool terminal_;
    int shown_ = -1;
};

} // namespace virkctl
