/*
 * Implements the camera commands of virkctl on top of a DriverSession and the driver's VIRK_
 * calls: listing cameras, reporting one camera, reading and changing segment settings, recording,
 * downloading frames to a KYF file, and calling one driver method by name. Each command that
 * reaches a camera opens one DriverSession and connects through it. Arguments are checked first,
 * and every refusal is thrown as a CliError. A record follows the camera's states through a
 * StateEvents sink held by a NotifyRegistration, then may hand the recording to downloadRange. The
 * download polls the driver's save job and reads the file back with KyfReader. A SIGINT/SIGTERM
 * handler only sets a flag, which the record and download loops poll to stop.
 */
#include "tools/virkctl/CameraCommands.h"

#include "common/kyf/KyfReader.h"
#include "common/link/LinkConstants.h"
#include "common/link/LinkStatus.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/DownloadNotes.h"
#include "tools/virkctl/DriverSession.h"
#include "tools/virkctl/MethodTable.h"
#include "tools/virkctl/Progress.h"
#include "tools/virkctl/RecordText.h"
#include "tools/virkctl/SegmentCommands.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace virkctl {

using kestryl::link::CameraState;
using kestryl::link::LinkDateTime;
using vidhost::IKyDrv;

namespace {

// Written only by onInterrupt and read by interrupted(); nothing in this file resets it, so once
// set, every later loop sees it.
volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int) {
    g_interrupted = 1;
}

// The camera states as int32 values, for comparison with session.state() and with the states
// carried by driver events.
constexpr std::int32_t kReady = static_cast<std::int32_t>(CameraState::Ready);
constexpr std::int32_t kView = static_cast<std::int32_t>(CameraState::View);
constexpr std::int32_t kArm = static_cast<std::int32_t>(CameraState::Arm);
constexpr std::int32_t kRec = static_cast<std::int32_t>(CameraState::Rec);
constexpr std::int32_t kRecd = static_cast<std::int32_t>(CameraState::Recd);

// Save job states of VIRK_GetSaveFileStatus.
constexpr std::int32_t kSaveRunning = 1;
constexpr std::int32_t kSaveDone = 2;
constexpr std::int32_t kSaveCouldNotStart = 3;
constexpr std::int32_t kSaveAborted = 4;
// The last two are not job states but the command argument of VIRK_GetSaveFileStatus: query the
// job, or ask it to abort.
constexpr std::int32_t kSaveStatusQuery = 1;
constexpr std::int32_t kSaveAbort = 2;

// Bounds the wait in returnToReady: a poll every 100 ms, about 150 polls before it gives up.
constexpr auto kReturnToReadyTime = std::chrono::seconds(15);

std::string camText(std::int32_t camId) {
    return "camera " + std::to_string(camId);
}

// Succeeds only when from_chars consumes the whole text: "-3" gives -3. "", "12x", "+5" and
// out-of-range values set ok to false.
std::int32_t parseSignedInt(std::string_view text, bool& ok) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    ok = !text.empty() && error == std::errc() && end == text.data() + text.size();
    return value;
}

// Collects the driver's state events for one camera. post() runs on the driver's watcher
// thread; waitForState() on the command's thread.
class StateEvents : public vidhost::INotifySink {
public:
    explicit StateEvents(std::int32_t camId) : camId_(camId) {}

    // wParam carries the camera id in its upper 16 bits and the state in its lower 16. For
    // example, 0x00020003 is state 3 of camera 2. Events of other cameras and other messages are
    // dropped.
    void post(std::uint32_t, std::uintptr_t wParam, std::intptr_t lParam) override {
        if (lParam != vidhost::NOTIFY_STATE || static_cast<std::int32_t>(wParam >> 16) != camId_) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            states_.push_back(static_cast<std::int32_t>(wParam & 0xFFFF));
        }
        // Notified after the lock is released, so the woken waiter does not block on the mutex.
        changed_.notify_all();
    }

    // Hands out states oldest first, so each transition is seen in order. The predicate also
    // returns at once for a state queued before the call. Returns nullopt on timeout.
    std::optional<std::int32_t> waitForState(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, timeout, [&] { return !states_.empty(); })) {
            return std::nullopt;
        }
        const std::int32_t state = states_.front();
        states_.pop_front();
        return state;
    }

private:
    std::int32_t camId_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::int32_t> states_;
};

