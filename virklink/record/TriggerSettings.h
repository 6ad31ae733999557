#pragma once
// The trigger position list of the record controls and the arithmetic of the custom trigger
// window: how many frames of a segment lie before and after the trigger.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// "Start", "Center (50%)", "End", "Custom".
QStringList TriggerListItems();
constexpr int kCustomTriggerIndex = 3;
// The largest position the custom window sends: at least one frame follows the trigger.
constexpr int32_t kMaxCustomTriggerPercent = 99;

// 5 "Start", 50 "Center (50%)", 95 "End", any other value "Custom".
int TriggerIndexForPosition(int32_t percent);
// The position of a fixed entry; none for "Custom".
std::optional<int32_t> TriggerPositionForIndex(int index);

// The custom trigger window's values. N is the segment's total frame count, T the frame period
// 1 / frame rate; the track bar runs from 0 to N and P is its position.
class TCustomTriggerModel {
public:
    TCustomTriggerModel(int32_t totalFrames, int32_t fps, int32_t triggerPercent);

    int32_t TotalFrames() const { return total_; }
    int32_t Position() const { return position_; }
    // Moves the track bar (clamped to 0..N); the boxes and both percent spins follow.
    void SetPosition(int32_t position);
    void StepBack() { SetPosition(position_ - 1); }    // "<"
    void StepForward() { SetPosition(position_ + 1); } // ">"
    // Where the track bar goes when PreSpinPC or PostSpinPC is changed to `percent`.
    int32_t PositionForPrePercent(int32_t percent) const;
    int32_t PositionForPostPercent(int32_t percent) const;

    int32_t BeforeFrames() const { return position_; }
    int32_t AfterFrames() const;
    int32_t PrePercent() const;
    int32_t PostPercent() const { return 100 - PrePercent(); }
    // Times in seconds in general format: up to 6 digits.
    QString BeforeTime() const;
    QString AfterTime() const;
    QString TotalTime() const;
    // The trigger position OK sends: PreSpinPC, at most 99.
    int32_t ResultPercent() const;

private:
    int32_t total_;
    double periodS_;
    int32_t position_ = 0;
};
