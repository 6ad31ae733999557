#pragma once
// Per-pixel chroma: scales the colour differences B - Y and R - Y and solves green back from the
// luminance, in single precision, truncating the clamped results.

#include <cstdint>

namespace display {

class ChromaAdjust {
public:
    explicit ChromaAdjust(int32_t percent);

    // 100 percent and percentages off the 25-step scale leave pixels untouched.
    bool isIdentity() const { return identity_; }

    // r, g, b are 0..255 in and out.
    void apply(int32_t& r, int32_t& g, int32_t& b) const;

private:
    float factor_ = 1.0f;
    bool identity_ = true;
};

} // namespace display
