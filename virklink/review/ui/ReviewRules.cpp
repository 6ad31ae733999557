/*
 * Implements the review rules that need no window. NextPlayFrame walks the play timer through the
 * marked range. PlayIntervalForRate and SameTimeFrame turn rates into timer intervals and into
 * frames of other items. SubSampledLocked tests the size of the marked range. InfoPanelTexts
 * builds the information panel's texts by item kind, then applies UpscaledSizeText last, so an
 * upscaling code replaces the size text built before it.
 */
#include "virklink/review/ui/ReviewRules.h"

#include <cmath>

TPlayMove NextPlayFrame(int state, int current, int frames, int markIn, int markOut) {
    // Only states 1 and 2 count as forwards; 0 (stopped) falls into the backwards branch.
    const bool forwards = state > 0;
    // Computed in 64 bits, so a current frame near the int limit plus a large step cannot overflow
    // before it is compared with the marks.
    const int64_t next = int64_t{current} + (forwards ? frames : -int64_t{frames});
    // Checked before the range tests, so a frame before mark-in jumps straight to mark-in without
    // stopping, however far away it was.
    if (forwards && current < markIn)
        return {markIn, false};
    if (!forwards && current > markOut)
        return {markOut, false};
    // Example with marks 100..200, current 103 and a step of 5 backwards: next is 98, so plain
    // backwards stops on 100 and looping backwards goes on at 200. The remainder of the step is
    // dropped.
    if (next < markIn) {
        if (state == psLoopBackwards)
            return {markOut, false};
        return {markIn, true};
    }
    // Example going forwards from 198 with a step of 4: next is 202, so plain forwards stops on
    // 200 and looping forwards goes on at 100.
    if (next > markOut) {
        if (state == psLoopForwards)
            return {markIn, false};
        return {markOut, true};
    }
    // Here next lies within markIn..markOut, so the cast back to int cannot lose anything.
    return {static_cast<int>(next), false};
}

std::optional<int> PlayIntervalForRate(int rate) {
    // Rate 1 or less gives no interval. Rate 30 gives round(33.3) = 33 ms, and rate 1000 gives 1
    // ms.
    if (rate <= 1)
        return std::nullopt;
    return static_cast<int>(std::lround(1000.0 / rate));
}

int SameTimeFrame(int frame, int rate, int otherRate) {
    // Guards the division below; a rate of 0 maps every frame to 0.
    if (rate == 0)
        return 0;
    // Example: frame 600 at 300 fps is 2.0 s, which at an other rate of 100 gives frame 200. Float
    // keeps 24 bits of precision, so very large frame numbers can round.
    const float seconds = static_cast<float>(frame) / static_cast<float>(rate);
    return static_cast<int>(std::lround(static_cast<double>(seconds) * otherRate));
}

bool SubSampledLocked(int first, int last) {
    // Inclusive count in 64 bits: 0..4999 is 5000 frames and not locked, while 0..5000 is 5001 and
    // locked. A reversed range counts 0 or less, so it is never locked.
    return int64_t{last} - first + 1 > kSubSampleLimit;
}

QString UpscaledSizeText(int code, int width, int height) {
    // Codes 1..4 name a fixed output size and ignore width and height.
    switch (code) {
    case 1:
        return QStringLiteral("1920 x 1080u");
    case 2:
        return QStringLiteral("1280 x 720u");
    case 3:
        return QStringLiteral("1280 x 1024u");
    case 4:
        return QStringLiteral("640 x 480u");
    default:
        break;
    }
    // Any code outside 1..4 and 11..14 yields an empty string, which InfoPanelTexts reads as no
    // upscaling.
    if (code < 11 || code > 14)
        return {};
    // Codes 11..14 give factors 1.5, 2.0, 2.5 and 3.0. For example, 640 x 480 with code 12 gives
    // "1280 x 960u".
    const double factor = 1.5 + 0.5 * (code - 11);
    return QString::number(std::lround(width * factor)) + QStringLiteral(" x ") +
           QString::number(std::lround(height * factor)) + QStringLiteral("u");
}

TInfoTexts InfoPanelTexts(const TInfoInput& in) {
    TInfoTexts out;
    // Both time texts are written only for a nonzero rate; otherwise they stay empty.
    const auto times = [&out](double frames, int fps) {
        if (fps == 0)
            return;
        // Example: a capacity of 1000 frames at 250 fps gives "4.000" s and "4000.000" ms.
        const double seconds = frames / fps;
        out.availTimeS = QString::number(seconds, 'f', 3);
        out.availTimeMs = QString::number(seconds * 1000.0, 'f', 3);
    };
    switch (in.kind) {
    case TInfoKind::VirkCamera:
        out.imageSize = QString::number(in.width) + QStringLiteral("x") + QString::number(in.height);
        out.availFrames = QString::number(in.capacity);
        times(in.capacity, in.fps);
        break;
    case TInfoKind::GenieCamera: {
        // Width is right minus left, plus one only when the left edge is 0. For example, 0..639
        // gives 640, while 10..649 gives 639. Height follows the same rule with top and bottom.
        const int w = in.aoiRight - in.aoiLeft + (in.aoiLeft == 0 ? 1 : 0);
        const int h = in.aoiBottom - in.aoiTop + (in.aoiTop == 0 ? 1 : 0);
        out.imageSize = QString::number(w) + QStringLiteral("x") + QString::number(h);
        out.availFrames = QString::number(in.capacity);
        times(in.capacity, in.fps);
        break;
    }
    case TInfoKind::OptronisCamera:
        out.imageSize = QString::number(in.width) + QStringLiteral("x") + QString::number(in.height);
        out.availFrames = QString::number(in.capacity);
        // Yellow marks a set record limit; otherwise the text is pure green.
        out.framesColour = in.recordLimit ? QColor(Qt::yellow) : QColor(0, 255, 0);
        times(in.capacity, in.fps);
        break;
    case TInfoKind::RecordingFile:
        out.imageSize = QString::number(in.width) + QStringLiteral("x") + QString::number(in.height);
        // End minus start, taken in 64 bits and without adding one. For example, 100..200 gives
        // 100. Files get no time texts.
        out.availFrames = QString::number(int64_t{in.saveEnd} - in.saveStart);
        break;
    }
    // The asterisk is added first, so a nonempty upscaled text below replaces it along with the
    // size.
    if (in.customAoi)
        out.imageSize += QStringLiteral(" *");
    if (const QString upscaled = UpscaledSizeText(in.upscaleCode, in.width, in.height); !upscaled.isEmpty())
        out.imageSize = upscaled;
    return out;
}
