// libcam600sim.so: a simulated Optronis client library. It serves the C interface of
// Cam600Api.h for a list of simulated GigE cameras that record into simulated memory and show
// the simulated sensor's scene (brisa/board/sim/sensor/SimScene.h, docs/sim-scene.md), so tests
// and demonstrations can drive the Optronis back-end without hardware.
//
// Cameras: the environment variable CAM600SIM_CAMERAS lists them, separated by ';', each
// "type[:colour|mono][:ip][:serial]" (default "6:colour"). "none" means no camera network
// (CAM_InitGigE fails). CAM600SIM_MEMORY_MB sets each camera's memory (default 256).
//
// Like the brisa sensor, the memory never stores pixels: a recording keeps the scene frame
// number of its first frame and its settings, and every frame is rendered when it is read.
// Frame numbers count sensor frames from the moment the library was loaded at the current rate.
// Rows are delivered bottom row first, as the camera does.
//
// Threading: every entry point takes the library's one lock.

#include "brisa/board/sim/sensor/SimScene.h"
#include "virklink/camera/optronis/Cam600Api.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Marks each entry point with C linkage and default visibility, so the loader finds the unmangled
// CAM_ names even when the rest of the library is built with hidden symbols.
#define CAM600SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;

// Recorder status codes the camera reports.
constexpr int kIdle = 0;
constexpr int kArmed = 8;
constexpr int kRecording = 256;
constexpr int kRecorded = 168;

// Error codes the entry points return; 0 means success everywhere. CAM_GetFrame's 2 for a camera
// that is not live is outside this list.
constexpr int kBadNode = 1;
constexpr int kBadValue = 3;
constexpr int kBusy = 5;
constexpr int kNoRecording = 7;

// One fixed sensor size and its frame rate. Only types 9 and 10 have a list, and its first entry
// becomes the sensor size.
struct SizeEntry {
    int width, height, fps;
};

// The settings of one finished sequence. Frames are rendered from these fields, not from the
// camera's current settings. held false means the slot has nothing to read, and the default gain 4
// is what GainOf gives for sensitivity 1.
struct Recording {
    bool held = false;
    int frames = 0, width = 0, height = 0, fps = 0, shutter = 0, preTrigger = 0, gain = 4;
    uint32_t firstFrame = 0; // scene frame number of memory frame 0
};

// One simulated camera. Its position in CAM600SIM_CAMERAS is its node number, and all of its state
// is guarded by the library lock.
struct SimCamera {
    int type = 6;
    bool colour = true;
    std::string ip, serial;
    // Defaults only; ApplyTypeDefaults replaces them from the type.
    int sensorWidth = 1280, sensorHeight = 1024, maxFps = 100000;
    std::vector<SizeEntry> sizeList;
    // Replaced by Configure from CAM600SIM_MEMORY_MB. It bounds both CAM_FG_GetMaxFrames and the
    // frames CAM_FG_Setup accepts.
    int64_t memoryBytes = 256LL << 20;

    // Settings.
    int width = 0, height = 0, fps = 500, exposure = 2000, sensitivity = 1;
    // While live is set, CAM_SetSensorSpeed and CAM_SetSensorSize answer kBusy.
    bool synchro = false, live = false, armedLive = false, forceSoftTrigger = false;
    // The frame clock: frame number `frameBase` began at `rateSince` (microseconds).
    uint64_t rateSince = 0;
    uint32_t frameBase = 0;

    // Recorder.
    int multiMode = 0;
    // One slot per sequence: a single slot in mode 0, up to 64 in mode 1. current selects the slot
    // that recording, reading and CAM_FG_GetParam use.
    std::vector<Recording> sequences{1};
    int current = 0;
    // Set by CAM_FG_Setup. setupFrames stays 0 until a Setup succeeds, so CAM_FG_RecordStart
    // refuses with kBadValue before that.
    int setupFrames = 0, setupPreTrigger = 0;
    // Moves kIdle → kArmed on CAM_FG_RecordStart, → kRecording on CAM_FG_SoftTrigger, → kRecorded
    // in UpdateRecorder, and back to kIdle on CAM_FG_RecordStop or CAM_FG_AbortRecord.
    int recorder = kIdle;
    // The recording in progress, snapshotted at arming. It is copied into sequences[current] only
    // when UpdateRecorder sees it complete.
    Recording pending;
    // Scene frame number at the soft trigger; UpdateRecorder counts the post-trigger frames from
    // it.
    uint32_t triggerFrame = 0;
    // Scene frame number at arming; it limits how many pre-trigger frames a trigger can claim.
    uint32_t armFrame = 0;
    bool triggered = false;
};