// Every event the driver posts during a `call`, for printing afterwards.
class EventLog : public vidhost::INotifySink {
public:
    // Keeps every message without filtering; events() returns a copy taken under the lock, so the
    // watcher thread may keep posting.
    void post(std::uint32_t messageId, std::uintptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({{"message", messageId}, {"wParam", wParam}, {"lParam", lParam}});
    }
    nlohmann::ordered_json events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    nlohmann::ordered_json events_ = nlohmann::ordered_json::array();
};

// Registers a sink for the life of a scope and takes it back before the sink is destroyed.
class NotifyRegistration {
public:
    // Enables NOTIFY_STATE messages along with the sink; the destructor withdraws the sink by
    // passing nullptr. Copying is deleted, so the sink is withdrawn exactly once.
    NotifyRegistration(IKyDrv& driver, vidhost::INotifySink& sink) : driver_(driver) {
        driver_.VIRK_SetNotify(&sink, vidhost::kCameraEventMessage);
        driver_.VIRK_MessageEnable(vidhost::NOTIFY_STATE);
    }
    ~NotifyRegistration() { driver_.VIRK_SetNotify(nullptr, 0); }
    NotifyRegistration(const NotifyRegistration&) = delete;
    NotifyRegistration& operator=(const NotifyRegistration&) = delete;

private:
    IKyDrv& driver_;
};

// Any nonzero status fails, unlike requireAccepted, which fails only on a negative one.
void requireOk(std::int32_t status, const std::string& what) {
    if (status != 0) {
        throw CliError(what + ": status " + describeStatus(status));
    }
}

// Set commands answer a negative status on refusal; some answer a count on success (SetAoi
// gives the segment's frame capacity for the new frame size).
void requireAccepted(std::int32_t status, const std::string& what) {
    if (status < 0) {
        throw CliError(what + ": status " + describeStatus(status));
    }
}

// Both arrays must hold four values: the date as year, month, day of week, day; the time as hour,
// minute, second, millisecond.
nlohmann::ordered_json dateTimeJson(const std::uint16_t* wdate, const std::uint16_t* wtime) {
    LinkDateTime time;
    time.year = wdate[0];
    time.month = wdate[1];
    time.dayOfWeek = wdate[2];
    time.day = wdate[3];
    time.hour = wtime[0];
    time.minute = wtime[1];
    time.second = wtime[2];
    time.millisecond = wtime[3];
    return formatDateTime(time);
}

// Checks, in order, that this is not the view segment, that the segment exists and is in use, and
// that it holds a recording. Only then does it ask the driver for the frame range; a nonzero
// status throws.
FrameRange recordedRange(DriverSession& session, std::int32_t camId, std::int32_t segment) {
    if (segment == kestryl::link::kViewSegment) {
        throw CliError("segment 0 is the view segment and holds no recording");
    }
    const auto record = session.readSegment(camId, segment);
    if (!record || record->inUse != 1) {
        throw CliError("segment " + std::to_string(segment) + " does not exist on " + camText(camId));
    }
    if (record->holdsRecording != 1) {
        throw CliError("segment " + std::to_string(segment) + " of " + camText(camId) +
                       " holds no recording yet (see 'virkctl record')");
    }
    FrameRange range;
    std::int32_t status = 0;
    session.driver().VIRK_GetFrameRange(camId, segment, &range.first, &range.last, &status);
    requireOk(status, "the frame range of segment " + std::to_string(segment) + " could not be read");
    return range;
}

// A wanted range must lie inside the recording. With frames -50:49 recorded, "-10:20" is accepted
// and "-60:0" throws. With no range given, the whole recording is used.
FrameRange chooseRange(const FrameRange& recorded, const std::optional<std::string>& wanted,
                       std::int32_t segment) {
    if (!wanted) {
        return recorded;
    }
    const FrameRange range = parseFrameRange(*wanted);
    if (range.first < recorded.first || range.last > recorded.last) {
        throw CliError("range " + *wanted + " is outside the recording of segment " +
                       std::to_string(segment) + " (frames " + std::to_string(recorded.first) + ":" +
                       std::to_string(recorded.last) + ")");
    }
    return range;
}

// Why the driver's last download of a camera could not start or stopped short ("" if it does not say).
std::string saveFailure(IKyDrv& driver, std::int32_t camId) {
    vidhost::SaveJobReport report{};
    // Returns an empty string when saveJobReport returns false, so callers fall back to their own
    // wording.
    return vidhost::saveJobReport(driver, camId, report) ? std::string(report.failure) : std::string();
}

