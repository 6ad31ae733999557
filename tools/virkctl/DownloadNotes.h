// What virkctl has downloaded, so that it can tell which recordings on a camera are safe to
// erase. One small JSON file per camera, named by its serial number, in
// ${XDG_STATE_HOME:-~/.local/state}/kestryl/virkctl/downloads/. A note names a recording by
// camera serial, segment and trigger time, and the KYF file it went to; it is only a pointer:
// a recording counts as downloaded only while that file still holds the whole of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace virkctl {

// One recording on one camera. The trigger time (to the microsecond where the camera counts
// them) tells recordings made one after another in the same segment apart.
struct RecordingId {
    std::string serial;
    std::int32_t segment = 0;
    std::string triggerTime; // as formatDateTime prints it
    std::int32_t triggerMicroseconds = 0;

    bool operator==(const RecordingId&) const = default;
};

struct DownloadNote {
    RecordingId recording;
    std::string file; // absolute path
};

// The folder of the notes; throws CliError when neither XDG_STATE_HOME nor HOME is set.
std::filesystem::path downloadNotesFolder();

// Notes a KYF file that a download has just completed, taking the recording's identity from the
// file itself. Earlier notes of the same file, and of older recordings in the same segment of
// that camera, are dropped. Throws CliError when the file or the note cannot be read or written.
void noteDownload(const std::string& kyfPath);

// The notes of the camera with this serial number (none when there is no readable notes file).
std::vector<DownloadNote> downloadNotes(const std::string& serial);

// Forgets every note of a camera (its recordings were erased). Throws CliError on failure.
void forgetDownloads(const std::string& serial);

// Whether `kyfPath` holds the whole recording `recording`, frames first..last: same camera,
// segment and trigger time, and every frame present.
bool fileHoldsRecording(const std::string& kyfPath, const RecordingId& recording, std::int32_t first,
                        std::int32_t last);

// The identity of the recording in a KYF file; throws CliError when the file cannot be read.
RecordingId recordingInFile(const std::string& kyfPath);

} // namespace virkctl
