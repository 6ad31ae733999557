// Download progress on stderr: a bar redrawn in place on a terminal, plain "NN%" lines when
// the output goes to a file or a pipe (so logs stay readable).
#pragma once

#include <ostream>

namespace virkctl {

// Threading: one thread.
class ProgressDisplay {
public:
    ProgressDisplay(std::ostream& out, bool terminal) : out_(out), terminal_(terminal) {}
    void update(int percent);
    // Ends the bar's line on a terminal.
    void finish();

private:
    std::ostream& out_;
    bool terminal_;
    int shown_ = -1;
};

} // namespace virkctl
