#pragma once
// Which controls of the main window are enabled for the current item and its status, which
// status labels are lit, what the View/Arm button shows and whether live video runs. A pure
// function of the item kind, the status and a few flags of the item and the settings, so the
// whole rule set can be read (and checked) as one table.

#include "virklink/record/RecordItemKind.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>

// The controls (and groups of controls) whose enabling follows the status.
enum class TRecordControl : uint32_t {
    Playback,          // play, step, rewind, slider (review)
    ViewArm,           // VABut
    Trigger,           // TriggerBut
    RecordControls,    // the "Record Controls" group
    ImageSettings,     // the "Image Settings" group
    Download,          // "Download"
    BlackBalance,      // CustBFBut
    MemorySegments,    // the "Memory Segment" group
    MemorySizeList,    // the hidden memory size list
    GainList,          // GainCombo
    AutoExposureLevel, // AECombo
    TriggerList,       // TRiggerCombo
    WaveInserter,      // the wave inserter settings group
    Count
};

// The status labels above the image.
enum class TStatusLabel : uint32_t { View, Arm, Trig, Rec, Count };

// A small set of enum values, compared as a whole.
template <typename E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values) {
        for (E v : values)
            Set(v, true);
    }
    constexpr bool Has(E v) const { return (bits_ >> static_cast<uint32_t>(v)) & 1u; }
    constexpr void Set(E v, bool on) {
        const uint32_t bit = 1u << static_cast<uint32_t>(v);
        bits_ = on ? (bits_ | bit) : (bits_ & ~bit);
    }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    uint32_t bits_ = 0;
};

using TControlSet = TEnumSet<TRecordControl>;
using TLabelSet = TEnumSet<TStatusLabel>;

enum class TLiveVideo { Running, Suspended };

// The View/Arm button's pictures: which press comes next.
enum class TViewArmImage : int32_t { GoArm = 0, Armed = 3, GoView = 4 };

// What besides the kind and the status decides the state.
struct TControlFlags {
    bool Virk512 = false;        // a VIRK camera with the 512 x 512 sensor
    bool AutoExposure = false;   // the item's auto exposure is on
    bool GenieStreaming = false; // settings E64Mode 1 or KYFStream set (Genie cameras)
    bool LiveArm = false;        // setting LiveArm 1: live video goes on while armed
};

struct TControlState {
    TControlSet Enabled;
    std::optional<TViewArmImage> ViewArmImage; // none: the picture stays as it is
    TLabelSet Lit;
    TLiveVideo LiveVideo = TLiveVideo::Suspended;
    // The slider's range and position go to 0 and the mark boxes show "000000".
    bool ResetSlider = false;
    // A file item's frame is drawn again.
    bool RedrawFrame = false;
    bool operator==(const TControlState&) const = default;
};

// The state for `kind` in `status`. None when the controls are left as they are: EXPT (5),
// WAIT (9), an unknown (negative) status and any status the kind does not have.
std::optional<TControlState> ControlStateFor(TRecordItemKind kind, int32_t status,
                                             const TControlFlags& flags);

// "ViewArm Trigger ..." for messages of tests and logs.
QString ControlSetText(const TControlSet& set);
QString LabelSetText(const TLabelSet& set);
