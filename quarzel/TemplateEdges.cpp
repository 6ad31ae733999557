// Template-classifying edge detector (QRZL_CFE_EdgeDet, QRZL_CFE_EdgeDetWithFilter):
// each interior pixel's four neighbour-pair responses are matched against six
// templates and the best class decides, with its neighbour test, black or white.
#include "quarzel/Numeric.h"
#include "quarzel/Operation.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace quarzel {
namespace {

// Holds one pixel's four direction responses. Each is the sum of absolute grey differences between
// the centre and an opposite neighbour pair, multiplied by the facing flag (0 or 1).
struct Responses {
    int32_t diag = 0;  // top-left and bottom-right
    int32_t vert = 0;  // top and bottom
    int32_t anti = 0;  // top-right and bottom-left
    int32_t horiz = 0; // left and right
};

// Squared Euclidean distance of the responses to a template, overflow-checked.
int32_t squaredDistance(const Responses& p, const std::array<int32_t, 4>& t) {
    // The order diag, vert, anti, horiz matches the column order of every template.
    const int32_t values[4] = {p.diag, p.vert, p.anti, p.horiz};
    int32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t d = checkedSub(values[i], t[static_cast<size_t>(i)]);
        // For example, responses {10, 0, 0, 0} against template {0, 0, 0, 0} give 100.
        sum = checkedAdd(sum, checkedMul(d, d));
    }
    return sum;
}

int32_t classify(const Responses& p, const std::array<std::array<int32_t, 4>, 6>& templates,
                 double cSquared) {
    // Because every score is clipped to at least 0, the first template always beats -1. Since ties
    // go to the later class, a pixel farther than c from every template (all scores 0) falls into
    // class 5.
    double best = -1.0;
    int32_t bestClass = 0;
    for (int32_t q = 0; q < 6; ++q) {
        // The score is 1 at an exact match and falls to 0 at a squared distance of c squared. For
        // example, with a 0, b 10 and c 10, responses {10, 10, 10, 10} score 1 for class 0, while
        // class 5 gets 1 - 400 / 100, which is clipped to 0.
        double score = 1.0 - squaredDistance(p, templates[static_cast<size_t>(q)]) / cSquared;
        if (!(score > 0))
            score = 0;
        if (score >= best) { // ties go to the later class
            best = score;
            bestClass = q;
        }
    }
    return bestClass;
}

