/*
 * Records which KYF files hold which camera recordings, keeping one JSON notes file per serial
 * number under the folder from downloadNotesFolder. noteDownload reads the recording's identity
 * from the file's own settings and segment records, takes an exclusive flock on a sibling lock
 * file, reads that serial's notes, drops stale ones, adds the new note and replaces the notes file
 * by write, fsync and rename. forgetDownloads clears a serial's notes under the same lock.
 * fileHoldsRecording opens a KYF file again and checks that it still holds a whole recording. The
 * notes files on disk are the only shared state, and every read-modify-write of one happens while
 * its lock is held.
 */
#include "tools/virkctl/DownloadNotes.h"

#include "common/kyf/KyfReader.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/SegmentControlRecord.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/RecordText.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace virkctl {

namespace fs = std::filesystem;

namespace {

// Must run before any further system call, since close or unlink can overwrite errno; the error
// paths below save this text before cleaning up.
std::string systemError() {
    return std::strerror(errno);
}

// A file name for any serial number: characters other than letters, digits, '-' and '_'
// become '_'. Two serials that map to the same name share the file; every note carries its
// serial, so they never mix.
fs::path notesFile(const std::string& serial) {
    std::string name;
    for (const char c : serial) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
        name += plain ? c : '_';
    }
    // For example serial "AB 12/x" becomes "AB_12_x.json", and an empty serial becomes
    // "no-serial.json".
    return downloadNotesFolder() / ((name.empty() ? std::string("no-serial") : name) + ".json");
}

// Holds the exclusive lock of a camera's notes for one read-modify-write, so that two virkctl
// processes finishing downloads at once both keep their note.
class NotesLock {
public:
    explicit NotesLock(const fs::path& notes) {
        // The lock sits on a separate file because writeNotes renames a new file over the notes
        // file; a lock taken on the notes file itself would stay on the replaced inode, and the
        // next process would lock a different one.
        const fs::path lockPath = notes.string() + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            throw CliError("cannot open " + lockPath.string() + ": " + systemError());
        }
        // flock blocks until the lock is held; a signal, such as the Ctrl-C the interrupt handler
        // catches, can end the wait with EINTR, and the loop then waits again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const std::string error = systemError();
                ::close(fd_);
                throw CliError("cannot lock " + lockPath.string() + ": " + error);
            }
        }
    }
    ~NotesLock() { ::close(fd_); } // closing releases the lock
    NotesLock(const NotesLock&) = delete;
    NotesLock& operator=(const NotesLock&) = delete;

private:
    int fd_ = -1;
};

// The notes of `serial` in a notes file; a missing or damaged file holds none (which errs on
// the safe side: its recordings count as not downloaded).
std::vector<DownloadNote> readNotes(const fs::path& path, const std::string& serial) {
    std::ifstream in(path);
    if (!in) {
        return {};
    }
    // With exceptions off, malformed JSON yields a discarded value, which fails the is_object test
    // and gives no notes.
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    std::vector<DownloadNote> notes;
    if (!json.is_object() || !json.contains("downloads") || !json["downloads"].is_array()) {
        return notes;
    }
    for (const auto& entry : json["downloads"]) {
        // A malformed entry is skipped on its own, so the file's other notes still count; entries
        // of other serials sharing the file are filtered out only after parsing.
        if (!entry.is_object() || !entry.value("serial", nlohmann::json()).is_string() ||
            !entry.value("segment", nlohmann::json()).is_number_integer() ||
            !entry.value("trigger_time", nlohmann::json()).is_string() ||
            !entry.value("trigger_microseconds", nlohmann::json()).is_number_integer() ||
            !entry.value("file", nlohmann::json()).is_string()) {
            continue;
        }
        DownloadNote note;
        note.recording.serial = entry["serial"].get<std::string>();
        note.recording.segment = entry["segment"].get<std::int32_t>();
        note.recording.triggerTime = entry["trigger_time"].get<std::string>();
        note.recording.triggerMicroseconds = entry["trigger_microseconds"].get<std::int32_t>();
        note.file = entry["file"].get<std::string>();
        if (note.recording.serial == serial) {
            notes.push_back(note);
        }
    }
    return notes;
}

