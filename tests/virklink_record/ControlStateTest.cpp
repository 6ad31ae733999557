// The enabling rules of the main window's controls, as one table: item kind and status (and the
// few flags that matter) against the controls enabled, the View/Arm picture, the lit labels and
// live video.

#include "virklink/record/ControlState.h"
#include "virklink/camera/CameraRecords.h"

#include <gtest/gtest.h>

namespace {

using C = TRecordControl;
using L = TStatusLabel;
using K = TRecordItemKind;
using I = TViewArmImage;
// Short names keep each row's expected live video compact: Run where the live frames keep coming,
// Off where they are suspended.
constexpr auto Run = TLiveVideo::Running;
constexpr auto Off = TLiveVideo::Suspended;

// One row of the table, with the inputs to ControlStateFor (kind, status, flags) followed by
// everything the returned state must hold for them.
struct Case {
    const char* name;
    K kind;
    int32_t status;
    TControlFlags flags;
    TControlSet enabled;
    // Empty where the state sets no View/Arm picture, as in the REC rows and both file rows.
    std::optional<I> image;
    TLabelSet lit;
    TLiveVideo live;
    // True in the VIEW, ARM and REC rows; false in READY, RECD and the file rows.
    bool resetSlider;
};

// Designated initializers leave every unnamed flag at its default, so k1280 below is a VIRK camera
// with no flag set, and only that difference removes the gain list in the 1280 VIEW row.
constexpr TControlFlags k512{.Virk512 = true};
constexpr TControlFlags k1280{};
constexpr TControlFlags k512Ae{.Virk512 = true, .AutoExposure = true};
constexpr TControlFlags k512LiveArm{.Virk512 = true, .LiveArm = true};
constexpr TControlFlags kStreaming{.GenieStreaming = true};

// Every camera row has the wave inserter group; the memory segment group in READY and RECD,
// the memory size list in VIEW.
const Case kCases[] = {
    {"VIRK 512 READY",
     K::VirkCamera,
     csReady,
     k512,
     {C::ViewArm, C::WaveInserter, C::MemorySegments},
     I::GoView,
     {},
     Off,
     false},
    {"VIRK 512 VIEW",
     K::VirkCamera,
     csView,
     k512,
     {C::ViewArm, C::RecordControls, C::ImageSettings, C::BlackBalance, C::WaveInserter, C::MemorySizeList,
      C::GainList, C::TriggerList},
     I::GoArm,
     {L::View},
     Run,
     true},
    {"VIRK 1280 VIEW: no gain list",
     K::VirkCamera,
     csView,
     k1280,
     {C::ViewArm, C::RecordControls, C::ImageSettings, C::BlackBalance, C::WaveInserter, C::MemorySizeList,
      C::TriggerList},
     I::GoArm,
     {L::View},
     Run,
     true},
    {"VIRK 512 VIEW with auto exposure: level list",
     K::VirkCamera,
     csView,
     k512Ae,
     {C::ViewArm, C::RecordControls, C::ImageSettings, C::BlackBalance, C::WaveInserter, C::MemorySizeList,
      C::GainList, C::TriggerList, C::AutoExposureLevel},
     I::GoArm,
     {L::View},
     Run,
     true},
    {"VIRK 512 ARM",
     K::VirkCamera,
     csArm,
     k512,
     {C::Trigger, C::BlackBalance, C::WaveInserter},
     I::Armed,
     {L::Arm},
     Off,
     true},
    {"VIRK 512 ARM with LiveArm 1",
     K::VirkCamera,
     csArm,
     k512LiveArm,
     {C::Trigger, C::BlackBalance, C::WaveInserter},
     I::Armed,
     {L::Arm},
     Run,
     true},
    {"VIRK 512 REC",
     K::VirkCamera,
     csRec,
     k512,
     {C::WaveInserter},
     std::nullopt,
     {L::Trig, L::Rec},
     Off,
     true},
    {"VIRK 512 RECD",
     K::VirkCamera,
     csRecd,
     k512,
     {C::Playback, C::ViewArm, C::Trigger, C::ImageSettings, C::Download, C::WaveInserter, C::MemorySegments},
     I::GoView,
     {},
     Off,
     false},
    {"Genie REC: live video goes on",
     K::GenieCamera,
     csRec,
     {},
     {C::WaveInserter},
     std::nullopt,
     {L::Trig, L::Rec},
     Run,
     true},
    {"Optronis REC: live video goes on",
     K::OptronisCamera,
     csRec,
     {},
     {C::WaveInserter},
     std::nullopt,
     {L::Trig, L::Rec},
     Run,
     true},
    {"Genie VIEW streaming: no trigger list",
     K::GenieCamera,
     csView,
     kStreaming,
     {C::ViewArm, C::RecordControls, C::ImageSettings, C::BlackBalance, C::WaveInserter, C::MemorySizeList,
      C::GainList},
     I::GoArm,
     {L::View},
     Run,
     true},
    {"Optronis VIEW",
     K::OptronisCamera,
     csView,
     {},
     {C::ViewArm, C::RecordControls, C::ImageSettings, C::BlackBalance, C::WaveInserter, C::MemorySizeList,
      C::GainList, C::TriggerList},
     I::GoArm,
     {L::View},
     Run,
     true},
    {"KYF file",
     K::KyfFile,
     csKyfFile,
     {},
     {C::Playback, C::Trigger, C::ImageSettings},
     std::nullopt,
     {},
     Off,
     false},
    {"AVI file", K::AviFile, csAviFile, {}, {C::Playback, C::Trigger}, std::nullopt, {}, Off, false},
};

// Each row is checked in turn, and SCOPED_TRACE adds the row's name to any failure message so the
// broken rule can be found in the table.
TEST(ControlState, EnablesTheControlsByKindAndStatus) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // ASSERT_TRUE returns from the whole test, so the first row that gets no state hides any
        // failures in the rows after it.
        const std::optional<TControlState> state = ControlStateFor(c.kind, c.status, c.flags);
        ASSERT_TRUE(state.has_value());
        // Both sets go through ControlSetText before comparison, so a mismatch prints the two sets
        // as readable text.
        EXPECT_EQ(ControlSetText(state->Enabled), ControlSetText(c.enabled));
        EXPECT_EQ(state->ViewArmImage, c.image);
        EXPECT_EQ(LabelSetText(state->Lit), LabelSetText(c.lit));
        EXPECT_EQ(state->LiveVideo, c.live);
        EXPECT_EQ(state->ResetSlider, c.resetSlider);
        // RedrawFrame has no column in the table: it is expected only for the KYF and AVI file
        // kinds and never for a camera.
        EXPECT_EQ(state->RedrawFrame, c.kind == K::KyfFile || c.kind == K::AviFile);
    }
}

// Every pairing here must give no state at all, which leaves the window's controls as they were:
// passing states (EXPT, WAIT), a status number outside the known ones, and a status that belongs
// to another item kind.
TEST(ControlState, LeavesTheControlsAsTheyAreInPassingAndUnknownStates) {
    const struct {
        const char* name;
        K kind;
        int32_t status;
    } kLeft[] = {
        {"EXPT", K::VirkCamera, csExport},
        {"Genie WAIT", K::GenieCamera, csWait},
        {"unknown", K::VirkCamera, -1},
        {"a camera with a file status", K::VirkCamera, csKyfFile},
        {"KYF file, AVI status", K::KyfFile, csAviFile},
        {"AVI file, camera status", K::AviFile, csView},
    };
    // The flags are fixed at k512 because these rows expect no state at all, so the flags should
    // not matter.
    for (const auto& c : kLeft) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ControlStateFor(c.kind, c.status, k512).has_value());
    }
}

} // namespace
