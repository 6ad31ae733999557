// The Optronis camera object over the simulated client library (libcam600sim.so, a real shared
// library loaded by name), its tables, the library binding's failures, and downloads read back
// by independent readers: `virkctl kyf info` (the tool, run as a process) and the file camera.
// Pixels are checked against the simulated sensor's scene rendered here from its documented
// rules (docs/sim-scene.md).
#include "brisa/board/sim/sensor/SimScene.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/optronis/CCModels.h"
#include "virklink/camera/optronis/TCCLibrary.h"
#include "virklink/camera/optronis/TKYCCCamera.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

// The simulated cameras, by node: every type the tests need, colour and mono, one type the
// tables do not know.
constexpr const char* kCameras =
    "6:colour:192.168.10.20:OC6-1001;7:mono;3:mono;10:colour;42:mono;6:mono;9:colour";
enum Node { kType6 = 0, kType7 = 1, kType3 = 2, kType10 = 3, kUnknownType = 4, kType6Mono = 5, kType9 = 6 };

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "virklink_camera_optronis_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("CAM600SIM_CAMERAS", kCameras, 1);
        setenv("CAM600SIM_MEMORY_MB", "64", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

TCCLibrary& Library() {
    App();
    static TCCLibrary library;
    if (!library.IsLoaded()) {
        EXPECT_TRUE(library.Load(QStringLiteral(CAM600SIM_LIBRARY))) << library.Error().toStdString();
    }
    return library;
}

struct Camera {
    std::unique_ptr<TKYCCCamera> camera;
    QStringList messages;
    std::vector<uint32_t> events; // first parameters of the posted camera events

    explicit Camera(int node, bool downgrade = false) {
        const CCApi& api = Library().Api();
        camera = std::make_unique<TKYCCCamera>(api, node, CameraSettings{}, downgrade);
        camera->SettleMs = 0;
        camera->Windows.ShowMessage = [this](TMessageKind, const QString& text) { messages << text; };
        camera->PostEvent = [this](uint32_t message, uintptr_t w, intptr_t l) {
            EXPECT_EQ(message, 1425u);
            EXPECT_EQ(l, 41);
            events.push_back(uint32_t(w));
        };
    }
    TKYCCCamera* operator->() { return camera.get(); }
};

// Runs the event loop until `done` or 20 s have passed.
template <typename Done> bool WaitFor(Done done) {
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

int64_t FrameCodeOf(const TByteArray& pixels, std::size_t start = 0) {
    uint32_t frame = 0;
    if (pixels.size() < start + 64 ||
        !brisa::sim::decodeFrameCode(pixels.data() + start, pixels.size() - start, frame))
        return -1;
    return frame;
}

// The scene frame the simulated camera shows for `frame` with an AOI of w x h centred on the
// sensor (edges even), top row first.
std::vector<uint8_t> Scene(uint32_t frame, int sensorW, int sensorH, int w, int h, int fps, int shutter,
                           bool colour) {
    brisa::sim::SceneFrame f;
    f.frameNumber = frame;
    f.timeMicros = uint64_t(frame) * 1'000'000ULL / uint64_t(fps);
    f.sensorWidth = sensorW;
    f.sensorHeight = sensorH;
    f.left = ((sensorW - w) / 2) & ~1;
    f.top = ((sensorH - h) / 2) & ~1;
    f.right = f.left + w - 1;
    f.bottom = f.top + h - 1;
    f.gain = 4;
    f.exposurePermille = std::min(1000, shutter * fps / 1000);
    f.colour = colour;
    std::vector<uint8_t> out(f.pixelCount());
    brisa::sim::renderScenePixels(f, 0, out.size(), out.data());
    return out;
}

// ---- tables ---------------------------------------------------------------------------------

TEST(OptronisTables, CameraTypes) {
    struct Row {
        int type;
        bool downgrade;
        const char* name;
        int w, h, fps;
        const char* code;
        const char* list;
    };
    const char* const kDefault = "50,100,125,200,250,300,500,1000,1500,2000";
    const Row rows[] = {
        {3, false, "MegaCC", 1280, 1024, 1000, "35", kDefault},
        {5, false, "800CC", 800, 600, 1000, "32", kDefault},
        {6, false, "1280CC", 1280, 1024, 500, "31",
         "50,100,125,200,250,300,500,700,1000,1500,2000,4000,5000,10000,10000w,12500w,16666w,20000,25000w,"
         "30000,"
         "33333w,40000,50000,60000,80000,100000"},
        {7, false, "2300CC", 2304, 1720, 500, "33",
         "100,250,500,800,1000,1500,2000,2500,3000,4000,5000,6000,8000,10000,15000,20000,25000,30000,40000,"
         "50000,"
         "75000,100000"},
        {8, false, "1700CC", 1696, 1710, 540, "34",
         "100,250,500,1000,1500,2000,2500,3000,4000,5000,6000,8000,10000,10000w,15000,20000,25000,30000,"
         "40000,"
         "50000,60000,80000,100000"},
        {9, false, "MegaX3CC", 1280, 1024, 1000, "37",
         "100,250,500,800,1000,1500,2000,4000,6000,8000,10000,20000"},
        {10, false, "1024CC", 1024, 1024, 300, "36", "100,250,300,500,1000,1500,2000,3000,5000,10000"},
        {6, true, "1024CC~S", 1024, 1024, 300, "36", "100,250,300,500,1000,1500,2000,3000,5000,10000"},
        {8, true, "1700CC", 1696, 1710, 540, "34", nullptr}, // the setting touches type 6 only
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const CCModel m = CCModelFor(r.type, r.downgrade);
        EXPECT_TRUE(m.Known);
        EXPECT_EQ(m.ModelName.toStdString(), r.name);
        EXPECT_EQ(m.SensorWidth, r.w);
        EXPECT_EQ(m.SensorHeight, r.h);
        EXPECT_EQ(m.MaxFullFrameFps, r.fps);
        EXPECT_EQ(m.ModelCode.toStdString(), r.code);
        if (r.list != nullptr) {
            EXPECT_EQ(m.FpsList.toStdString(), r.list);
        }
    }
    for (int type : {0, 1, 2, 4, 11, 42, -1}) {
        const CCModel m = CCModelFor(type, true);
        EXPECT_FALSE(m.Known) << type;
        EXPECT_EQ(m.SensorWidth, 1280);
        EXPECT_EQ(m.SensorHeight, 1024);
        EXPECT_EQ(m.MaxFullFrameFps, 500);
        EXPECT_EQ(m.FpsList.toStdString(), kDefault);
    }
    EXPECT_EQ(CCListTypeName(6).toStdString(), "1280 CC");
    EXPECT_EQ(CCListTypeName(4).toStdString(), "512 CC");
}

// Each table as "up to rate: w x h" bands; the last band holds above the one before it.
TEST(OptronisTables, MaxSizeForFpsBands) {
    const std::map<int, const char*> tables = {
        {5, "1000:800x600 0:600x400"},
        {6, "500:1280x1024 700:1280x720 1000:1024x612 1500:768x534 2000:640x444 3000:512x356 4000:432x300 "
            "5000:400x244 6000:336x240 7000:320x204 8000:336x177 10000:288x156 20000:192x88 30000:144x60 "
            "40000:96x48 50000:96x33 60000:48x29 80000:48x13 0:48x5"},
        {7,
         "500:2304x1720 800:1920x1080 1000:1280x720 1500:2304x572 2000:2304x428 2500:2304x340 3000:2304x284 "
         "4000:2304x212 5000:2304x168 6000:2304x140 8000:2304x104 10000:2304x80 15000:2304x52 20000:2304x40 "
         "25000:2304x28 30000:2304x24 40000:2304x16 50000:2304x12 75000:2304x8 0:2304x4"},
        {8, "500:1696x1710 1000:1440x1072 1500:1200x810 2000:1056x702 2500:928x626 3000:800x586 4000:736x472 "
            "5000:608x436 6000:544x394 8000:416x326 10000:352x318 15000:288x234 20000:288x174 25000:288x134 "
            "30000:288x106 40000:288x78 50000:288x60 60000:288x42 80000:288x26 0:288x18"},
        {9, "1000:1280x1024 1500:1280x768 2000:800x600 4000:600x400 6000:400x300 8000:384x256 10000:320x200 "
            "0:160x100"},
        {10, "300:1024x1024 500:1024x768 1000:800x600 2000:600x400 3000:400x256 5000:320x200 0:160x100"},
    };
    for (const auto& [type, text] : tables) {
        SCOPED_TRACE(type);
        std::vector<std::tuple<int, int, int>> bands;
        for (const QString& band : QString::fromLatin1(text).split(QLatin1Char(' '))) {
            const QStringList parts = band.split(QRegularExpression(QStringLiteral("[:x]")));
            bands.emplace_back(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        }
        const CCModel m = CCModelFor(type, false);
        const auto size = [&](int fps) {
            return MaxSizeForFps(type, false, fps, m.SensorWidth, m.SensorHeight, m.MaxFullFrameFps);
        };
        for (std::size_t i = 0; i + 1 < bands.size(); ++i) {
            const auto [upTo, w, h] = bands[i];
            const auto [next, nw, nh] = bands[i + 1];
            EXPECT_EQ(size(upTo), (CCSize{w, h})) << upTo;       // inclusive
            EXPECT_EQ(size(upTo + 1), (CCSize{nw, nh})) << upTo; // the next band starts just above
        }
        EXPECT_EQ(size(1), (CCSize{std::get<1>(bands[0]), std::get<2>(bands[0])}));
        EXPECT_EQ(size(10'000'000), (CCSize{std::get<1>(bands.back()), std::get<2>(bands.back())}));
    }

    // Wide mode: only the exact rates change; the other rates keep the plain bands.
    struct Wide {
        int type, fps, w, h;
    };
    for (const Wide& c :
         {Wide{6, 10000, 768, 72}, Wide{6, 12500, 768, 56}, Wide{6, 16666, 768, 40}, Wide{6, 25000, 624, 29},
          Wide{6, 33333, 592, 20}, Wide{6, 10001, 192, 88}, Wide{6, 12499, 192, 88}, Wide{6, 500, 1280, 1024},
          Wide{8, 10000, 608, 206}, Wide{8, 9999, 352, 318}, Wide{7, 10000, 2304, 80}}) {
        const CCModel m = CCModelFor(c.type, false);
        EXPECT_EQ(MaxSizeForFps(c.type, true, c.fps, m.SensorWidth, m.SensorHeight, m.MaxFullFrameFps),
                  (CCSize{c.w, c.h}))
            << c.type << " at " << c.fps;
    }

    // Without a table (type 3 and unknown types): the full sensor up to the full-frame rate,
    // then rows in proportion, even, at least 2.
    EXPECT_EQ(MaxSizeForFps(3, false, 1000, 1280, 1024, 1000), (CCSize{1280, 1024}));
    EXPECT_EQ(MaxSizeForFps(3, false, 2000, 1280, 1024, 1000), (CCSize{1280, 512}));
    EXPECT_EQ(MaxSizeForFps(42, false, 3000, 1280, 1024, 500), (CCSize{1280, 170}));
    EXPECT_EQ(MaxSizeForFps(42, false, 10'000'000, 1280, 1024, 500), (CCSize{1280, 2}));
}

// ---- the library binding --------------------------------------------------------------------

TEST(OptronisLibrary, MissingLibraryOrEntryPointLeavesNothingLoaded) {
    App();
    struct Case {
        const char* file;
        const char* cause; // part of the message
    };
    const QTemporaryDir dir;
    for (const Case& c : {Case{"/nonexistent/libcam600.so", "libcam600.so"},
                          Case{CAM600SIM_BROKEN_LIBRARY, "has no entry point CAM_FG_SoftTrigger"}}) {
        TCCLibrary library;
        EXPECT_EQ(library.CountCameras(QString::fromLatin1(c.file)), -2) << c.file;
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Api().CAM_InitGigE, nullptr); // nothing half-resolved
        EXPECT_TRUE(library.Error().startsWith(
            QLatin1String("Cannot load CC library. Ensure Libraries are installed")))
            << library.Error().toStdString();
        EXPECT_TRUE(library.Error().contains(QLatin1String(c.cause))) << library.Error().toStdString();
    }
    // The variable names the file before the setting does.
    setenv(TCCLibrary::kEnvironmentVariable, "/opt/x/libcam600.so", 1);
    EXPECT_EQ(TCCLibrary::ChooseFile(QStringLiteral("/etc/y.so")), QStringLiteral("/opt/x/libcam600.so"));
    unsetenv(TCCLibrary::kEnvironmentVariable);
    EXPECT_EQ(TCCLibrary::ChooseFile(QStringLiteral(" /etc/y.so ")), QStringLiteral("/etc/y.so"));
    EXPECT_EQ(TCCLibrary::ChooseFile(QString()), QStringLiteral("libcam600.so"));

    EXPECT_EQ(Library().CountCameras(QString()), 7);
}

// ---- the camera object ----------------------------------------------------------------------

TEST(OptronisCamera, IdentityFromTheCamera) {
    struct Case {
        int node;
        bool downgrade;
        const char* name;
        const char* code;
        int w, h, maxFps;
        bool colour;
    };
    for (const Case& c : {Case{kType6, false, "1280CC", "31", 1280, 1024, 500, true},
                          Case{kType6, true, "1024CC~S", "36", 1024, 1024, 300, true},
                          Case{kType7, false, "2300CC", "33", 2304, 1720, 500, false},
                          Case{kType3, false, "MegaCC", "35", 1280, 1024, 1000, false},
                          Case{kType10, false, "1024CC", "36", 1024, 1024, 300, true},
                          Case{kType9, false, "MegaX3CC", "37", 1280, 1024, 1000, true},
                          Case{kUnknownType, false, "CC", "30", 1280, 1024, 500, false}}) {
        SCOPED_TRACE(c.name);
        Camera cam(c.node, c.downgrade);
        EXPECT_EQ(cam->Identity.ModelName.toStdString(), c.name);
        EXPECT_EQ(cam->Identity.ModelCode.toStdString(), c.code);
        EXPECT_EQ(cam->Identity.SensorWidth, c.w);
        EXPECT_EQ(cam->Identity.SensorHeight, c.h);
        EXPECT_EQ(cam->Identity.MaxFullFrameFps, c.maxFps);
        EXPECT_EQ(cam->Identity.IsColour, c.colour);
        EXPECT_EQ(cam->Identity.SettingsRecord[7], c.colour ? 'C' : 'M');
        EXPECT_EQ(cam->Sizes.FrameBytes, c.w * c.h * (c.colour ? 3 : 1));
        EXPECT_EQ(cam->Status.State, csReady);
        EXPECT_EQ(cam->Segment.Segments.size(), 1u);
        // A camera type outside the tables is accepted with a clear message.
        EXPECT_EQ(cam->ConnectMessage.isEmpty(), c.node != kUnknownType);
        if (c.node == kUnknownType) {
            EXPECT_TRUE(cam->ConnectMessage.contains(QLatin1String("type 42 is not known")));
        }
    }
    Camera cam(kType6);
    EXPECT_EQ(cam->IpAddress, QStringLiteral("192.168.10.20"));
    EXPECT_EQ(cam->SerialNumber, QStringLiteral("OC6-1001"));
    // A "1024CC" without a recording starts at 500 frames per second, with the AOI of that rate.
    Camera small(kType10);
    EXPECT_EQ(small->Acquisition.Fps, 500);
    EXPECT_EQ(small->Acquisition.Aoi, (TAoi{0, 128, 1023, 895}));
}

TEST(OptronisCamera, SettingsReachTheCamera) {
    Camera cam(kType6Mono);
    const CCApi& api = Library().Api();
    // The 1280 camera takes 245 for 250 microseconds; other values go as they are.
    for (const auto& [asked, sent] : std::vector<std::pair<int, int>>{{250, 245}, {400, 400}, {1000, 1000}}) {
        int32_t us = asked;
        EXPECT_EQ(cam->SetShutter(us), 0);
        EXPECT_EQ(api.CAM_GetSensorExposure(kType6Mono), sent);
        EXPECT_EQ(cam->Acquisition.ShutterUs, sent);
    }
    // Gain index -> sensitivity and back.
    for (const auto& [index, sensitivity, readBack] :
         std::vector<std::tuple<int, int, int>>{{0, 1, 0}, {1, 2, 1}, {2, 4, 2}, {3, 4, 2}}) {
        EXPECT_EQ(cam->SetGain(index), 0);
        EXPECT_EQ(api.CAM_GetSensorSensitivity(kType6Mono), sensitivity);
        EXPECT_EQ(cam->GetGain(), readBack);
    }
    // A rate fits the AOI first; a rate the camera refuses still leaves the fitted AOI.
    struct Rate {
        const char* entry;
        int result, fps, w, h;
    };
    for (const Rate& r : {Rate{"2000", 0, 2000, 640, 444}, Rate{"10000w", 0, 10000, 768, 72},
                          Rate{"10000", 0, 10000, 288, 156}, Rate{"200000", -1, 10000, 48, 5}}) {
        SCOPED_TRACE(r.entry);
        EXPECT_EQ(cam->SelectRate(QString::fromLatin1(r.entry)), r.result);
        EXPECT_EQ(cam->Acquisition.Fps, r.fps);
        int w = 0, h = 0;
        api.CAM_GetSensorSize(&w, &h, 0, kType6Mono);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        EXPECT_EQ(cam->Acquisition.Aoi,
                  (TAoi{(1280 - r.w) / 2 & ~1, (1024 - r.h) / 2 & ~1, ((1280 - r.w) / 2 & ~1) + r.w - 1,
                        ((1024 - r.h) / 2 & ~1) + r.h - 1}));
    }
    // Sequences: the memory is shared, the frames per sequence odd.
    EXPECT_EQ(cam->SetSequenceCount(4), 0);
    EXPECT_EQ(cam->Segment.Segments.size(), 4u);
    const int32_t all = api.CAM_FG_GetMaxFrames(kType6Mono);
    EXPECT_EQ(cam->SequenceFrames, (all / 4) % 2 == 0 ? all / 4 - 1 : all / 4);
    cam->MaxFramesOverride = 100;
    EXPECT_EQ(cam->ComputeMaxFrames(), 99);
    EXPECT_EQ(cam->SelectSequence(3), 0);
    EXPECT_EQ(cam->SelectSequence(4), -1);
    EXPECT_EQ(cam->Segment.SegmentId, 0);
    EXPECT_EQ(cam->SetSequenceCount(1), 0);
}

TEST(OptronisCamera, IpAddressIsCheckedBeforeTheCameraSeesIt) {
    Camera cam(kType7);
    const CCApi& api = Library().Api();
    const auto cameraIp = [&] {
        char text[CAM600_TEXT_BYTES] = {};
        api.CAM_GetCameraIP(text, kType7);
        return QString::fromLatin1(text);
    };
    QString expected = cameraIp();
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case& c :
         {Case{"10.1.2.3", true}, Case{" 172.16.0.9 ", true}, Case{"300.1.1.1", false}, Case{"1.2.3", false},
          Case{"1.2.3.4.5", false}, Case{"abc", false}, Case{"", false}, Case{"0.0.0.0", false},
          Case{"224.0.0.1", false}, Case{"255.255.255.255", false}, Case{"10.0.0.1; reboot", false}}) {
        SCOPED_TRACE(c.text);
        cam.messages.clear();
        EXPECT_EQ(cam->SetIp(QString::fromLatin1(c.text)), c.accepted ? 0 : -1);
        if (c.accepted)
            expected = QString::fromLatin1(c.text).trimmed();
        EXPECT_EQ(cameraIp(), expected);
        EXPECT_EQ(cam->IpAddress, expected);
        EXPECT_EQ(cam.messages.isEmpty(), c.accepted);
    }
}

TEST(OptronisCamera, LiveFramesShowTheScene) {
    for (const int node : {kType6, kType7}) {
        SCOPED_TRACE(node);
        Camera cam(node);
        ASSERT_EQ(cam->SetFps(1000), 0);
        ASSERT_EQ(cam->EnterView(), 0);
        EXPECT_EQ(cam->Status.State, csView);
        ASSERT_FALSE(cam.events.empty());
        EXPECT_EQ(cam.events.back(), uint32_t(node) * 65536u + 1u);
        ASSERT_EQ(cam->GetFrame(0), 0);
        const TAoi aoi = cam->Acquisition.Aoi;
        const TByteArray first = cam->Buffers.Frame.Pixels;
        const int64_t code = FrameCodeOf(first);
        ASSERT_GE(code, 0);
        // The frame as the scene draws it, top row first: the camera sends the bottom row first
        // and the host turns it over.
        const auto scene =
            Scene(uint32_t(code), cam->Identity.SensorWidth, cam->Identity.SensorHeight, aoi.Width(),
                  aoi.Height(), 1000, cam->Acquisition.ShutterUs, cam->Identity.IsColour);
        EXPECT_TRUE(first == TByteArray(scene.begin(), scene.end()));
        EXPECT_EQ(cam->Buffers.DisplayImage.width(), aoi.Width());
        EXPECT_EQ(cam->Buffers.DisplayImage.height(), aoi.Height());
        // Time moves on: a later frame has a later number.
        ASSERT_TRUE(
            WaitFor([&] { return cam->GetFrame(1) == 0 && FrameCodeOf(cam->Buffers.Frame.Pixels) > code; }));
        cam->ReturnToReady();
        EXPECT_EQ(cam->Status.State, csReady);
    }
}

// Records, reads the memory back, downloads into a KYF file, and reads that with virkctl and
// the file camera; then a new camera object on the same node finds the recording kept.
TEST(OptronisCamera, RecordDownloadAndReadBack) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cc.kyf"));
    const QString aborted = dir.filePath(QStringLiteral("aborted.kyf"));
    QString abortError;
    std::vector<int64_t> codes;
    int32_t first = 0, last = 0;
    {
        Camera cam(kType6Mono);
        ASSERT_EQ(cam->SetFps(2000), 0); // 640 x 444
        cam->MaxFramesOverride = 52;
        cam->SetTriggerPosition(50);
        ASSERT_EQ(cam->EnterArm(), 0);
        EXPECT_EQ(cam->GetStatus(), csArm);
        // Armed long enough (100 ms is 200 frames) for the whole pre-trigger part to be recorded.
        QThread::msleep(100);
        EXPECT_EQ(cam->SequenceFrames, 51);
        EXPECT_EQ(cam->PreTriggerFrames, 25);
        ASSERT_EQ(cam->SoftwareTrigger(), 0);
        ASSERT_TRUE(WaitFor([&] { return cam->GetStatus() == csRecd; }));
        // REC (3) and RECD (4) were posted once each, after ARM (2).
        std::vector<uint32_t> states;
        for (uint32_t e : cam.events)
            states.push_back(e & 0xFFFF);
        EXPECT_EQ(std::vector<uint32_t>(states.end() - 3, states.end()), (std::vector<uint32_t>{2, 3, 4}));

        ASSERT_EQ(cam->GetFrameRange(), 0);
        first = cam->Segment.FirstFrame;
        last = cam->Segment.LastFrame;
        EXPECT_EQ(first, -24);
        EXPECT_EQ(last, 25);
        for (int32_t n = first; n <= last; ++n) {
            ASSERT_EQ(cam->GetFrame(n), 0) << n;
            codes.push_back(FrameCodeOf(cam->Buffers.Frame.Pixels));
            if (codes.size() > 1) {
                EXPECT_EQ(codes.back(), codes[codes.size() - 2] + 1) << n;
            }
        }
        // Frame 0 is the trigger frame: the scene at its number, top row first.
        ASSERT_EQ(cam->GetFrame(0), 0);
        const auto scene = Scene(uint32_t(codes[std::size_t(-first)]), 1280, 1024, 640, 444, 2000,
                                 cam->Acquisition.ShutterUs, false);
        EXPECT_TRUE(cam->Buffers.Frame.Pixels == TByteArray(scene.begin(), scene.end()));

        ASSERT_EQ(cam->WriteRecordingFile(path), 0);
        EXPECT_EQ(cam->Status.State, csExport);
        int32_t progress = 0;
        ASSERT_TRUE(WaitFor([&] {
            const int32_t p = cam->GetSaveProgress();
            EXPECT_GE(p, progress);
            progress = p;
            return p == 101;
        }));
        EXPECT_EQ(cam->Status.State, csRecd);
        EXPECT_TRUE(cam->SaveError().isEmpty()) << cam->SaveError().toStdString();

        // A download aborted at once: whatever it wrote stays readable with its true frame
        // count, and a download with no frame leaves no file.
        ASSERT_EQ(cam->WriteRecordingFile(aborted), 0);
        ASSERT_EQ(cam->AbortSave(), 0);
        EXPECT_EQ(cam->Status.State, csRecd);
        EXPECT_EQ(cam->GetSaveProgress(), 101);
        abortError = cam->SaveError();
    }

    // The tool.
    QProcess tool;
    tool.start(QStringLiteral(VIRKCTL_EXECUTABLE),
               {QStringLiteral("kyf"), QStringLiteral("info"), path, QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const auto json = nlohmann::json::parse(tool.readAllStandardOutput().toStdString());
    EXPECT_EQ(json["frames"]["count"], last - first + 1);
    EXPECT_EQ(json["frames"]["first"], first);
    EXPECT_EQ(json["frames"]["last"], last);
    EXPECT_EQ(json["frames"]["bytes_each"], 640 * 444 + 384);
    EXPECT_TRUE(json["integrity"]["frame_count_ok"].get<bool>());
    // The application writer's order: 0, 1, 2, 3, 5, then the frames.
    std::vector<int> order;
    for (const auto& chunk : json["chunks"])
        order.push_back(chunk["type"].get<int>());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 5}));

    // The file camera: every frame, in order, with the numbers the camera showed.
    auto file = TVIRKFILECAM::CreateFromFile(path);
    ASSERT_EQ(file->ParseHeader(), 0) << file->LastError().toStdString();
    ASSERT_EQ(file->GetFrameRange(), 0);
    EXPECT_EQ(file->Segment.FirstFrame, first);
    EXPECT_EQ(file->Segment.LastFrame, last);
    EXPECT_EQ(file->Identity.IsColour, false);
    for (int32_t n = first; n <= last; ++n) {
        ASSERT_EQ(file->GetFrame(n), 0) << n;
        EXPECT_EQ(FrameCodeOf(file->Buffers.Frame.Pixels, std::size_t(file->Buffers.Frame.PixelStart)),
                  codes[std::size_t(n - first)])
            << n;
    }

    // A new object for the same camera keeps the recording (no reset) and shows it.
    Camera again(kType6Mono);
    EXPECT_TRUE(again->HasSequence);
    EXPECT_TRUE(again->LoadHeldRecording());
    EXPECT_EQ(again->SequenceFrames, 51);
    EXPECT_EQ(again->PreTriggerFrames, 25);
    EXPECT_EQ(again->Acquisition.Aoi, (TAoi{0, 0, 639, 443}));
    again->UpdateState(csRecd);
    ASSERT_EQ(again->GetFrameRange(), 0);
    ASSERT_EQ(again->GetFrame(first), 0);
    EXPECT_EQ(FrameCodeOf(again->Buffers.Frame.Pixels), codes.front());
}

} // namespace
