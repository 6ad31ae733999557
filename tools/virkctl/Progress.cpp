/*
 * Draws download progress: on a terminal a 40-cell bar rewritten in place with carriage returns,
 * elsewhere one "NN%" line per change. shown_ starts at -1, meaning nothing drawn yet, so repeated
 * percents are skipped and note and finish know whether a bar exists.
 */
#include "tools/virkctl/Progress.h"

#include <algorithm>
#include <string>

namespace virkctl {

void ProgressDisplay::update(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == shown_) {
        return;
    }
    shown_ = percent;
    if (terminal_) {
        drawBar();
    } else {
        out_ << percent << "%\n";
    }
    out_.flush();
}

void ProgressDisplay::drawBar() {
    constexpr int kWidth = 40;
    // Integer division rounds down, so 37% fills 37*40/100 = 14 cells.
    const int filled = shown_ * kWidth / 100;
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << shown_ << "%";
}

void ProgressDisplay::note(const std::string& text) {
    if (terminal_) {
        // "\r\x1b[K" clears the partly drawn bar before the note is written.
        out_ << "\r\x1b[K" << text << "\n";
        if (shown_ >= 0) {
            drawBar();
        }
    } else {
        out_ << text << "\n";
    }
    out_.flush();
}

void ProgressDisplay::finish() {
    if (terminal_ && shown_ >= 0) {
        out_ << "\n";
        out_.flush();
    }
}

} // namespace virkctl