// Says so, once a second, while a download waits for a camera that sends nothing.
class WaitingNotice {
public:
    static constexpr std::int32_t kQuietMs = 2000; // a short pause is not worth a line

    WaitingNotice(IKyDrv& driver, std::int32_t camId, ProgressDisplay& progress)
        : driver_(driver), camId_(camId), progress_(progress) {}

    // A wait under kQuietMs, or no report, resets shownSeconds_, so a later stall is announced
    // again. A note is printed at most once per whole second: waitingMs 2300 prints "2 s", 2900
    // prints nothing, 3100 prints "3 s".
    void check() {
        vidhost::SaveJobReport report{};
        if (!vidhost::saveJobReport(driver_, camId_, report) || report.waitingMs < kQuietMs) {
            shownSeconds_ = -1;
            return;
        }
        const std::int32_t seconds = report.waitingMs / 1000;
        if (seconds == shownSeconds_) {
            return;
        }
        shownSeconds_ = seconds;
        progress_.note("waiting for " + camText(camId_) + ": no data for " + std::to_string(seconds) +
                       " s (gives up after " + std::to_string(report.giveUpMs / 1000) + " s)");
    }

private:
    IKyDrv& driver_;
    std::int32_t camId_;
    ProgressDisplay& progress_;
    std::int32_t shownSeconds_ = -1;
};

// Downloads frames into a KYF file through the driver's save job, showing progress, and checks
// the written file with the KYF reader. Ctrl-C aborts the job; the frames so far stay readable.
nlohmann::ordered_json downloadRange(DriverSession& session, std::int32_t camId, std::int32_t segment,
                                     const FrameRange& range, const std::string& path, bool terminal) {
    namespace fs = std::filesystem;
    // Made absolute, so a bare "out.kyf" checks the current directory. The folder is checked here
    // because a failed start would only give a driver status.
    const fs::path folder = fs::absolute(fs::path(path)).parent_path();
    if (!fs::is_directory(folder)) {
        throw CliError("cannot write " + path + ": the folder " + folder.string() + " does not exist");
    }
    IKyDrv& driver = session.driver();
    // Installed before the job starts, so Ctrl-C reaches the polling loop below as an abort
    // request instead of ending the process in the middle of a write.
    installInterruptHandler();
    std::int32_t status = 0;
    driver.VIRK_SaveToFile(camId, segment, range.first, range.last, path.c_str(), &status);
    if (status != 0) {
        // The driver's own reason is preferred; the generic message names both possible causes
        // along with the status.
        const std::string cause = saveFailure(driver, camId);
        throw CliError("the download could not start: " +
                       (cause.empty() ? "cannot create " + path + ", or " + camText(camId) +
                                            " did not answer (status " + describeStatus(status) + ")"
                                      : cause));
    }
    ProgressDisplay progress(std::cerr, terminal);
    WaitingNotice waiting(driver, camId, progress);
    bool abortedByUser = false;
    std::int32_t done = kSaveRunning;
    std::int32_t percent = 0;
    // Polls every 100 ms until the job leaves kSaveRunning.
    while (done == kSaveRunning) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Once the flag is set, every later poll sends kSaveAbort; abortedByUser stays true from
        // then on.
        const std::int32_t command = interrupted() ? kSaveAbort : kSaveStatusQuery;
        abortedByUser = abortedByUser || command == kSaveAbort;
        // -1 is no job state; if it is still there after the call, the download is reported as
        // failed before its first frame.
        done = -1;
        driver.VIRK_GetSaveFileStatus(camId, command, &done, &percent, &status);
        if (done == -1) {
            progress.finish();
            throw CliError("the download of segment " + std::to_string(segment) +
                           " failed before its first frame " + "(the camera gave no frame size); " + path +
                           " holds no frames");
        }
        // The driver reaches 100 at the end of every save, finished or not: only a complete
        // download shows it.
        if (done == kSaveRunning) {
            progress.update(std::min(percent, 99));
            waiting.check();
        } else if (done == kSaveDone) {
            progress.update(100);
        }
    }
    progress.finish();
    // Read once, after the job has ended, for the could-not-start, failed-open and aborted
    // messages below.
    const std::string cause = saveFailure(driver, camId);
    if (done == kSaveCouldNotStart) {
        throw CliError("the download could not start: " + (cause.empty() ? "cannot create " + path : cause));
    }

    // The file is read back even after an abort, so the error can say how many frames it holds.
    kestryl::kyf::KyfReader reader;
    if (!reader.open(path)) {
        if (!cause.empty()) {
            throw CliError("the download failed: " + cause + "; " + path + " holds no frames");
        }
        throw CliError("the downloaded file " + path + " cannot be read back: " + reader.error());
    }
    // Computed in 64 bits, so the widest int32 range cannot overflow; "-10:20" expects 31 frames.
    const std::int64_t expected = std::int64_t{range.last} - range.first + 1;
    nlohmann::ordered_json result;
    result["file"] = path;
    result["segment"] = segment;
    result["first_frame"] = range.first;
    result["last_frame"] = range.last;
    result["frames_written"] = reader.info().frameCount;
    result["frame_bytes"] = reader.info().frameSize;
    // Both are required: the job reported done, and the file holds every expected frame.
    result["complete"] = done == kSaveDone && reader.info().frameCount == expected;
    const std::string held = path + " holds " + std::to_string(reader.info().frameCount) + " of " +
                             std::to_string(expected) + " frames";
    // A user abort is checked before a driver abort, so Ctrl-C leaves with kExitInterrupted. Every
    // throw here discards the result built above.
    if (abortedByUser) {
        throw CliError("download aborted: " + held, kExitInterrupted);
    }
    if (done == kSaveAborted) {
        throw CliError(cause.empty() ? "download aborted: " + held
                                     : "the download failed: " + cause + "; " + held);
    }
    // Even a job reported done fails the command when the frame count falls short.
    if (reader.info().frameCount != expected) {
        throw CliError("the download ended with " + std::to_string(reader.info().frameCount) + " of " +
                       std::to_string(expected) + " frames in " + path);
    }
    // What `segments reset` relies on to know the recording is safe; the download itself has
    // succeeded either way, so a note that cannot be written is only a warning.
    try {
        noteDownload(path);
    } catch (const CliError& e) {
        std::cerr << "virkctl: warning: the download is complete but was not noted (" << e.what()
                  << "); 'virkctl segments' will not count it as downloaded\n";
    }
    return result;
}

} // namespace

