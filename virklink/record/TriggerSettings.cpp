/*
 * Maps the four trigger-list entries to the stored trigger percent and back, and holds the custom
 * trigger window's frame arithmetic. The model turns a percent into a track-bar frame position
 * once, when it is built, and then keeps only that position. Every frame count, percent and time
 * it reports is derived from that position, so the values stay consistent whichever control moved
 * last.
 */
#include "virklink/record/TriggerSettings.h"

#include "virklink/camera/CameraRecords.h"

#include <algorithm>

namespace {

// Entries 0..2 of the trigger list, in the same order as TriggerListItems; a percent not in this
// table maps to the custom entry.
constexpr int32_t kFixedPositions[] = {5, 50, 95};

QString SecondsText(double seconds) {
    return QString::number(seconds, 'g', 6);
}

} // namespace

QStringList TriggerListItems() {
    return {QStringLiteral("Start"), QStringLiteral("Center (50%)"), QStringLiteral("End"),
            QStringLiteral("Custom")};
}

int TriggerIndexForPosition(int32_t percent) {
    for (int i = 0; i < 3; ++i)
        if (kFixedPositions[i] == percent)
            return i;
    return kCustomTriggerIndex;
}

std::optional<int32_t> TriggerPositionForIndex(int index) {
    if (index < 0 || index >= 3)
        return std::nullopt;
    return kFixedPositions[index];
}

TCustomTriggerModel::TCustomTriggerModel(int32_t totalFrames, int32_t fps, int32_t triggerPercent)
    : total_(std::max(totalFrames, 0)), periodS_(1.0 / (fps > 0 ? fps : 500)) {
    // Example: 1000 frames at 50% gives 500.0, so the track bar starts at frame 500.
    SetPosition(RoundHalfEven(static_cast<double>(triggerPercent) * total_ / 100.0));
}

void TCustomTriggerModel::SetPosition(int32_t position) {
    position_ = std::clamp(position, 0, total_);
}

int32_t TCustomTriggerModel::PositionForPrePercent(int32_t percent) const {
    return RoundHalfEven(static_cast<double>(percent) * total_ / 100.0);
}

int32_t TCustomTriggerModel::PositionForPostPercent(int32_t percent) const {
    // Places the bar so that `percent` of the frames lie after it: with N = 1000 and 30%, 1000 -
    // 300 = 700.
    return RoundHalfEven(total_ - static_cast<double>(percent) * total_ / 100.0);
}

int32_t TCustomTriggerModel::AfterFrames() const {
    // The frame at the bar's position belongs to neither side, hence the -1; with P = N this would
    // be -1 and becomes 0.
    return std::max(total_ - position_ - 1, 0);
}

int32_t TCustomTriggerModel::PrePercent() const {
    // An empty segment would otherwise divide by zero.
    if (total_ == 0)
        return 0;
    return RoundHalfEven(static_cast<double>(position_) / total_ * 100.0);
}

QString TCustomTriggerModel::BeforeTime() const {
    return SecondsText(BeforeFrames() * periodS_);
}
QString TCustomTriggerModel::AfterTime() const {
    return SecondsText(AfterFrames() * periodS_);
}
QString TCustomTriggerModel::TotalTime() const {
    return SecondsText(total_ * periodS_);
}

int32_t TCustomTriggerModel::ResultPercent() const {
    // With P = N this reads 100, which is cut to 99.
    return std::min(PrePercent(), kMaxCustomTriggerPercent);
}