// Taken by every entry point, either directly or through NODE_OR_FAIL. The helpers above the entry
// points assume it is held.
std::mutex lock;
// Initialised when the library is loaded; NowMicros measures from it.
Clock::time_point epoch = Clock::now();
bool networkUp = true;
std::vector<SimCamera> cameras;
// Makes Configure read the environment only once per process.
bool configured = false;

uint64_t NowMicros() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

// Counts sensor frames since the last rate change. For example, at 500 fps, 10 000 µs after
// rateSince gives frameBase + 10000·500/1 000 000 = frameBase + 5. Times before rateSince count as
// zero elapsed.
uint32_t FrameAt(const SimCamera& c, uint64_t micros) {
    const uint64_t elapsed = micros > c.rateSince ? micros - c.rateSince : 0;
    return c.frameBase + uint32_t(elapsed * uint64_t(c.fps) / 1'000'000ULL);
}

// Unknown types fall to the default case, 1280 × 1024 at 2000 fps. Type 3 shares type 6's sensor
// but is capped at 2000 fps.
void ApplyTypeDefaults(SimCamera& c) {
    switch (c.type) {
    case 5:
        c.sensorWidth = 800, c.sensorHeight = 600, c.maxFps = 2000;
        break;
    case 6:
    case 3:
        c.sensorWidth = 1280, c.sensorHeight = 1024, c.maxFps = c.type == 6 ? 100000 : 2000;
        break;
    case 7:
        c.sensorWidth = 2304, c.sensorHeight = 1720, c.maxFps = 100000;
        break;
    case 8:
        c.sensorWidth = 1696, c.sensorHeight = 1710, c.maxFps = 100000;
        break;
    case 9:
        c.sizeList = {{1280, 1024, 1000}, {1280, 768, 1500}, {800, 600, 2000},  {600, 400, 4000},
                      {400, 300, 6000},   {384, 256, 8000},  {320, 200, 10000}, {160, 100, 20000}};
        c.maxFps = 20000;
        break;
    case 10:
        c.sizeList = {{1024, 1024, 300}, {1024, 768, 500}, {800, 600, 1000}, {600, 400, 2000},
                      {400, 256, 3000},  {320, 200, 5000}, {160, 100, 10000}};
        c.maxFps = 10000;
        break;
    default:
        c.sensorWidth = 1280, c.sensorHeight = 1024, c.maxFps = 2000;
        break;
    }
    // For list-based types, the largest listed size (the first entry) becomes the full sensor.
    if (!c.sizeList.empty())
        c.sensorWidth = c.sizeList[0].width, c.sensorHeight = c.sizeList[0].height;
}

// Returns settings and recorder to power-on values. Type, IP, serial, memory and size list are
// kept.
void ResetCamera(SimCamera& c) {
    c.width = c.sensorWidth;
    c.height = c.sensorHeight;
    c.rateSince = NowMicros();
    c.frameBase = FrameAt(c, c.rateSince);
    c.fps = 500;
    c.exposure = 2000;
    c.sensitivity = 1;
    c.synchro = c.live = c.armedLive = c.forceSoftTrigger = false;
    c.multiMode = 0;
    c.sequences.assign(1, Recording{});
    c.current = 0;
    c.setupFrames = c.setupPreTrigger = 0;
    c.recorder = kIdle;
    c.triggered = false;
}