int32_t templateEdges(Bitmap& bitmap, int32_t a, int32_t b, int32_t c, float dx, float dy) {
    // Every score divides by c squared: a zero c leaves no score to compare.
    if (c == 0)
        return QRZL_NOT_APPLIED;
    bitmap.setPixelFormat24();
    bitmap.requireRgb24();
    const int32_t rows = bitmap.height();
    const int32_t cols = bitmap.width();
    // The squared c is checked for int overflow before it becomes the divisor of every score.
    const double cSquared = static_cast<double>(checkedMul(c, c));
    // Class 0 is b in every direction, and class 5 is a in every direction. Classes 1-4 put b in
    // exactly one slot (diag, vert, anti, horiz in turn) and a in the rest.
    const std::array<std::array<int32_t, 4>, 6> templates{{
        {b, b, b, b},
        {b, a, a, a},
        {a, b, a, a},
        {a, a, b, a},
        {a, a, a, b},
        {a, a, a, a},
    }};

    std::vector<int32_t> grey(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = bitmap.row(r);
        for (int32_t col = 0; col < cols; ++col) {
            // The grey value is the integer mean of the three bytes, truncated: bytes 10, 20, 31
            // give 61 / 3 = 20.
            grey[static_cast<size_t>(r) * cols + col] = (p[3 * col] + p[3 * col + 1] + p[3 * col + 2]) / 3;
        }
    }
    const auto g = [&](int32_t r, int32_t col) { return grey[static_cast<size_t>(r) * cols + col]; };

    // Responses of border pixels stay 0; the neighbour tests below may read them.
    std::vector<Responses> responses(grey.size());
    std::vector<int32_t> classes(grey.size(), 0);
    // When dx and dy are both zero, the direction test is off and every pixel counts as facing.
    // QRZL_CFE_EdgeDet always passes zeros.
    const bool filtered = !(dx == 0.0f && dy == 0.0f);
    // Only interior pixels get responses, so a picture narrower or shorter than 3 pixels has none.
    for (int32_t r = 1; r + 1 < rows; ++r) {
        for (int32_t col = 1; col + 1 < cols; ++col) {
            const int32_t tl = g(r - 1, col - 1), t = g(r - 1, col), tr = g(r - 1, col + 1);
            const int32_t l = g(r, col - 1), centre = g(r, col), rr = g(r, col + 1);
            const int32_t bl = g(r + 1, col - 1), bm = g(r + 1, col), br = g(r + 1, col + 1);
            int32_t facing = 1;
            if (filtered) {
                // These are Sobel-style horizontal and vertical gradients of the 3 x 3 grey
                // neighbourhood.
                const int32_t gx = (tr - tl) + 2 * (rr - l) + (br - bl);
                const int32_t gy = (bl - tl) + 2 * (bm - t) + (br - tr);
                const float n = std::sqrt(static_cast<float>(gx) * static_cast<float>(gx) +
                                          static_cast<float>(gy) * static_cast<float>(gy));
                // On a flat neighbourhood the gradient length is 0, so facing stays 1 rather than
                // dividing by zero. Otherwise facing is 0 when the unit gradient points more than
                // 90 degrees away from (dx, dy), and that zeroes all four responses.
                if (n != 0.0f)
                    facing =
                        (dx * static_cast<float>(gx) / n + dy * static_cast<float>(gy) / n >= 0.0f) ? 1 : 0;
            }
            Responses& p = responses[static_cast<size_t>(r) * cols + col];
            p.diag = (std::abs(tl - centre) + std::abs(br - centre)) * facing;
            p.vert = (std::abs(t - centre) + std::abs(bm - centre)) * facing;
            p.anti = (std::abs(tr - centre) + std::abs(bl - centre)) * facing;
            p.horiz = (std::abs(l - centre) + std::abs(rr - centre)) * facing;
            classes[static_cast<size_t>(r) * cols + col] = classify(p, templates, cSquared);
        }
    }

    const auto at = [&](int32_t r, int32_t col) -> const Responses& {
        return responses[static_cast<size_t>(r) * cols + col];
    };
    // This second pass runs only after every response exists, because the class tests compare each
    // pixel with a neighbour's response.
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = bitmap.row(r);
        for (int32_t col = 0; col < cols; ++col) {
            bool white = false;
            // Border pixels are always written black.
            if (r > 0 && col > 0 && r + 1 < rows && col + 1 < cols) {
                const Responses& own = at(r, col);
                switch (classes[static_cast<size_t>(r) * cols + col]) {
                // Each class 1-4 test compares the same direction with one fixed neighbour:
                // top-right, right, top-left, then top. Border neighbours have zero responses, so
                // next to the edge the test reduces to whether the pixel's own response is above
                // 0.
                case 1:
                    white = at(r - 1, col + 1).anti < own.anti;
                    break;
                case 2:
                    white = at(r, col + 1).horiz < own.horiz;
                    break;
                case 3:
                    white = at(r - 1, col - 1).diag < own.diag;
                    break;
                case 4:
                    white = at(r - 1, col).vert < own.vert;
                    break;
                case 5:
                    white = true;
                    break;
                default:
                    white = false;
                    break;
                }
            }
            // All three channels get the same byte, which overwrites the bitmap in place; the grey
            // copy already holds the input.
            std::memset(out + 3 * col, white ? 255 : 0, 3);
        }
    }
    return QRZL_OK;
}

} // namespace
} // namespace quarzel

extern "C" {

QRZL_API int32_t QRZL_CFE_EdgeDetWithFilter(QRZL_Bitmap* bitmap, int32_t a, int32_t b, int32_t c, float dx,
                                            float dy) {
    return quarzel::bitmapOperation(
        bitmap, [&](quarzel::Bitmap& bmp) { return quarzel::templateEdges(bmp, a, b, c, dx, dy); });
}

QRZL_API int32_t QRZL_CFE_EdgeDet(QRZL_Bitmap* bitmap, int32_t a, int32_t b, int32_t c) {
    // Zero dx and dy turn the direction filter off.
    return QRZL_CFE_EdgeDetWithFilter(bitmap, a, b, c, 0.0f, 0.0f);
}

} // extern "C"