// SIGINT and SIGTERM share the handler. The mask is empty and the flags are zero, since action is
// value-initialised. Installing it again sets the same handler.
void installInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return g_interrupted != 0;
}

FrameRange parseFrameRange(const std::string& text) {
    // "-10:20" finds the colon at 3. For ":5" the colon at 0 is skipped, no other is found, and
    // the text is rejected. An empty text also gives npos.
    const std::size_t colon = text.find(':', 1); // a leading sign is not the separator
    bool firstOk = false;
    bool lastOk = false;
    FrameRange range;
    if (colon != std::string::npos) {
        // For "1:2:3" the last part is "2:3", which fails to parse.
        range.first = parseSignedInt(std::string_view(text).substr(0, colon), firstOk);
        range.last = parseSignedInt(std::string_view(text).substr(colon + 1), lastOk);
    }
    if (!firstOk || !lastOk) {
        throw CliError("invalid frame range '" + text + "': expected FIRST:LAST such as -10:20");
    }
    // Equal ends are allowed: "5:5" is a single frame.
    if (range.first > range.last) {
        throw CliError("invalid frame range '" + text + "': the first frame is after the last");
    }
    return range;
}

// The values are read in the order top, left, bottom, right; "0,0,511,511" spans 0 to 511 both
// ways. A fifth item or an empty item makes ok false. Fewer than four items fail the count check.
Aoi parseAoi(const std::string& text) {
    std::int32_t values[4] = {};
    std::istringstream in(text);
    std::string item;
    int count = 0;
    bool ok = true;
    while (ok && std::getline(in, item, ',')) {
        if (count == 4) {
            ok = false;
            break;
        }
        values[count++] = parseSignedInt(item, ok);
    }
    if (!ok || count != 4) {
        throw CliError("invalid AOI '" + text + "': expected TOP,LEFT,BOTTOM,RIGHT such as 0,0,511,511");
    }
    const Aoi aoi{values[0], values[1], values[2], values[3]};
    if (aoi.top < 0 || aoi.left < 0 || aoi.bottom < 0 || aoi.right < 0) {
        throw CliError("invalid AOI '" + text + "': coordinates cannot be negative");
    }
    // Both comparisons are strict, so "0,0,0,511" (zero height) is rejected.
    if (aoi.top >= aoi.bottom || aoi.left >= aoi.right) {
        throw CliError("invalid AOI '" + text + "': top must be above bottom and left before right");
    }
    return aoi;
}