void Configure() {
    if (configured)
        return;
    configured = true;
    const char* list = std::getenv("CAM600SIM_CAMERAS");
    std::string text = list != nullptr ? list : "6:colour";
    // Only a list that is exactly "none" takes the network down; "none" inside a longer list is
    // parsed as a camera entry.
    if (text == "none") {
        networkUp = false;
        return;
    }
    int64_t memoryMb = 256;
    // A missing value, zero, negative or non-numeric value keeps 256 MB.
    if (const char* memory = std::getenv("CAM600SIM_MEMORY_MB"); memory != nullptr && std::atoll(memory) > 0)
        memoryMb = std::atoll(memory);
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        // Skips empty pieces, as in a trailing ';'.
        if (entry.empty())
            continue;
        std::vector<std::string> fields;
        std::stringstream parts(entry);
        std::string field;
        while (std::getline(parts, field, ':'))
            fields.push_back(field);
        SimCamera c;
        const int node = int(cameras.size());
        // A non-numeric type parses as 0 and gets the default-case sensor.
        c.type = std::atoi(fields[0].c_str());
        // Only the exact word "mono" makes a monochrome camera; any other second field means
        // colour.
        c.colour = fields.size() < 2 || fields[1] != "mono";
        c.ip = fields.size() > 2 ? fields[2] : "192.168.10." + std::to_string(20 + node);
        c.serial =
            fields.size() > 3 ? fields[3] : "OC" + std::to_string(c.type) + "-" + std::to_string(1001 + node);
        c.memoryBytes = memoryMb << 20;
        ApplyTypeDefaults(c);
        ResetCamera(c);
        cameras.push_back(std::move(c));
    }
}

// Returns null both for a node outside the list and when the network is down. NODE_OR_FAIL turns
// that null into kBadNode.
SimCamera* Camera(int node) {
    Configure();
    if (!networkUp || node < 0 || size_t(node) >= cameras.size())
        return nullptr;
    return &cameras[size_t(node)];
}

