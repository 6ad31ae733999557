#pragma once
// One sampled channel of a time-history graph window: what the waveform page (or a copy made by
// dragging) hands to a TABgraph. The window owns its channels; nothing here knows windows.
//
// A value of exactly -1.0 marks a sample that was not taken: the chart leaves a gap there and
// the T/HIS export writes "0". The marker is looked at on the stored value, so an inverted
// channel keeps its gaps.

#include <QColor>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

inline constexpr float kGapValue = -1.0f;

class TABChannel {
public:
    TABChannel() = default;
    // A channel from a pair of series, both copied; the sample count is the shorter length.
    TABChannel(std::span<const float> times, std::span<const float> values);
    // A copy of `other` with every field and the data, but not inverted.
    static TABChannel CopyOf(const TABChannel& other);

    QString Name;
    QString ValueUnit;
    QString TimeUnit;
    double SampleInterval = 1.0; // seconds between samples
    double StartTime = 0.0;      // time of sample 0
    int32_t SampleCount = 0;
    std::vector<float> Times;
    std::vector<float> Values;
    int32_t Step = 1;           // decimation of the list view and the export
    QColor Colour;              // invalid: the window gives the next colour of its table
    bool Inverted = false;      // shown and exported negated
    int32_t ReferenceLine = -1; // a horizontal line at this value; -1 none

    // A channel added without data gets arrays of its sample count (times from the start
    // time and interval, values zero).
    void EnsureData();
    // True for a sample beyond the channel's data or holding the gap marker.
    bool IsGap(int64_t index) const;
    // The value as shown: negated when inverted. Only meaningful where IsGap is false.
    double ShownValue(int64_t index) const;
    double TimeAt(int64_t index) const;
    // Rows of the list view and lines of the export: count div step.
    int32_t DecimatedCount() const;
    // The scaling dialog: every time times `timeFactor`, every value (gaps kept) times
    // `valueFactor`.
    void Scale(double timeFactor, double valueFactor);
};

// The colour of the n-th channel arriving without one (index taken mod 16).
QColor ChannelTableColour(int index);

// Numbers in the general format of this application: the shortest text with at most
// `precision` significant digits, fixed notation while the integer part has no more than
// `precision` digits and the magnitude is at least 0.00001, otherwise "1.2345E-6" style.
QString GeneralFormat(double value, int precision);
// As the list view and the legend show values: below 1e-7 in magnitude is 0.
double ShownAsZeroBelowTiny(double value);