// Replaces the notes file in one step (written beside it, flushed, renamed over it), so a crash
// leaves either the old notes or the new ones. Notes of other serials sharing the file stay.
void writeNotes(const fs::path& path, const std::string& serial, const std::vector<DownloadNote>& notes) {
    // The file is read again here because readNotes returns only this serial's notes; callers hold
    // NotesLock, so nothing changes between this read and the rename.
    nlohmann::json downloads = nlohmann::json::array();
    std::ifstream in(path);
    if (in) {
        const nlohmann::json old = nlohmann::json::parse(in, nullptr, false);
        if (old.is_object() && old.contains("downloads") && old["downloads"].is_array()) {
            for (const auto& entry : old["downloads"]) {
                // Only entries whose serial is a string other than `serial` are carried over;
                // every old entry of this serial is replaced by `notes`, and entries without a
                // string serial are dropped.
                if (entry.is_object() && entry.value("serial", nlohmann::json()).is_string() &&
                    entry["serial"].get<std::string>() != serial) {
                    downloads.push_back(entry);
                }
            }
        }
    }
    for (const DownloadNote& note : notes) {
        downloads.push_back({{"serial", note.recording.serial},
                             {"segment", note.recording.segment},
                             {"trigger_time", note.recording.triggerTime},
                             {"trigger_microseconds", note.recording.triggerMicroseconds},
                             {"file", note.file}});
    }
    const std::string text = nlohmann::json{{"downloads", downloads}}.dump(2) + "\n";

    // The temporary file sits in the same folder, so the rename stays on one file system; its
    // fixed name relies on NotesLock to keep two writers apart.
    const fs::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw CliError("cannot write " + temporary.string() + ": " + systemError());
    }
    std::size_t written = 0;
    // write may write only part of the text, so the loop continues from `written`; a return of 0
    // counts as a failure so the loop cannot spin forever.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string error = systemError();
            ::close(fd);
            ::unlink(temporary.c_str());
            throw CliError("cannot write " + temporary.string() + ": " + error);
        }
        written += static_cast<std::size_t>(n);
    }
    // fsync comes before the rename so the new content is on disk before the name points at it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string error = systemError();
        ::unlink(temporary.c_str());
        throw CliError("cannot write " + temporary.string() + ": " + error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = systemError();
        ::unlink(temporary.c_str());
        throw CliError("cannot replace " + path.string() + ": " + error);
    }
}

// Keeps the KyfInfo beside the identity so fileHoldsRecording can also check frame numbers and
// counts.
struct FileContent {
    RecordingId recording;
    kestryl::kyf::KyfInfo info;
};

// Identity and frame counts of a KYF file; an empty error when it could be read.
FileContent readFileContent(const std::string& kyfPath, std::string& error) {
    FileContent content;
    kestryl::kyf::KyfReader reader;
    // On failure `content` stays default-built; callers must check `error` before using it.
    if (!reader.open(kyfPath)) {
        error = reader.error();
        return content;
    }
    content.info = reader.info();
    const auto& info = content.info;
    // These size checks guard the fixed-extent spans below; a file without both records cannot be
    // identified.
    if (info.settings.size() != kestryl::link::kCameraSettingsRecordSize ||
        info.segment.record.size() != kestryl::link::kSegmentControlRecordSize) {
        error = "it carries no settings or segment record to tell which recording it holds";
        return content;
    }
    const auto settings = kestryl::link::CameraSettingsRecord::fromBytes(
        std::span<const std::uint8_t, kestryl::link::kCameraSettingsRecordSize>(
            info.settings.data(), kestryl::link::kCameraSettingsRecordSize));
    const auto segment = kestryl::link::SegmentControlRecord::fromBytes(
        std::span<const std::uint8_t, kestryl::link::kSegmentControlRecordSize>(
            info.segment.record.data(), kestryl::link::kSegmentControlRecordSize));
    // The serial comes from the settings record, while the segment number comes from the KYF
    // segment info rather than from the segment control record.
    content.recording.serial = printableText(settings.serialNumber);
    content.recording.segment = info.segment.segment;
    content.recording.triggerTime = formatDateTime(segment.triggerTime);
    content.recording.triggerMicroseconds = segment.triggerMicroseconds;
    return content;
}

} // namespace

