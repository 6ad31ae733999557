/*
 * Implements the segment commands. listSegments reports each recording segment in use, and
 * resetSegments erases them all once the camera is neither armed nor recording and, unless forced,
 * every recording has been downloaded. Both open a DriverSession, connect, then call
 * surveySegments, which reads the serial, that serial's download notes and each segment record,
 * matching recordings to notes. segmentCreationFailure turns a failed segment creation into a
 * message built from current slot use and the status.
 */
#include "tools/virkctl/SegmentCommands.h"

#include "common/link/LinkConstants.h"
#include "common/link/LinkStatus.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/DownloadNotes.h"
#include "tools/virkctl/RecordText.h"

#include <iostream>
#include <optional>
#include <vector>

namespace virkctl {

using kestryl::link::CameraState;
using kestryl::link::kMaxRecordingSegment;
using kestryl::link::kViewSegment;

namespace {

std::string camText(std::int32_t camId) {
    return "camera " + std::to_string(camId);
}

// "segment 2" or "segments 1, 2, 5".
std::string segmentList(const std::vector<std::int32_t>& segments) {
    // An empty vector still gets the plural prefix and nothing after it; in the code shown it is
    // only called with a non-empty list.
    std::string text = segments.size() == 1 ? "segment " : "segments ";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(segments[i]);
    }
    return text;
}

// first and last are filled only when recording is true; downloadedTo is set only when a note
// matched.
struct SegmentState {
    std::int32_t segment = 0;
    kestryl::link::SegmentControlRecord record;
    bool recording = false;
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::optional<std::string> downloadedTo; // a file that holds the whole recording
};

struct CameraSegments {
    std::string serial;
    std::vector<SegmentState> segments; // the slots in use, in order

    // A segment counts only when it holds a recording and no note matched it; slots in use without
    // a recording are never listed.
    std::vector<std::int32_t> notDownloaded() const {
        std::vector<std::int32_t> numbers;
        for (const SegmentState& state : segments) {
            if (state.recording && !state.downloadedTo) {
                numbers.push_back(state.segment);
            }
        }
        return numbers;
    }
};

// The recording segments in use, each with the file (if any) that holds its whole recording.
CameraSegments surveySegments(DriverSession& session, std::int32_t camId) {
    CameraSegments camera;
    // The serial is read first because the download notes are looked up by it.
    camera.serial = printableText(session.readSettings(camId).serialNumber);
    const std::vector<DownloadNote> notes = downloadNotes(camera.serial);
    for (std::int32_t segment = 1; segment <= kMaxRecordingSegment; ++segment) {
        const auto record = session.readSegment(camId, segment);
        // Missing records and slots whose inUse is anything but 1 are skipped, so listSegments
        // counts them as free.
        if (!record || record->inUse != 1) {
            continue;
        }
        SegmentState state;
        state.segment = segment;
        state.record = *record;
        state.recording = record->holdsRecording == 1;
        if (state.recording) {
            std::int32_t status = 0;
            // The frame range is needed before matching, since fileHoldsRecording checks a file
            // against it; a nonzero status aborts the whole survey with CliError.
            session.driver().VIRK_GetFrameRange(camId, segment, &state.first, &state.last, &status);
            if (status != 0) {
                throw CliError("the frame range of segment " + std::to_string(segment) + " of " +
                               camText(camId) + " could not be read: status " + describeStatus(status));
            }
            // A note matches only if serial, segment, formatted trigger time and trigger
            // microseconds are all equal, so a note for a different recording in the same slot
            // does not match.
            const RecordingId id{camera.serial, segment, formatDateTime(record->triggerTime),
                                 record->triggerMicroseconds};
            for (const DownloadNote& note : notes) {
                // Equal ids are not enough: fileHoldsRecording must also accept the file for
                // first..last; the first note passing both is kept.
                if (note.recording == id && fileHoldsRecording(note.file, id, state.first, state.last)) {
                    state.downloadedTo = note.file;
                    break;
                }
            }
        }
        camera.segments.push_back(state);
    }
    return camera;
}

nlohmann::ordered_json aoiJson(const kestryl::link::SegmentControlRecord& record) {
    return {{"top", record.aoiTop},
            {"left", record.aoiLeft},
            {"bottom", record.aoiBottom},
            {"right", record.aoiRight}};
}

bool sameAoi(const kestryl::link::SegmentControlRecord& a, const kestryl::link::SegmentControlRecord& b) {
    return a.aoiTop == b.aoiTop && a.aoiLeft == b.aoiLeft && a.aoiBottom == b.aoiBottom &&
           a.aoiRight == b.aoiRight;
}

} // namespace

nlohmann::ordered_json listSegments(std::int32_t camId) {
    DriverSession session;
    session.connect(camId);
    const std::int32_t state = session.state(camId);
    const CameraSegments camera = surveySegments(session, camId);

    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const SegmentState& segment : camera.segments) {
        nlohmann::ordered_json json;
        json["segment"] = segment.segment;
        json["recording"] = segment.recording;
        json["frames"] = segment.record.frameCapacity;
        if (segment.recording) {
            json["first_frame"] = segment.first;
            json["last_frame"] = segment.last;
            json["trigger_time"] = formatDateTime(segment.record.triggerTime);
            json["downloaded"] = segment.downloadedTo.has_value();
            if (segment.downloadedTo) {
                json["file"] = *segment.downloadedTo;
            }
        }
        segments.push_back(json);
    }
    nlohmann::ordered_json result;
    result["camera"] = camId;
    result["serial"] = camera.serial;
    result["state"] = stateName(state);
    result["segments_in_use"] = camera.segments.size();
    // Free slots are the maximum segment number minus the slots in use, so skipped or unreadable
    // slots count as free.
    result["segments_free"] = kMaxRecordingSegment - static_cast<std::int32_t>(camera.segments.size());
    result["not_downloaded"] = camera.notDownloaded();
    result["segments"] = segments;
    return result;
}