// Does not call connect. A camera whose connectStatus is nonzero is listed as "not answering" with
// its status, and the listing goes on with the next id.
nlohmann::ordered_json listCameras() {
    DriverSession session;
    nlohmann::ordered_json cameras = nlohmann::ordered_json::array();
    for (const std::int32_t id : session.cameraIds()) {
        nlohmann::ordered_json camera;
        camera["id"] = id;
        const std::int32_t status = session.connectStatus(id);
        if (status != 0) {
            camera["state"] = "not answering";
            camera["status"] = status;
            cameras.push_back(camera);
            continue;
        }
        const auto settings = session.readSettings(id);
        camera["serial"] = printableText(settings.serialNumber);
        camera["model"] = modelName(settings);
        camera["sensor"] = std::to_string(settings.sensorWidth) + "x" + std::to_string(settings.sensorHeight);
        camera["program_version"] = settings.programVersion;
        camera["cpu_fpga_version"] = settings.cpuFpgaVersion;
        camera["memory_fpga_version"] = settings.memoryFpgaVersion;
        camera["image_fpga_revision"] = settings.imageFpgaRevision;
        camera["state"] = stateName(session.state(id));
        cameras.push_back(camera);
    }
    nlohmann::ordered_json result;
    result["cameras"] = cameras;
    return result;
}

nlohmann::ordered_json cameraInfo(std::int32_t camId) {
    DriverSession session;
    session.connect(camId);
    IKyDrv& driver = session.driver();
    nlohmann::ordered_json result;
    result["id"] = camId;
    result["state"] = stateName(session.state(camId));
    result["settings"] = settingsToJson(session.readSettings(camId));

    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (std::int32_t segment = kestryl::link::kViewSegment; segment <= kestryl::link::kMaxRecordingSegment;
         ++segment) {
        const auto record = session.readSegment(camId, segment);
        // The view segment is listed whenever it can be read; other segments only when in use.
        if (record && (record->inUse == 1 || segment == kestryl::link::kViewSegment)) {
            nlohmann::ordered_json json = segmentToJson(*record);
            json["segment"] = segment;
            if (record->holdsRecording == 1) {
                std::int32_t first = 0;
                std::int32_t last = 0;
                std::int32_t status = 0;
                driver.VIRK_GetFrameRange(camId, segment, &first, &last, &status);
                // A range the driver cannot report is left out, and the command does not fail.
                if (status == 0) {
                    json["first_frame"] = first;
                    json["last_frame"] = last;
                }
            }
            segments.push_back(json);
        }
    }
    result["segments"] = segments;

    std::int32_t active = 0;
    driver.VIRK_GetActiveSegment(camId, &active);
    result["active_segment"] = active;

    std::int32_t temperature = 0;
    std::int32_t status = 0;
    driver.VIRK_GetTemp(camId, &temperature, &status);
    // A failed temperature or clock read gives null rather than failing the command.
    result["temperature_c"] =
        status == 0 ? nlohmann::ordered_json(temperature) : nlohmann::ordered_json(nullptr);

    std::uint16_t wdate[4] = {};
    std::uint16_t wtime[4] = {};
    status = 0;
    driver.VIRK_GetClockTime(camId, wdate, wtime, &status);
    result["clock"] = status == 0 ? dateTimeJson(wdate, wtime) : nlohmann::ordered_json(nullptr);
    return result;
}

namespace {

// The settings of a segment through an open session (a camera serves one host at a time, so a
// command never opens a second driver object).
nlohmann::ordered_json readSegmentSettings(DriverSession& session, std::int32_t camId, std::int32_t segment) {
    // Unlike recordedRange, the view segment is accepted here even when not in use. Only the
    // existence check can throw; the values are reported as read, with no status check.
    IKyDrv& driver = session.driver();
    const auto record = session.readSegment(camId, segment);
    if (!record || (segment != kestryl::link::kViewSegment && record->inUse != 1)) {
        throw CliError("segment " + std::to_string(segment) + " does not exist on " + camText(camId));
    }
    nlohmann::ordered_json result;
    result["camera"] = camId;
    result["segment"] = segment;
    result["state"] = stateName(session.state(camId));

    std::int32_t fps = 0;
    driver.VIRK_GetFps(camId, segment, &fps);
    result["fps"] = fps;
    std::int32_t shutter = 0;
    std::int32_t unused = 0;
    driver.VIRK_GetShutter(camId, segment, &shutter, &unused);
    result["shutter_us"] = shutter;
    std::int32_t gain = 0;
    driver.VIRK_GetGain(camId, segment, &gain);
    result["gain"] = gain;
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::int32_t status = 0;
    driver.VIRK_GetAoi(camId, segment, &top, &left, &bottom, &right, &status);
    result["aoi"] = {{"top", top}, {"left", left}, {"bottom", bottom}, {"right", right}};
    // Type 1 is a percentage and 2 a frame count; any other value reads as "none".
    result["trigger_position"] = {{"type", record->triggerPositionType == 1   ? "percent"
                                           : record->triggerPositionType == 2 ? "frames"
                                                                              : "none"},
                                  {"value", record->triggerPositionValue}};
    std::int32_t frameSize = 0;
    driver.VIRK_GetFrameSize(camId, segment, &frameSize);
    result["frame_bytes"] = frameSize;
    result["frame_capacity"] = record->frameCapacity;
    return result;
}

} // namespace