fs::path downloadNotesFolder() {
    // Relative values of XDG_STATE_HOME are to be ignored, as the base-directory rules say.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    // For example XDG_STATE_HOME=/var/st gives /var/st/kestryl/virkctl/downloads; an empty or
    // relative value falls through to HOME.
    if (stateHome != nullptr && stateHome[0] == '/') {
        return fs::path(stateHome) / "kestryl" / "virkctl" / "downloads";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return fs::path(home) / ".local" / "state" / "kestryl" / "virkctl" / "downloads";
    }
    throw CliError("neither XDG_STATE_HOME nor HOME names a folder for virkctl's notes of downloads");
}

RecordingId recordingInFile(const std::string& kyfPath) {
    std::string error;
    FileContent content = readFileContent(kyfPath, error);
    if (!error.empty()) {
        throw CliError("cannot tell which recording " + kyfPath + " holds: " + error);
    }
    return content.recording;
}

void noteDownload(const std::string& kyfPath) {
    const RecordingId recording = recordingInFile(kyfPath);
    // Absolute and lexically normalized, so "./a/../b.kyf" run from /data and "/data/b.kyf"
    // compare equal with stored notes; symlinks are not resolved.
    const std::string file = fs::absolute(fs::path(kyfPath)).lexically_normal().string();
    const fs::path path = notesFile(recording.serial);
    std::error_code error;
    // An existing folder is not an error for create_directories.
    fs::create_directories(path.parent_path(), error);
    if (error) {
        throw CliError("cannot create " + path.parent_path().string() + ": " + error.message());
    }
    // Held from before the read until this function returns, covering the rename in writeNotes.
    NotesLock lock(path);
    std::vector<DownloadNote> kept;
    for (const DownloadNote& note : readNotes(path, recording.serial)) {
        // The file now holds this recording; an older recording of the segment is gone from
        // the camera.
        const bool replaced = note.file == file;
        // For example, a note for segment 3 triggered at 10:00, seen while the new recording is
        // segment 3 triggered at 11:00, is dropped; a note of the same recording in another file
        // is kept, so one recording may have several notes.
        const bool overwritten =
            note.recording.segment == recording.segment && !(note.recording == recording);
        if (!replaced && !overwritten) {
            kept.push_back(note);
        }
    }
    kept.push_back({recording, file});
    writeNotes(path, recording.serial, kept);
}

std::vector<DownloadNote> downloadNotes(const std::string& serial) {
    return readNotes(notesFile(serial), serial);
}

void forgetDownloads(const std::string& serial) {
    const fs::path path = notesFile(serial);
    // Without a notes file there is nothing to forget, and no lock file gets created.
    if (!fs::exists(path)) {
        return;
    }
    NotesLock lock(path);
    // An empty list removes only this serial's entries; notes of other serials sharing the file
    // stay.
    writeNotes(path, serial, {});
}

bool fileHoldsRecording(const std::string& kyfPath, const RecordingId& recording, std::int32_t first,
                        std::int32_t last) {
    std::string error;
    const FileContent content = readFileContent(kyfPath, error);
    const auto& info = content.info;
    // error.empty() is tested first because `content` is default-built on failure. A file
    // downloaded with another frame range, missing frames or extra bytes at its end does not
    // count.
    return error.empty() && content.recording == recording && info.segment.firstFrame == first &&
           info.segment.lastFrame == last && info.frameCount == info.expectedFrameCount &&
           info.trailingBytes == 0;
}

} // namespace virkctl
