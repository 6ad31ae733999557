/*
 * Derives the main window's control state from a table. A file item must be in its own fixed
 * status and gets a fixed control set. A camera takes the row for its status, then the extras
 * every camera row gets, the lists inside the record controls chosen by kind and flags, and the
 * live video mode. Any combination without a rule returns none, so the caller leaves the controls
 * as they are.
 */
#include "virklink/record/ControlState.h"

#include "virklink/camera/CameraRecords.h"

#include <QStringList>

namespace {

using C = TRecordControl;
using L = TStatusLabel;

// One row of the status table: what is on in that status.
struct StatusRow {
    TControlSet on;
    std::optional<TViewArmImage> image;
    TLabelSet lit;
};

// Only the five camera statuses have a row. Any other value, including a negative or a file
// status, gives none.
std::optional<StatusRow> CameraRow(int32_t status) {
    switch (status) {
    case csReady:
        return StatusRow{{C::ViewArm}, TViewArmImage::GoView, {}};
    case csView:
        return StatusRow{{C::ViewArm, C::RecordControls, C::ImageSettings, C::BlackBalance},
                         TViewArmImage::GoArm,
                         {L::View}};
    case csArm:
        return StatusRow{{C::Trigger, C::BlackBalance}, TViewArmImage::Armed, {L::Arm}};
    case csRec:
        return StatusRow{{}, std::nullopt, {L::Trig, L::Rec}};
    case csRecd:
        return StatusRow{
            {C::Playback, C::ViewArm, C::Trigger, C::ImageSettings, C::Download}, TViewArmImage::GoView, {}};
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<TControlState> ControlStateFor(TRecordItemKind kind, int32_t status,
                                             const TControlFlags& flags) {
    TControlState state;
    if (IsFileKind(kind)) {
        const bool kyf = kind == TRecordItemKind::KyfFile;
        // A KYF file must be in csKyfFile and an AVI file in csAviFile, otherwise none is
        // returned. Only KYF files also get the image settings.
        if (status != (kyf ? csKyfFile : csAviFile))
            return std::nullopt;
        state.Enabled = kyf ? TControlSet{C::Playback, C::Trigger, C::ImageSettings}
                            : TControlSet{C::Playback, C::Trigger};
        state.RedrawFrame = true;
        return state;
    }

    const std::optional<StatusRow> row = CameraRow(status);
    if (!row)
        return std::nullopt;
    state.Enabled = row->on;
    state.ViewArmImage = row->image;
    state.Lit = row->lit;
    // Set for every camera row, including Rec, where the row itself enables no control.
    state.Enabled.Set(C::WaveInserter, true);
    state.Enabled.Set(C::MemorySegments, status == csReady || status == csRecd);
    state.Enabled.Set(C::MemorySizeList, status == csView);
    // The slider is cleared in View, Arm and Rec. It keeps its range in Ready and in Recd, where
    // Playback is enabled.
    state.ResetSlider = status == csView || status == csArm || status == csRec;

    // The lists inside the record controls follow the group and the item.
    const bool recordControls = row->on.Has(C::RecordControls);
    // Genie and Optronis cameras always qualify for the gain list, and a VIRK camera only with the
    // 512 sensor. For example, a VIRK camera in View without Virk512 gets RecordControls but no
    // GainList.
    const bool gainKind = kind != TRecordItemKind::VirkCamera || flags.Virk512;
    state.Enabled.Set(C::GainList, recordControls && gainKind);
    state.Enabled.Set(C::AutoExposureLevel, recordControls && flags.AutoExposure);
    // All three lists depend on RecordControls, which only the csView row enables, so no other
    // status turns them on.
    state.Enabled.Set(C::TriggerList,
                      recordControls && !(kind == TRecordItemKind::GenieCamera && flags.GenieStreaming));

    switch (status) {
    case csView:
        state.LiveVideo = TLiveVideo::Running;
        break;
    case csArm:
        // During ARM, only the LiveArm setting keeps live video running.
        state.LiveVideo = flags.LiveArm ? TLiveVideo::Running : TLiveVideo::Suspended;
        break;
    case csRec:
        // While recording, only VIRK cameras suspend live video; Genie and Optronis cameras keep
        // it running.
        state.LiveVideo = kind == TRecordItemKind::VirkCamera ? TLiveVideo::Suspended : TLiveVideo::Running;
        break;
    default:
        state.LiveVideo = TLiveVideo::Suspended;
        break;
    }
    return state;
}

QString ControlSetText(const TControlSet& set) {
    static const char* const kNames[] = {"Playback",       "ViewArm",  "Trigger",           "RecordControls",
                                         "ImageSettings",  "Download", "BlackBalance",      "MemorySegments",
                                         "MemorySizeList", "GainList", "AutoExposureLevel", "TriggerList",
                                         "WaveInserter"};
    // Keeps the name table the same length as the enum, so kNames[i] names enum value i.
    static_assert(std::size(kNames) == static_cast<std::size_t>(C::Count));
    QStringList names;
    for (uint32_t i = 0; i < static_cast<uint32_t>(C::Count); ++i)
        if (set.Has(static_cast<C>(i)))
            names << QLatin1String(kNames[i]);
    return names.join(QLatin1Char(' '));
}

QString LabelSetText(const TLabelSet& set) {
    static const char* const kNames[] = {"VIEW", "ARM", "TRIG", "REC"};
    QStringList names;
    for (uint32_t i = 0; i < static_cast<uint32_t>(L::Count); ++i)
        if (set.Has(static_cast<L>(i)))
            names << QLatin1String(kNames[i]);
    return names.join(QLatin1Char(' '));
}