nlohmann::ordered_json getSettings(std::int32_t camId, std::int32_t segment) {
    DriverSession session;
    session.connect(camId);
    return readSegmentSettings(session, camId, segment);
}

// All argument checks, including the AOI syntax, run before connecting. The setters run in a fixed
// order, and the first refusal throws. Values sent before that refusal stay on the camera.
nlohmann::ordered_json setSettings(std::int32_t camId, const SetOptions& options) {
    if (options.triggerPercent && options.triggerFrames) {
        throw CliError("--trigger-percent and --trigger-frames cannot be used together");
    }
    if (options.triggerPercent && (*options.triggerPercent < 0 || *options.triggerPercent > 100)) {
        throw CliError("invalid --trigger-percent " + std::to_string(*options.triggerPercent) +
                       ": expected 0 to 100");
    }
    std::optional<Aoi> aoi;
    if (options.aoi) {
        aoi = parseAoi(*options.aoi); // checked before anything reaches the camera
    }
    DriverSession session;
    session.connect(camId);
    IKyDrv& driver = session.driver();
    const std::int32_t state = session.state(camId);
    // READY, VIEW and RECD are accepted; only ARM and REC refuse.
    if (state == kArm || state == kRec) {
        throw CliError(camText(camId) + " is in state " + stateName(state) +
                       "; settings can be changed only when it is not armed or recording");
    }
    const std::int32_t seg = options.segment;
    const std::string onSegment = " on segment " + std::to_string(seg) + " of " + camText(camId);
    std::int32_t status = 0;
    // The AOI first: the frame rates a camera accepts depend on it.
    if (aoi) {
        driver.VIRK_SetAoi(camId, seg, aoi->top, aoi->left, aoi->bottom, aoi->right, &status);
        requireAccepted(status, "the camera refused AOI " + *options.aoi + onSegment);
    }
    if (options.fps) {
        driver.VIRK_SetFps(camId, seg, *options.fps, &status);
        requireAccepted(status, "the camera refused " + std::to_string(*options.fps) + " frames per second" +
                                    onSegment);
    }
    if (options.shutter) {
        driver.VIRK_SetShutter(camId, seg, *options.shutter, &status);
        requireAccepted(status, "the camera refused shutter " + std::to_string(*options.shutter) + onSegment);
    }
    if (options.gain) {
        driver.VIRK_SetGain(camId, seg, *options.gain, &status);
        requireAccepted(status, "the camera refused gain " + std::to_string(*options.gain) + onSegment);
    }
    if (options.triggerPercent) {
        driver.VIRK_SetTriggerValP(camId, seg, *options.triggerPercent, &status);
        requireAccepted(status, "the camera refused trigger position " +
                                    std::to_string(*options.triggerPercent) + "%" + onSegment);
    }
    if (options.triggerFrames) {
        driver.VIRK_SetTriggerValB(camId, seg, *options.triggerFrames, &status);
        requireAccepted(status, "the camera refused trigger position " +
                                    std::to_string(*options.triggerFrames) + " frames" + onSegment);
    }
    // The values as the camera now holds them (it may round what it was given).
    return readSegmentSettings(session, camId, seg);
}