nlohmann::ordered_json resetSegments(std::int32_t camId, bool force) {
    DriverSession session;
    session.connect(camId);
    vidhost::IKyDrv& driver = session.driver();
    const std::int32_t state = session.state(camId);
    // Only Arm and Rec are refused; every other state, including unnamed ones, may reset.
    if (state == static_cast<std::int32_t>(CameraState::Arm) ||
        state == static_cast<std::int32_t>(CameraState::Rec)) {
        throw CliError(
            camText(camId) + " is in state " + stateName(state) +
            "; its segments cannot be reset while it is armed or recording (return it to READY first)");
    }
    const CameraSegments camera = surveySegments(session, camId);
    const std::vector<std::int32_t> notDownloaded = camera.notDownloaded();
    const std::string id = std::to_string(camId);
    // With force the reset goes ahead, and the undownloaded segments are still reported as
    // erased_not_downloaded.
    if (!notDownloaded.empty() && !force) {
        throw CliError(camText(camId) + " holds recordings that virkctl has not downloaded: " +
                       segmentList(notDownloaded) + " (see 'virkctl segments " + id +
                       "'); download them first, or erase them anyway with 'virkctl segments reset " + id +
                       " --force'");
    }
    // Read before the reset so the view AOI can be restored afterwards; if this read fails, no
    // restore is tried.
    const auto viewBefore = session.readSegment(camId, kViewSegment);

    // Starts as VIRK_ERR_NO_CAMERA so a driver that never writes status is reported as failing,
    // not as 0.
    std::int32_t status = kestryl::link::VIRK_ERR_NO_CAMERA;
    driver.VIRK_ResetSegmentControl(camId, &status);
    if (status != 0) {
        throw CliError(camText(camId) + " did not reset its segments: status " + describeStatus(status));
    }

    nlohmann::ordered_json result;
    result["camera"] = camId;
    // These counts come from the survey taken before the reset.
    result["erased_segments"] = camera.segments.size();
    std::size_t recordings = 0;
    for (const SegmentState& segment : camera.segments) {
        recordings += segment.recording ? 1 : 0;
    }
    result["erased_recordings"] = recordings;
    result["erased_not_downloaded"] = notDownloaded;

    // The reset gives the view segment the whole sensor; the operator's AOI is put back so the
    // next recordings are framed as before.
    const auto viewAfter = session.readSegment(camId, kViewSegment);
    if (viewBefore && viewAfter && !sameAoi(*viewBefore, *viewAfter)) {
        driver.VIRK_SetAoi(camId, kViewSegment, viewBefore->aoiTop, viewBefore->aoiLeft,
                           viewBefore->aoiBottom, viewBefore->aoiRight, &status);
        // Only a negative status warns here, and the command still returns its result.
        if (status < 0) {
            std::cerr
                << "virkctl: warning: the view segment's AOI could not be set back after the reset: status "
                << describeStatus(status) << "\n";
        }
    }
    // A fresh read reports the AOI in effect after any restore; view_aoi is left out if the read
    // fails.
    if (const auto view = session.readSegment(camId, kViewSegment)) {
        result["view_aoi"] = aoiJson(*view);
    }

    try {
        // The notes for this serial are dropped after the erase; a failure only warns, since the
        // segments are already gone.
        forgetDownloads(camera.serial);
    } catch (const CliError& e) {
        // The notes only point at files; stale ones never match a later recording.
        std::cerr << "virkctl: warning: " << e.what() << "\n";
    }
    return result;
}

std::string segmentCreationFailure(DriverSession& session, std::int32_t camId, std::int32_t frames,
                                   std::int32_t status) {
    // Slots in use are counted fresh from the camera rather than taken from a survey.
    std::int32_t inUse = 0;
    for (std::int32_t segment = 1; segment <= kMaxRecordingSegment; ++segment) {
        const auto record = session.readSegment(camId, segment);
        inUse += record && record->inUse == 1 ? 1 : 0;
    }
    const std::string id = std::to_string(camId);
    const std::string failure =
        "no segment of " + std::to_string(frames) + " frames could be created on " + camText(camId);
    const std::string wayOut = "see which recordings are downloaded with 'virkctl segments " + id +
                               "', then free the camera with 'virkctl segments reset " + id +
                               "', which erases every recording on it";
    // Checked before the status, so a camera with every slot in use gets this message whatever
    // status the driver returned.
    if (inUse >= kMaxRecordingSegment) {
        return failure + ": all " + std::to_string(kMaxRecordingSegment) +
               " recording segments are in use, the most a camera holds (status " + describeStatus(status) +
               "); " + wayOut + " (or record again into a downloaded segment with --segment S)";
    }
    // With free slots left, LINK_NO_SEGMENT is reported as video memory too small for the
    // requested frames; any other status falls through to the bare status text.
    if (status == kestryl::link::LINK_NO_SEGMENT) {
        return failure + ": its video memory has no room left for them (" + std::to_string(inUse) + " of " +
               std::to_string(kMaxRecordingSegment) + " segments in use; status " + describeStatus(status) +
               "); record fewer frames or a smaller AOI, or " + wayOut;
    }
    return failure + ": status " + describeStatus(status);
}

} // namespace virkctl