// Truncates to CAM600_TEXT_BYTES − 1 bytes and always writes the terminator. A null buffer is
// silently ignored.
void CopyText(char* out, const std::string& text) {
    if (out == nullptr)
        return;
    const size_t n = std::min(text.size(), size_t(CAM600_TEXT_BYTES - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Advances the recorder to what the clock says.
void UpdateRecorder(SimCamera& c) {
    if (c.recorder != kRecording)
        return;
    // Example: 100 frames with 20 before the trigger leaves 80 after it. A trigger at frame 1000
    // completes the recording once the clock reaches frame 1080.
    const uint32_t postFrames = uint32_t(c.pending.frames - c.pending.preTrigger);
    if (FrameAt(c, NowMicros()) >= c.triggerFrame + postFrames) {
        c.pending.held = true;
        // Safe to use current here, because CAM_FG_SetCurrentSequence refuses to change it while
        // the recorder is not idle.
        c.sequences[size_t(c.current)] = c.pending;
        c.recorder = kRecorded;
    }
}

// Centres the window on the sensor with even offsets. For a 1280-wide sensor and width 641: (1280
// − 641)/2 = 319, rounded down to 318, so right = 958. exposurePermille is shutter·fps/1000,
// capped at 1000; 500 µs at 500 fps gives 250.
brisa::sim::SceneFrame SceneOf(const SimCamera& c, uint32_t frame, int width, int height, int fps,
                               int shutter, int gain) {
    brisa::sim::SceneFrame f;
    f.frameNumber = frame;
    f.timeMicros = fps > 0 ? uint64_t(frame) * 1'000'000ULL / uint64_t(fps) : 0;
    f.sensorWidth = c.sensorWidth;
    f.sensorHeight = c.sensorHeight;
    f.left = ((c.sensorWidth - width) / 2) & ~1;
    f.top = ((c.sensorHeight - height) / 2) & ~1;
    f.right = f.left + width - 1;
    f.bottom = f.top + height - 1;
    f.gain = gain;
    f.exposurePermille = int(std::min<int64_t>(1000, int64_t(shutter) * fps / 1000));
    f.colour = c.colour;
    return f;
}

// Maps sensitivity 1 → gain 4, 2 → 5, and 4 → 7.
int GainOf(int sensitivity) {
    return sensitivity >= 4 ? 7 : sensitivity == 2 ? 5 : 4;
}

// The raw frame, bottom row first, into `out` (width x height bytes).
void RenderRaw(const brisa::sim::SceneFrame& f, unsigned char* out) {
    const size_t w = size_t(f.width()), h = size_t(f.height());
    std::vector<uint8_t> rows(w * h);
    brisa::sim::renderScenePixels(f, 0, rows.size(), rows.data());
    for (size_t r = 0; r < h; ++r)
        std::memcpy(out + r * w, rows.data() + (h - 1 - r) * w, w);
}

// The processed live frame: blue, green, red per pixel from the 2 x 2 mosaic cell the pixel
// lies in (red at the cell's even-even corner), bottom row first.
void RenderProcessed(const brisa::sim::SceneFrame& f, unsigned char* out) {
    const int w = f.width(), h = f.height();
    std::vector<uint8_t> raw(size_t(w) * size_t(h));
    brisa::sim::renderScenePixels(f, 0, raw.size(), raw.data());
    const auto at = [&](int x, int y) {
        return raw[size_t(std::min(y, h - 1)) * size_t(w) + size_t(std::min(x, w - 1))];
    };
    for (int y = 0; y < h; ++y) {
        unsigned char* line = out + size_t(h - 1 - y) * size_t(w) * 3;
        for (int x = 0; x < w; ++x) {
            const int cx = x & ~1, cy = y & ~1;
            line[3 * x] = at(cx + 1, cy + 1);
            line[3 * x + 1] = uint8_t((at(cx + 1, cy) + at(cx, cy + 1)) / 2);
            line[3 * x + 2] = at(cx, cy);
        }
    }
}

} // namespace

// Declares guard and c in the caller's scope, so it must be the first statement and can appear
// only once per entry point.
#define NODE_OR_FAIL(node)                                                                                   \
    std::lock_guard guard(lock);                                                                             \
    SimCamera* c = Camera(node);                                                                             \
    if (c == nullptr)                                                                                        \
        return kBadNode;

// Returns 1 when CAM600SIM_CAMERAS is "none".
CAM600SIM_EXPORT int CAM_InitGigE(void) {
    std::lock_guard guard(lock);
    Configure();
    return networkUp ? 0 : 1;
}

CAM600SIM_EXPORT int CAM_GetNumCameras(void) {
    std::lock_guard guard(lock);
    Configure();
    return networkUp ? int(cameras.size()) : 0;
}

// No scan takes place; it returns the configured camera count.
CAM600SIM_EXPORT int CAM_AutoScanGigE(void) {
    return CAM_GetNumCameras();
}

// Only mode 1 is accepted.
CAM600SIM_EXPORT int CAM_Initialize(int mode, int node) {
    NODE_OR_FAIL(node);
    return mode == 1 ? 0 : kBadValue;
}

CAM600SIM_EXPORT int CAM_Reset(int node) {
    NODE_OR_FAIL(node);
    ResetCamera(*c);
    return 0;
}

// The mode argument is ignored.
CAM600SIM_EXPORT int CAM_EnableFPNAutoCalibration(int, int node) {
    NODE_OR_FAIL(node);
    return 0;
}

CAM600SIM_EXPORT int CAM_GetCameraType(int node) {
    NODE_OR_FAIL(node);
    return c->type;
}

CAM600SIM_EXPORT int CAM_GetSensorColor(int node) {
    NODE_OR_FAIL(node);
    return c->colour ? 1 : 0;
}

CAM600SIM_EXPORT int CAM_GetCameraIP(char* text, int node) {
    NODE_OR_FAIL(node);
    CopyText(text, c->ip);
    return 0;
}

// Stores the address in the form inet_ntop writes it. Text that is not a valid IPv4 address leaves
// the stored address unchanged.
CAM600SIM_EXPORT int CAM_SetCameraIP(const char* text, int node) {
    NODE_OR_FAIL(node);
    in_addr address{};
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1)
        return kBadValue;
    char canonical[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, canonical, sizeof canonical);
    c->ip = canonical;
    return 0;
}

CAM600SIM_EXPORT int CAM_GetSerialNumber(char* text, int node) {
    NODE_OR_FAIL(node);
    CopyText(text, c->serial);
    return 0;
}

// Returns 0 for types without a size list.
CAM600SIM_EXPORT int CAM_Ext_GetSensorSizeListNumber(int node) {
    NODE_OR_FAIL(node);
    return int(c->sizeList.size());
}

CAM600SIM_EXPORT int CAM_Ext_GetSensorSizeListEntry(int* width, int* height, int* fps, int index, int node) {
    NODE_OR_FAIL(node);
    if (index < 0 || size_t(index) >= c->sizeList.size() || !width || !height || !fps)
        return kBadValue;
    *width = c->sizeList[size_t(index)].width;
    *height = c->sizeList[size_t(index)].height;
    *fps = c->sizeList[size_t(index)].fps;
    return 0;
}

CAM600SIM_EXPORT int CAM_GetSensorSpeed(int node) {
    NODE_OR_FAIL(node);
    return c->fps;
}

// Rebases the frame clock so frame numbers run on without a jump. For example, two seconds at 500
// fps since the last rebase adds 1000 to frameBase, and the new rate counts from there. The
// exposure is then capped at one frame period, e.g. 1000 µs at 1000 fps.
CAM600SIM_EXPORT int CAM_SetSensorSpeed(int fps, int node) {
    NODE_OR_FAIL(node);
    if (c->live)
        return kBusy;
    if (fps < 1 || fps > c->maxFps)
        return kBadValue;
    const uint64_t now = NowMicros();
    c->frameBase = FrameAt(*c, now);
    c->rateSince = now;
    c->fps = fps;
    c->exposure = std::min(c->exposure, 1'000'000 / fps);
    return 0;
}

CAM600SIM_EXPORT int CAM_GetSensorExposure(int node) {
    NODE_OR_FAIL(node);
    return c->exposure;
}

// Capped at one frame period: 5000 µs at 500 fps is stored as 2000 µs.
CAM600SIM_EXPORT int CAM_SetSensorExposure(int microseconds, int node) {
    NODE_OR_FAIL(node);
    if (microseconds < 1)
        return kBadValue;
    c->exposure = std::min(microseconds, 1'000'000 / c->fps);
    return 0;
}

CAM600SIM_EXPORT int CAM_GetSensorSensitivity(int node) {
    NODE_OR_FAIL(node);
    return c->sensitivity;
}

CAM600SIM_EXPORT int CAM_SetSensorSensitivity(int value, int node) {
    NODE_OR_FAIL(node);
    if (value != 1 && value != 2 && value != 4)
        return kBadValue;
    c->sensitivity = value;
    return 0;
}

// The third argument is ignored; the reported size is always the current window.
CAM600SIM_EXPORT int CAM_GetSensorSize(int* width, int* height, int, int node) {
    NODE_OR_FAIL(node);
    if (!width || !height)
        return kBadValue;
    *width = c->width;
    *height = c->height;
    return 0;
}

// Accepts any size up to the full sensor. A smaller window raises the frame capacity that
// CAM_FG_GetMaxFrames and CAM_FG_Setup compute.
CAM600SIM_EXPORT int CAM_SetSensorSize(int width, int height, int node) {
    NODE_OR_FAIL(node);
    if (c->live)
        return kBusy;
    if (width < 1 || height < 1 || width > c->sensorWidth || height > c->sensorHeight)
        return kBadValue;
    c->width = width;
    c->height = height;
    return 0;
}

CAM600SIM_EXPORT int CAM_SetSensorSynchro(int on, int node) {
    NODE_OR_FAIL(node);
    c->synchro = on != 0;
    return 0;
}

CAM600SIM_EXPORT int CAM_ResetWhiteBalance(int node) {
    NODE_OR_FAIL(node);
    return 0;
}

CAM600SIM_EXPORT int CAM_SetWhiteBalanceL(int, int, int, int node) {
    NODE_OR_FAIL(node);
    return 0;
}

// Only armed == 1 sets armedLive.
CAM600SIM_EXPORT int CAM_LiveStart(int armed, int node) {
    NODE_OR_FAIL(node);
    c->live = true;
    c->armedLive = armed == 1;
    return 0;
}

CAM600SIM_EXPORT int CAM_LiveStop(int node) {
    NODE_OR_FAIL(node);
    c->live = c->armedLive = false;
    return 0;
}

// Renders the scene frame the clock is on now. The three-byte processed form is used only for
// colour sensors when raw is 0; monochrome cameras always deliver raw bytes.
CAM600SIM_EXPORT int CAM_GetFrame(unsigned char* pixels, int raw, int node) {
    NODE_OR_FAIL(node);
    if (pixels == nullptr)
        return kBadValue;
    if (!c->live)
        return 2;
    const auto f = SceneOf(*c, FrameAt(*c, NowMicros()), c->width, c->height, c->fps, c->exposure,
                           GainOf(c->sensitivity));
    if (raw == 0 && c->colour)
        RenderProcessed(f, pixels);
    else
        RenderRaw(f, pixels);
    return 0;
}

CAM600SIM_EXPORT int CAM_FG_GetAcquisitionMode(int* mode, int* sequences, int node) {
    NODE_OR_FAIL(node);
    if (!mode || !sequences)
        return kBadValue;
    *mode = c->multiMode;
    *sequences = int(c->sequences.size());
    return 0;
}

// Mode 0 requires exactly one sequence; mode 1 allows 1..64. Any change discards every held
// recording.
CAM600SIM_EXPORT int CAM_FG_SetAcquisitionMode(int mode, int sequences, int node) {
    NODE_OR_FAIL(node);
    if ((mode != 0 && mode != 1) || sequences < 1 || sequences > 64 || (mode == 0 && sequences != 1))
        return kBadValue;
    if (c->recorder != kIdle)
        return kBusy;
    c->multiMode = mode;
    c->sequences.assign(size_t(sequences), Recording{});
    c->current = 0;
    return 0;
}

CAM600SIM_EXPORT int CAM_FG_SetCurrentSequence(int index, int node) {
    NODE_OR_FAIL(node);
    if (index < 0 || size_t(index) >= c->sequences.size())
        return kBadValue;
    if (c->recorder != kIdle)
        return kBusy;
    c->current = index;
    return 0;
}

// A negative index means the current sequence. Calling this also advances the recorder first, so a
// recording that just finished reads as held.
CAM600SIM_EXPORT int CAM_FG_IsSequenceThere(int index, int node) {
    NODE_OR_FAIL(node);
    UpdateRecorder(*c);
    const int i = index < 0 ? c->current : index;
    if (size_t(i) >= c->sequences.size())
        return kBadValue;
    return c->sequences[size_t(i)].held ? 0 : kNoRecording;
}

// Memory divided by frame bytes: 256 MB at 1280 × 1024 gives 268435456/1310720 = 204. Unlike
// CAM_FG_Setup, this is not divided among the sequences.
CAM600SIM_EXPORT int CAM_FG_GetMaxFrames(int node) {
    NODE_OR_FAIL(node);
    return int(std::min<int64_t>(c->memoryBytes / (int64_t(c->width) * c->height), 1 << 30));
}

// Reports the held recording of the current slot if there is one. Otherwise it reports the live
// settings together with the last Setup values. Null pointers are skipped, and the six spare
// outputs are set to 0.
CAM600SIM_EXPORT int CAM_FG_GetParam(int* frames, int* width, int* height, int* fps, int* shutter,
                                     int* preTrigger, int* spare1, int* spare2, int* spare3, int* spare4,
                                     int* spare5, int* spare6, int node) {
    NODE_OR_FAIL(node);
    UpdateRecorder(*c);
    const Recording& r = c->sequences[size_t(c->current)];
    const bool held = r.held;
    const auto put = [](int* out, int value) {
        if (out != nullptr)
            *out = value;
    };
    put(frames, held ? r.frames : c->setupFrames);
    put(width, held ? r.width : c->width);
    put(height, held ? r.height : c->height);
    put(fps, held ? r.fps : c->fps);
    put(shutter, held ? r.shutter : c->exposure);
    put(preTrigger, held ? r.preTrigger : c->setupPreTrigger);
    for (int* spare : {spare1, spare2, spare3, spare4, spare5, spare6})
        put(spare, 0);
    return 0;
}

CAM600SIM_EXPORT int CAM_FG_Setup(int frames, int mode, int preTrigger, int node) {
    NODE_OR_FAIL(node);
    // Each sequence gets an equal share: 204 frames across 4 sequences leaves 51 per sequence.
    const int64_t room = c->memoryBytes / (int64_t(c->width) * c->height) / int64_t(c->sequences.size());
    // mode must be 2, frames must be at least 2, and preTrigger must be below frames, which
    // guarantees at least one frame after the trigger.
    if (mode != 2 || frames < 2 || frames > room || preTrigger < 0 || preTrigger >= frames)
        return kBadValue;
    c->setupFrames = frames;
    c->setupPreTrigger = preTrigger;
    return 0;
}

CAM600SIM_EXPORT int CAM_FG_EnableForceSoftTrigger(int on, int node) {
    NODE_OR_FAIL(node);
    c->forceSoftTrigger = on != 0;
    return 0;
}

// Snapshots the current settings into pending, so later setting changes do not alter this
// recording. Re-arming from kRecorded is allowed.
CAM600SIM_EXPORT int CAM_FG_RecordStart(int node) {
    NODE_OR_FAIL(node);
    if (c->setupFrames < 2)
        return kBadValue;
    if (c->recorder == kArmed || c->recorder == kRecording)
        return kBusy;
    c->pending = Recording{};
    c->pending.frames = c->setupFrames;
    c->pending.preTrigger = c->setupPreTrigger;
    c->pending.width = c->width;
    c->pending.height = c->height;
    c->pending.fps = c->fps;
    c->pending.shutter = c->exposure;
    c->pending.gain = GainOf(c->sensitivity);
    c->sequences[size_t(c->current)] = Recording{}; // a new recording replaces the held one
    c->triggered = false;
    c->armFrame = FrameAt(*c, NowMicros());
    c->recorder = kArmed;
    return 0;
}

// A build without this entry point stands for a damaged or foreign library in the tests.
#ifndef CAM600SIM_WITHOUT_SOFT_TRIGGER
CAM600SIM_EXPORT int CAM_FG_SoftTrigger(int node) {
    NODE_OR_FAIL(node);
    if (c->recorder != kArmed)
        return c->recorder == kRecording ? 0 : kBusy;
    c->triggerFrame = FrameAt(*c, NowMicros());
    c->triggered = true;
    // A trigger soon after arming finds fewer frames before it than asked for: the recording
    // holds only those (the memory starts at the arming frame).
    const int before =
        int(std::min<uint32_t>(c->triggerFrame - c->armFrame, uint32_t(c->pending.preTrigger)));
    // Example: 100 frames with 20 before the trigger, armed at frame 1000 and triggered at 1005.
    // Then before = 5, frames becomes 85, preTrigger 5 and firstFrame 1000; the 80 post-trigger
    // frames are unchanged.
    c->pending.frames -= c->pending.preTrigger - before;
    c->pending.preTrigger = before;
    c->pending.firstFrame = c->triggerFrame - uint32_t(before);
    c->recorder = kRecording;
    UpdateRecorder(*c);
    return 0;
}

#endif

// Advances the recorder first, so polling this alone moves kRecording to kRecorded.
CAM600SIM_EXPORT int CAM_FG_GetStatus(int node) {
    NODE_OR_FAIL(node);
    UpdateRecorder(*c);
    return c->recorder;
}

// Refused only while frames are still coming in. Stopping from kArmed finds the slot already
// emptied by RecordStart; stopping from kRecorded keeps the recording.
CAM600SIM_EXPORT int CAM_FG_RecordStop(int node) {
    NODE_OR_FAIL(node);
    UpdateRecorder(*c);
    if (c->recorder == kRecording)
        return kBusy;
    c->recorder = kIdle;
    return 0;
}

CAM600SIM_EXPORT int CAM_FG_AbortRecord(int node) {
    NODE_OR_FAIL(node);
    UpdateRecorder(*c);
    // A recording that completed stays; one still waiting or running is dropped.
    if (c->recorder == kArmed || c->recorder == kRecording)
        c->sequences[size_t(c->current)] = Recording{};
    c->recorder = kIdle;
    return 0;
}

// Index 0 is the first frame in memory, and the trigger frame is at index preTrigger. Frames are
// rendered with the recording's own settings, not the current ones. The three trailing int
// arguments are ignored.
CAM600SIM_EXPORT int CAM_FG_GetFrame(unsigned char* pixels, int index, int, int, int, int node) {
    NODE_OR_FAIL(node);
    UpdateRecorder(*c);
    const Recording& r = c->sequences[size_t(c->current)];
    if (!r.held)
        return kNoRecording;
    if (pixels == nullptr || index < 0 || index >= r.frames)
        return kBadValue;
    RenderRaw(SceneOf(*c, r.firstFrame + uint32_t(index), r.width, r.height, r.fps, r.shutter, r.gain),
              pixels);
    return 0;
}

// Only checks that the current slot holds a recording.
CAM600SIM_EXPORT int CAM_PlayStart(int node) {
    NODE_OR_FAIL(node);
    return c->sequences[size_t(c->current)].held ? 0 : kNoRecording;
}

CAM600SIM_EXPORT int CAM_PlayStop(int node) {
    NODE_OR_FAIL(node);
    return 0;
}