// Fails before touching the camera on a non-positive --frames, a non-positive or NaN --timeout
// (the negated test catches NaN), or a malformed --range. The parsed range is thrown away and
// parsed again in chooseRange.
nlohmann::ordered_json recordSegment(std::int32_t camId, const RecordOptions& options) {
    if (options.frames && *options.frames <= 0) {
        throw CliError("invalid --frames " + std::to_string(*options.frames) +
                       ": expected a positive frame count");
    }
    if (!(options.timeoutSeconds > 0)) {
        throw CliError("invalid --timeout: expected a positive number of seconds");
    }
    if (options.range) {
        parseFrameRange(*options.range);
    }
    DriverSession session;
    session.connect(camId);
    IKyDrv& driver = session.driver();
    const std::int32_t initialState = session.state(camId);
    if (initialState == kArm || initialState == kRec) {
        throw CliError(camText(camId) + " is already in state " + stateName(initialState) +
                       "; wait for it or return it to READY first");
    }
    std::int32_t status = 0;
    std::int32_t segment = 0;
    bool created = false;
    if (options.segment) {
        segment = *options.segment;
        const auto record = session.readSegment(camId, segment);
        // Segment 0 and negative numbers are rejected along with segments not in use.
        if (segment <= 0 || !record || record->inUse != 1) {
            throw CliError("segment " + std::to_string(segment) + " does not exist on " + camText(camId) +
                           " (recording segments are 1 to 32)");
        }
    } else {
        const std::int32_t frames = options.frames.value_or(100);
        driver.VIRK_CreateSegment(camId, frames, &status);
        // A positive status is the number of the new segment; zero or less means it was not
        // created.
        if (status <= 0) {
            throw CliError(segmentCreationFailure(session, camId, frames, status));
        }
        segment = status;
        created = true;
    }

    // Declared before the registration, so the registration is destroyed first and the driver
    // drops the sink before the sink is destroyed.
    StateEvents events(camId);
    NotifyRegistration registration(driver, events);
    installInterruptHandler();
    driver.VIRK_EnterArmState(camId, segment, &status);
    requireOk(status, camText(camId) + " refused to arm segment " + std::to_string(segment));

    nlohmann::ordered_json states = nlohmann::ordered_json::array();
    std::int32_t current = -1;
    bool triggered = false;
    bool armSeen = false;
    // The timeout may be fractional: 2.5 s gives a deadline 2500 ms from now.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(options.timeoutSeconds));
    auto nextPoll = std::chrono::steady_clock::now();
    // The camera ends an armed capture by triggering it and finishing it, so READY comes a
    // little after the command; it is waited for so that the next command finds it there.
    auto returnToReady = [&]() -> std::string {
        // Its status is ignored; the lambda never throws and returns a sentence to add to the
        // error being thrown.
        std::int32_t ignored = 0;
        driver.VIRK_ReturnToReady(camId, segment, &ignored);
        const auto until = std::chrono::steady_clock::now() + kReturnToReadyTime;
        std::int32_t now = -1;
        while (std::chrono::steady_clock::now() < until) {
            now = session.state(camId);
            if (now == kReady || now == kView) {
                return "the camera was returned to " + stateName(now);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "the camera was asked to return to READY but is still in " + stateName(now);
    };
    // The loop ends only on RECD; every other way out is a throw.
    while (current != kRecd) {
        std::optional<std::int32_t> seen = events.waitForState(std::chrono::milliseconds(100));
        // An event can report a poll the driver made before the arm (the state of an earlier
        // recording); until ARM has been seen, each event is confirmed by asking the camera.
        if (seen && !armSeen) {
            seen = session.state(camId);
        }
        // The events come from the driver's 200 ms poll; a direct look now and then covers an
        // event that arrived before the sink was registered.
        if (!seen && std::chrono::steady_clock::now() >= nextPoll) {
            seen = session.state(camId);
            nextPoll = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
        // Only changes are recorded, so the list reads, for example, ARM, REC, RECD.
        if (seen && *seen != current) {
            current = *seen;
            states.push_back(stateName(current));
            std::cerr << camText(camId) << ": " << stateName(current) << "\n";
            if (current == kArm || current == kRec) {
                armSeen = true;
            } else if (armSeen && (current == kReady || current == kView)) {
                throw CliError(camText(camId) + " left ARM for " + stateName(current) +
                               " without a recording");
            }
        }
        // Sent once, only after ARM is seen; with waitTrigger the camera is left for an external
        // trigger.
        if (current == kArm && !triggered && !options.waitTrigger) {
            driver.VIRK_Trigger(camId, &status);
            requireOk(status, "the software trigger could not be sent to " + camText(camId));
            triggered = true;
        }
        if (interrupted()) {
            throw CliError("recording interrupted; " + returnToReady(), kExitInterrupted);
        }
        if (current != kRecd && std::chrono::steady_clock::now() > deadline) {
            const std::string last = current < 0 ? std::string("unknown") : stateName(current);
            char seconds[32];
            // "%g" prints 2.5 as "2.5" and 30 as "30".
            std::snprintf(seconds, sizeof seconds, "%g", options.timeoutSeconds);
            throw CliError(std::string("timed out after ") + seconds + " s waiting for the recording (" +
                           camText(camId) + " was in state " + last + "); " + returnToReady());
        }
    }

    const FrameRange recorded = recordedRange(session, camId, segment);
    std::uint16_t wdate[4] = {};
    std::uint16_t wtime[4] = {};
    std::int32_t microseconds = 0;
    // Only this status decides whether trigger_time is null.
    driver.VIRK_GetTriggerTimeEx(camId, segment, wdate, wtime, &microseconds, &status);

    nlohmann::ordered_json result;
    result["camera"] = camId;
    result["segment"] = segment;
    result["segment_created"] = created;
    result["states"] = states;
    result["first_frame"] = recorded.first;
    result["last_frame"] = recorded.last;
    // Counted in 64 bits: frames -10:20 give 31.
    result["frames"] = std::int64_t{recorded.last} - recorded.first + 1;
    result["trigger_time"] = status == 0 ? dateTimeJson(wdate, wtime) : nlohmann::ordered_json(nullptr);
    result["trigger_microseconds"] = microseconds;
    if (!options.downloadFile.empty()) {
        // Uses the same session, so the download needs no second connection to the camera.
        const FrameRange range = chooseRange(recorded, options.range, segment);
        result["download"] =
            downloadRange(session, camId, segment, range, options.downloadFile, options.progressOnTerminal);
    }
    return result;
}

// The range syntax is checked before connecting; chooseRange then checks it against the recording.
nlohmann::ordered_json downloadSegment(std::int32_t camId, const DownloadOptions& options) {
    if (options.range) {
        parseFrameRange(*options.range);
    }
    DriverSession session;
    session.connect(camId);
    const FrameRange recorded = recordedRange(session, camId, options.segment);
    const FrameRange range = chooseRange(recorded, options.range, options.segment);
    return downloadRange(session, camId, options.segment, range, options.outFile, options.progressOnTerminal);
}

// failed is set from the call's HRESULT, and the result is returned either way. A result without
// "hresult" makes get throw.
nlohmann::ordered_json callDriver(const CallOptions& options, bool& failed) {
    const MethodSpec* method = findMethod(options.method);
    if (method == nullptr) {
        throw CliError("unknown method '" + options.method + "' (see 'virkctl call --list')");
    }
    DriverSession session;
    // Commands reach a camera only once it is connected; a call is one process, so it connects
    // first unless told not to (to see what an unconnected camera answers).
    if (options.connect && method->takesCamera() && method->name != "VIRK_Connect" &&
        !options.words.empty()) {
        bool ok = false;
        const std::int32_t camId = parseSignedInt(options.words.front(), ok);
        if (ok) {
            for (const std::int32_t id : session.cameraIds()) {
                if (id == camId) {
                    session.connectStatus(camId);
                }
            }
        }
    }
    EventLog events;
    nlohmann::ordered_json result =
        callMethod(session.driver(), *method, options.words, options.outFile, &events);
    // A sink handed to the driver must not outlive its registration.
    session.driver().VIRK_SetNotify(nullptr, 0);
    const nlohmann::ordered_json posted = events.events();
    if (!posted.empty()) {
        result["events"] = posted;
    }
    const vidhost::HRESULT hr = result["hresult"].get<vidhost::HRESULT>();
    // A negative HRESULT is a failure, by the COM convention.
    failed = hr < 0;
    return result;
}

// One entry per method table entry, in table order; parameters are listed by name only, and
// usage() gives the argument text.
nlohmann::ordered_json listMethods() {
    nlohmann::ordered_json methods = nlohmann::ordered_json::array();
    for (const MethodSpec& method : methodTable()) {
        nlohmann::ordered_json params = nlohmann::ordered_json::array();
        for (const ParamSpec& param : method.params) {
            params.push_back(param.name);
        }
        methods.push_back({{"id", method.id},
                           {"name", method.name},
                           {"arguments", method.usage()},
                           {"parameters", params}});
    }
    return {{"methods", methods}};
}

} // namespace virkctl
