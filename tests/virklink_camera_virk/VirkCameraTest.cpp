// The VIRK camera object end to end: TVIRK512 over the driver library (created through its
// factory, as the application does) and a real simulated camera (a brisa process). What the
// object did is checked three ways: its own fields, the camera as the driver reads it back, and
// the call and main logs it wrote.
#include "common/kyf/KyfReader.h"
#include "common/link/ByteOrder.h"
#include "tests/support/BrisaProcess.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/TVIRKModels.h"
#include "virklink/settings/Globals.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using kestryl::test::BrisaProcess;

namespace {

// Builds one QGuiApplication for the whole test binary on first use and returns the same one on
// every later call. argc, argv and the name are static because Qt keeps using them after the
// constructor returns. Without a platform set in the environment, the offscreen one is chosen so
// the tests need no display.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "virklink_camera_virk_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Only an unset variable is replaced; a platform the environment already names is kept.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// The frame number the simulated sensor burns into the first 64 pixels of every frame: 32 bits
// and their complement, least significant first (bright = 1). -1 when the code is damaged.
int64_t FrameCode(const uint8_t* pixels) {
    // Bit i of the value is pixel i, and bit i of the complement is pixel 32 + i, each 1 when
    // brighter than 127. For frame 5, pixels 0 and 2 are bright and 1, 3..31 dark, while pixels
    // 32..63 are all bright except 32 and 34.
    uint32_t value = 0, complement = 0;
    for (int i = 0; i < 32; ++i) {
        value |= (pixels[i] > 127 ? 1u : 0u) << i;
        complement |= (pixels[32 + i] > 127 ? 1u : 0u) << i;
    }
    // The code counts only when the second word is the exact bitwise complement of the first, so a
    // damaged or partly overwritten stripe gives -1 rather than a wrong number.
    return value == ~complement ? int64_t{value} : -1;
}

// Reads the code from the frame buffer the last GetFrame filled, starting at its PixelStart.
int64_t FrameCodeOf(const TBaseCamera& camera) {
    const TByteArray& p = camera.Buffers.Frame.Pixels;
    // Needs room for the 384 bytes a frame carries beyond its pixels (FrameBytes counts w * h +
    // 384) plus the 64 code pixels; a shorter buffer counts as damaged.
    if (p.size() < 384 + 64)
        return -1;
    return FrameCode(p.data() + camera.Buffers.Frame.PixelStart);
}

// The texts written to one log file after a mark (the date and time cut off).
class LogFile {
public:
    explicit LogFile(QString path) : path_(std::move(path)) {}
    // The mark is the file's byte size now, so SinceMark returns only lines written after this
    // call.
    void Mark() { mark_ = QFile(path_).size(); }
    QStringList SinceMark() const {
        QFile file(path_);
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return lines;
        // Reading starts at the byte offset taken by Mark; before any Mark it is 0 and the whole
        // file is read.
        file.seek(mark_);
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            // Only the first " : " is cut, so "<date time> : Set AOI : Success" becomes "Set AOI :
            // Success". Lines without it are kept whole.
            const qsizetype at = line.indexOf(QStringLiteral(" : "));
            lines << (at < 0 ? line : line.mid(at + 3));
        }
        return lines;
    }

private:
    QString path_;
    qint64 mark_ = 0;
};

// Polls through BrisaProcess::waitUntil, by default for up to 30 seconds; returns whether the
// condition became true in time.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return BrisaProcess::waitUntil(condition, timeout);
}

class VirkCamera : public ::testing::Test {
protected:
    // The order matters: the application exists first, the debug log path and switch are set
    // before the driver is created, and both environment variables are set before TCKyDrv is
    // constructed, because the driver finds its cameras through them.
    void SetUp() override {
        App();
        ASSERT_TRUE(logDir_.isValid());
        VIRKRegistry().DebugPath = logDir_.path() + QLatin1Char('/');
        VIRKRegistry().DebugFileOn = 1;
        camera_ = std::make_unique<BrisaProcess>();
        ASSERT_TRUE(camera_->start()) << "the simulated camera did not start";
        // The driver finds the cameras the environment names, as in the application.
        setenv("VIRK_SIM_DIR", camera_->simDir().c_str(), 1);
        setenv("VIRK_TRANSPORT", "sim", 1);
        driver_ = std::make_unique<TCKyDrv>();
        ASSERT_TRUE(driver_->HasDriver());
        driver_->VIRK_InitSys();
        // Starting from -7 makes a call that never writes the status fail the check, since success
        // must write 0.
        int32_t status = -7;
        driver_->VIRK_Connect(0, &status);
        ASSERT_EQ(status, 0);
    }

    // The camera object goes before the driver it points to. On a failed test, the last 3000 bytes
    // of the main log are printed to help find the cause.
    void TearDown() override {
        cam_.reset();
        driver_.reset();
        VIRKRegistry().DebugFileOn = 0;
        if (HasFailure()) {
            QFile log(logDir_.path() + QStringLiteral("/VIRK.log"));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "%s\n", log.readAll().right(3000).constData());
        }
    }

    // A camera object connected as the main window does it.
    TVIRKCamera& Connect(const CameraSettings& settings = {},
                         const TFirmwareReferenceVersions& firmware = {}) {
        // The reference returned stays valid only until the next Connect or TearDown, which
        // destroy the object behind it.
        if (cam_) {
            // A camera object disconnects when it goes; the next one connects again.
            cam_.reset();
            int32_t status = -7;
            driver_->VIRK_Connect(0, &status);
            EXPECT_EQ(status, 0);
        }
        // The factory is given model code "02", as the application does. Camera id 0 is the only
        // camera the driver connected in SetUp.
        cam_ = MakeVirkCamera(QStringLiteral("02"), settings, firmware);
        cam_->Identity.CameraId = 0;
        cam_->Driver = driver_.get();
        // ReadSettings runs before RefreshParameters; both must return 0 for the object to be
        // treated as connected.
        EXPECT_EQ(cam_->ReadSettings(), 0);
        EXPECT_EQ(cam_->RefreshParameters(), 0);
        return *cam_;
    }

    // The driver fills top, left, bottom, right; TAoi takes left, top, right, bottom, hence the
    // reordering.
    TAoi CameraAoi(int32_t segment) {
        int32_t top = -1, left = -1, bottom = -1, right = -1, status = -1;
        driver_->VIRK_GetAoi(0, segment, &top, &left, &bottom, &right, &status);
        return TAoi{left, top, right, bottom};
    }
    // Reads the rate the camera itself holds for a segment, independent of the object's own
    // fields; -1 remains if the call writes nothing.
    int32_t CameraFps(int32_t segment) {
        int32_t fps = -1;
        driver_->VIRK_GetFps(0, segment, &fps);
        return fps;
    }
    // Reads the 1024-byte host data block from offset 0, the block LoadIdentity and the setters
    // write.
    std::array<uint8_t, 1024> UserBlock() {
        std::array<uint8_t, 1024> block{};
        int32_t status = -1;
        driver_->VIRK_GetUserData(0, block.data(), 0, 1024, &status);
        EXPECT_EQ(status, 0);
        return block;
    }

    QTemporaryDir logDir_;
    // These members come after logDir_, so the temporary directory exists, and has its path, when
    // they are built.
    LogFile calls_{logDir_.path() + QStringLiteral("/VIRK_CamCall.log")};
    LogFile mainLog_{logDir_.path() + QStringLiteral("/VIRK.log")};
    std::unique_ptr<BrisaProcess> camera_;
    std::unique_ptr<TCKyDrv> driver_;
    std::unique_ptr<TVIRKCamera> cam_;
};

} // namespace

TEST_F(VirkCamera, ReadSettingsFillsTheCameraFromItsSettingsRecordAndChecksTheFirmware) {
    TVIRKCamera& cam = Connect();
    // The settings record is 216 bytes long; only its first 160 bytes are compared with the
    // object's copy.
    std::array<uint8_t, 216> record{};
    int32_t status = -1;
    driver_->VIRK_GetCurrentSettings(0, record.data(), 216, &status);
    ASSERT_EQ(status, 0);
    // Up to the sync words (ReadSettings itself may set the sync output; the clock ticks).
    EXPECT_TRUE(std::equal(record.begin(), record.begin() + 160, cam.Identity.SettingsRecord.begin()));
    EXPECT_EQ(cam.Identity.ModelCode, QStringLiteral("02"));
    EXPECT_FALSE(cam.Identity.IsColour);
    // Byte 138 of the record is the memory ratio numerator; for this camera the ratio comes out as
    // 1.0.
    EXPECT_EQ(cam.MemoryRatio.Numerator, record[138]);
    EXPECT_EQ(cam.MemoryRatio.Value(), 1.0);
    EXPECT_EQ(cam.Status.TempHighThreshold, 38);
    EXPECT_EQ(cam.Status.TempFaultClearThreshold, 57);
    EXPECT_EQ(cam.Acquisition.Fps, CameraFps(0));
    EXPECT_EQ(cam.Acquisition.Aoi, CameraAoi(0));
    EXPECT_EQ(cam.BlackFrameBytes, 262529);

    // The firmware needs an update exactly when one of the three versions differs.
    const std::span<const uint8_t> rec(record);
    // The reference versions start equal to the camera's own: a 32-bit little-endian value at
    // record offset 128 and 16-bit values at 134 and 136. Each case then raises one of them by 1.
    TFirmwareReferenceVersions same;
    same.PXAV = kestryl::link::readLeI32(rec, 128);
    same.MEMV = kestryl::link::readLe16(rec, 134);
    same.IMG_02V = kestryl::link::readLe16(rec, 136);
    struct Case {
        const char* what;
        std::function<void(TFirmwareReferenceVersions&)> change;
        bool needsUpdate;
    };
    const Case cases[] = {
        {"all equal", [](TFirmwareReferenceVersions&) {}, false},
        {"camera program", [](TFirmwareReferenceVersions& v) { v.PXAV += 1; }, true},
        {"memory FPGA", [](TFirmwareReferenceVersions& v) { v.MEMV += 1; }, true},
        {"image FPGA of this model", [](TFirmwareReferenceVersions& v) { v.IMG_02V += 1; }, true},
        {"image FPGA of the other model", [](TFirmwareReferenceVersions& v) { v.IMG_13V += 1; }, false},
        {"CPU FPGA (not compared)", [](TFirmwareReferenceVersions& v) { v.CPUV += 1; }, false},
    };
    for (const Case& c : cases) {
        TFirmwareReferenceVersions reference = same;
        c.change(reference);
        // A TVIRK512 built directly with the reference versions, without the factory; only
        // ReadSettings is needed to set NeedsFirmwareUpdate.
        TVIRK512 other({}, reference);
        other.Identity.CameraId = 0;
        other.Driver = driver_.get();
        EXPECT_EQ(other.ReadSettings(), 0) << c.what;
        EXPECT_EQ(other.NeedsFirmwareUpdate, c.needsUpdate) << c.what;
        other.Driver = nullptr; // keeps the camera connected for the next case
    }

    // Without a driver nothing is sent and every operation fails.
    TVIRK512 unconnected;
    // The call log is marked before the unconnected object acts, so any driver call it made would
    // show up as a new line.
    calls_.Mark();
    int32_t shutter = 100;
    EXPECT_EQ(unconnected.ReadSettings(), -1);
    EXPECT_EQ(unconnected.SetAOI(TAoi{0, 0, 63, 63}), -1);
    EXPECT_EQ(unconnected.SetShutter(shutter), -1);
    EXPECT_EQ(unconnected.GetFrame(0), -1);
    EXPECT_EQ(unconnected.SaveRecording(logDir_.filePath(QStringLiteral("x.kyf"))), -1);
    EXPECT_EQ(calls_.SinceMark(), QStringList{});
}

TEST_F(VirkCamera, OperationsCallTheDriverInTheirOrderWithTheirArguments) {
    // Each case marks both logs, runs one operation and compares the call names written since the
    // mark, in order and with nothing extra. It then checks what reached the camera.
    TVIRKCamera& cam = Connect();
    cam.Segment.SegmentId = 0;
    struct Case {
        const char* operation;
        std::function<void()> run;
        QStringList calls;
        std::function<void()> check;
    };
    // ReadSettings sends exactly these 14 calls in this order: the default segment and its size
    // first, then the settings record, then one read per setting.
    const QStringList readSettings{"VIRK_SetDefaultSegment()",
                                   "VIRK_SetDefaultSegSize()",
                                   "VIRK_GetCurrentSettings()",
                                   "VIRK_GetTempThresh()",
                                   "VIRK_GetFps()",
                                   "VIRK_GetShutter()",
                                   "VIRK_GetGain()",
                                   "VIRK_GetDigShift()",
                                   "VIRK_GetExSyncMode()",
                                   "VIRK_GetSyncOut()",
                                   "VIRK_GetWaveInserterMode()",
                                   "VIRK_GetWaveInserterAnalogRange()",
                                   "VIRK_GetWaveInserterDigitalControl()",
                                   "VIRK_GetDX Mode()"};
    int32_t shutter = 1000;
    const Case cases[] = {
        {"ReadSettings", [&] { cam.ReadSettings(); }, readSettings, [] {}},
        {"SetGain",
         [&] { cam.SetGain(1); },
         {"VIRK_SetGain()", "VIRK_SetGain()", "VIRK_SaveSegmentControl()"},
         [&] {
             int32_t gain = -1;
             driver_->VIRK_GetGain(0, 0, &gain);
             EXPECT_EQ(gain, 6) << "gain list position 1 is camera gain 6";
             EXPECT_EQ(cam.Acquisition.GainCode, 6);
         }},
        {"SetShutter",
         [&] { cam.SetShutter(shutter); },
         {"VIRK_SetVideoMode()", "VIRK_SetShutter()", "VIRK_SetShutter()", "VIRK_GetMaxUserSize()",
          "VIRK_SetUserData()", "VIRK_SaveSegmentControl()"},
         [&] {
             int32_t value = -1, status = 0;
             driver_->VIRK_GetShutter(0, 0, &value, &status);
             EXPECT_EQ(value, 1000);
             EXPECT_EQ(cam.Acquisition.ShutterUs, 1000);
             // Offset 152 of the host data block holds the shutter SetShutter last sent, as a
             // 32-bit little-endian value.
             EXPECT_EQ(kestryl::link::readLeI32(UserBlock(), 152), 1000)
                 << "last shutter in the host data block";
         }},
        {"SetTriggerPosition",
         [&] { cam.SetTriggerPosition(30); },
         {"VIRK_SetTriggerValP()", "VIRK_SaveSegmentControl()"},
         [&] { EXPECT_EQ(cam.Acquisition.TriggerPercent, 30); }},
        // The camera already has this shift: it is still sent twice.
        {"SetDigitalShift to the current value",
         [&] { cam.SetDigitalShift(cam.Acquisition.DigitalShift); },
         {"VIRK_GetDigShift()", "VIRK_SetDigShift()", "VIRK_SetDigShift()"},
         [&] {
             // The operation's main log lines are looked up after the mark taken for this case.
             EXPECT_TRUE(mainLog_.SinceMark().contains(QStringLiteral("Set DS Nothing to do! Current is : ") +
                                                       QString::number(cam.Acquisition.DigitalShift)));
         }},
        {"GetStatus", [&] { cam.GetStatus(); }, {"VIRK_GetStatus()", "VIRK_GetTemp()"}, [] {}},
    };
    for (const Case& c : cases) {
        calls_.Mark();
        mainLog_.Mark();
        c.run();
        EXPECT_EQ(calls_.SinceMark(), c.calls) << c.operation;
        c.check();
    }
}

TEST_F(VirkCamera, SetAoiSkipsTheDriverOnlyForAnUnchangedAoiOutsideSegmentZero) {
    TVIRKCamera& cam = Connect();
    // CreateSegment returns the new segment's number, which is greater than 0, and makes it the
    // current segment.
    const int32_t segment = cam.CreateSegment(101);
    ASSERT_GT(segment, 0);
    struct Case {
        int32_t segment;
        bool driverCalled;
        const char* logLine;
    };
    const Case cases[] = {
        {0, true, "Set AOI : Success"},
        {segment, false, "Set AOI : Nothing to Do!!"},
    };
    for (const Case& c : cases) {
        cam.Segment.SegmentId = c.segment;
        // GetAOI first loads the camera's current AOI, so the SetAOI that follows asks for the AOI
        // already in place.
        ASSERT_EQ(cam.GetAOI(), 0);
        calls_.Mark();
        mainLog_.Mark();
        // SetAOI succeeds either way: it calls VIRK_SetAoi for segment 0 and skips the call for
        // the other segment. The frame size is recomputed in both cases.
        EXPECT_EQ(cam.SetAOI(cam.Acquisition.Aoi), 0) << "segment " << c.segment;
        EXPECT_EQ(calls_.SinceMark().contains(QStringLiteral("VIRK_SetAoi()")), c.driverCalled)
            << "segment " << c.segment;
        EXPECT_TRUE(mainLog_.SinceMark().contains(QString::fromLatin1(c.logLine))) << "segment " << c.segment;
        EXPECT_EQ(cam.Status.StateLabel, QStringLiteral("VIEW"));
        // For instance, a full 512 x 512 AOI gives 262144 + 384 bytes.
        EXPECT_EQ(cam.Sizes.FrameBytes, cam.Acquisition.Aoi.Width() * cam.Acquisition.Aoi.Height() + 384);
    }
}

TEST_F(VirkCamera, SetFpsFitsTheAoiToTheRowsReadableAtTheRate) {
    TVIRKCamera& cam = Connect();
    cam.Segment.SegmentId = 0;
    struct Case {
        int32_t fps;
        TAoi aoi;
        int32_t lineLimit;     // after SetFps
        int32_t computedLimit; // ComputeLineLimit at that rate
    };
    // Each AOI is centred in the 512 rows: at 5000 frames per second rows 52..459 give 408 rows
    // with 52 above and below. At 10000 rows 156..355 give 200.
    const Case cases[] = {
        {4000, TAoi{0, 0, 511, 511}, 512, 512},
        {5000, TAoi{0, 52, 511, 459}, 408, 408},
        // 8000: 4 rows fewer than the 256 of the plain formula, starting 2 rows lower; the
        // line limit 2 rows below the formula's.
        {8000, TAoi{0, 130, 511, 381}, 252, 254},
        {10000, TAoi{0, 156, 511, 355}, 200, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cam.SetFps(c.fps), 0) << c.fps;
        EXPECT_EQ(cam.Acquisition.Aoi, c.aoi) << c.fps;
        EXPECT_EQ(CameraAoi(0), c.aoi) << c.fps << " frames per second at the camera";
        EXPECT_EQ(CameraFps(0), c.fps);
        EXPECT_EQ(cam.Sizes.LineLimit, c.lineLimit) << c.fps;
        // ComputeLineLimit is run again on its own at the same rate. At 8000 it gives a different
        // value from the one SetFps left, so both are checked.
        cam.ComputeLineLimit();
        EXPECT_EQ(cam.Sizes.LineLimit, c.computedLimit) << c.fps;
        EXPECT_EQ(cam.Sizes.FrameBytes, c.aoi.Width() * c.aoi.Height() + 384);
    }
}

TEST_F(VirkCamera, LowLightSendsThePresetRateButKeepsTheRequestedOne) {
    struct Case {
        int32_t preset;
        int32_t sent;
    };
    // Preset 1 sends 250, 0 sends 500, 2 sends 100 and 7 sends 1000, the same as the request. Each
    // case connects a new camera object with its own settings.
    const Case cases[] = {{1, 250}, {0, 500}, {2, 100}, {7, 1000}};
    for (const Case& c : cases) {
        CameraSettings settings;
        settings.LowLight = c.preset;
        TVIRKCamera& cam = Connect(settings);
        cam.Acquisition.LowLight = true;
        mainLog_.Mark();
        EXPECT_EQ(cam.SetFps(1000), 0);
        EXPECT_EQ(CameraFps(0), c.sent) << "preset " << c.preset;
        // The object keeps the requested 1000, and the log reports it, even though the camera was
        // given the preset rate.
        EXPECT_EQ(cam.Acquisition.Fps, 1000);
        EXPECT_TRUE(mainLog_.SinceMark().contains(QStringLiteral("SetFPS -- Set FPS to : 1000")));
    }
}

TEST_F(VirkCamera, HostDataBlockRoundTripKeepsWhatEachVersionCarries) {
    CameraSettings registry;
    registry.WBMode = 1;
    // The registry's values are what the object should take when the block's version does not
    // carry its own display settings; chroma 3 becomes 75.
    registry.Chroma = 3; // the colour list's "75%"
    registry.Gamma = 2;
    registry.Enhance = 3;
    struct Case {
        uint8_t major, minor;
        QString nickname;
        int32_t chroma;
        bool subtractBlack;
        int32_t rotation;
    };
    // The block's nickname, chroma, black subtraction and rotation are taken from the block only
    // from the versions shown. Earlier versions fall back to the registry, and a foreign major
    // version loses even the nickname.
    const Case cases[] = {
        {6, 9, QStringLiteral("Left wing"), 75, false, 0},   // nickname kept, display from the registry
        {7, 0, QStringLiteral("Left wing"), 150, false, 0},  // display from the block too
        {7, 1, QStringLiteral("Left wing"), 150, true, 90},  // and black subtraction, rotation
        {5, 2, QStringLiteral("Kestryl 512"), 75, false, 0}, // foreign: the model's own name
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 1024> block{};
        block[0] = c.major;
        block[1] = c.minor;
        // Offsets written: nickname at 2, display settings at 53..65, a word at 69, black
        // subtraction at 128, rotation at 136, caption at 164 and a phase word at 223. The 0x5A at
        // 900 marks the tail.
        kestryl::link::writeShortText(block, 2, 50, "Left wing");
        kestryl::link::writeLeI32(block, 53, 150); // chroma
        kestryl::link::writeLeI32(block, 57, 1);   // gamma
        kestryl::link::writeLeI32(block, 61, 2);   // white balance
        kestryl::link::writeLeI32(block, 65, 1);   // enhance
        kestryl::link::writeLeI32(block, 69, 1074);
        kestryl::link::writeLeI32(block, 128, 137);
        kestryl::link::writeLeI32(block, 136, 90);
        kestryl::link::writeShortText(block, 164, 50, "Run 7");
        kestryl::link::writeLeI32(block, 223, 1);
        block[900] = 0x5A;
        int32_t status = -1;
        // The block is placed in the camera before Connect, so LoadIdentity finds it as it would
        // on a camera that was used before.
        driver_->VIRK_SetUserData(0, block.data(), 0, 1024, &status);
        ASSERT_EQ(status, 0);

        TVIRKCamera& cam = Connect(registry);
        cam.LoadIdentity();
        const QString version = QStringLiteral("%1,%2").arg(c.major).arg(c.minor);
        EXPECT_EQ(cam.Identity.Nickname, c.nickname) << version.toStdString();
        EXPECT_EQ(cam.Display.Chroma, c.chroma) << version.toStdString();
        EXPECT_EQ(cam.Display.SubtractBlack, c.subtractBlack) << version.toStdString();
        EXPECT_EQ(cam.Display.Rotation, c.rotation) << version.toStdString();

        // The block the camera keeps now is this host's, whatever was there before.
        const std::array<uint8_t, 1024> stored = UserBlock();
        // Whatever version was read, the block written back is version 7.1 with this host's
        // fields.
        EXPECT_EQ(stored[0], 7);
        EXPECT_EQ(stored[1], 1);
        EXPECT_EQ(kestryl::link::readShortText(stored, 2, 50), c.nickname.toStdString());
        EXPECT_EQ(kestryl::link::readLeI32(stored, 53), c.chroma);
        // The word at 69 survives every version, while the black subtraction word at 128 keeps 137
        // only when black subtraction was taken from the block.
        EXPECT_EQ(kestryl::link::readLeI32(stored, 69), 1074);
        EXPECT_EQ(kestryl::link::readShortText(stored, 77, 13), "Kestryl Link ");
        EXPECT_EQ(kestryl::link::readLeI32(stored, 128), c.subtractBlack ? 137 : 0);
        EXPECT_EQ(kestryl::link::readLeI32(stored, 223), 0) << "the mosaic phase word is cleared";
        EXPECT_EQ(stored[900], 0) << "the tail is zero";
    }

    // A changed setting reaches the camera's block at once.
    TVIRKCamera& cam = *cam_;
    ASSERT_EQ(cam.SetCaption(QStringLiteral("Crash test 12")), 0);
    ASSERT_EQ(cam.SetGamma(3), 0);
    const std::array<uint8_t, 1024> stored = UserBlock();
    EXPECT_EQ(kestryl::link::readShortText(stored, 164, 50), "Crash test 12");
    EXPECT_EQ(kestryl::link::readLeI32(stored, 57), 3);
    // A second object reads the block back without the factory, to show the caption and gamma are
    // in the camera and not only in the first object.
    TVIRK512 reader;
    reader.Identity.CameraId = 0;
    reader.Driver = driver_.get();
    reader.LoadIdentity();
    EXPECT_EQ(reader.GetCaption(), QStringLiteral("Crash test 12"));
    EXPECT_EQ(reader.Display.Gamma, 3);
    // The driver is cleared before the reader goes, as in the firmware cases, so its destruction
    // does not disconnect the camera cam_ still uses.
    reader.Driver = nullptr;
}

TEST_F(VirkCamera, LiveViewArmTriggerAndRecordedFramesCarryTheirFrameNumbers) {
    TVIRKCamera& cam = Connect();
    // The camera clock is set to now so that the trigger time read later falls within a day or two
    // of today.
    ASSERT_EQ(cam.SetClock(QDateTime::currentDateTime()), 0);
    // A recording segment (201 full-sensor frames of memory), 256 x 128 pixels, trigger in the
    // middle.
    const int32_t segment = cam.CreateSegment(201);
    ASSERT_GT(segment, 0);
    ASSERT_EQ(cam.Segment.SegmentId, segment);
    ASSERT_EQ(cam.SetFps(2000), 0);
    ASSERT_EQ(cam.SetCentredAoi(256, 128), 0);
    // Centred on the 512 x 512 sensor: left (512 - 256) / 2 = 128, top (512 - 128) / 2 = 192,
    // right 128 + 256 - 1 = 383, bottom 192 + 128 - 1 = 319.
    EXPECT_EQ(cam.Acquisition.Aoi, (TAoi{128, 192, 383, 319}));
    ASSERT_EQ(cam.SetTriggerPosition(50), 0);

    // VIEW: live frames, each newer than the one before (read ahead, or read again when the
    // frame read ahead has grown old).
    ASSERT_EQ(cam.EnterView(), 0);
    ASSERT_TRUE(WaitUntil([&] { return cam.GetStatus() == csView; }));
    int64_t previous = -1;
    // Waits of 0 and 30 ms read soon after the previous frame, and 200 ms lets the frame read
    // ahead grow old. Codes must rise in every case.
    for (int wait : {0, 30, 0, 200}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        ASSERT_EQ(cam.GetFrame(0), 0);
        const int64_t code = FrameCodeOf(cam);
        ASSERT_GE(code, 0) << "the live frame carries a valid frame-number code";
        EXPECT_GT(code, previous);
        previous = code;
        EXPECT_EQ(cam.Buffers.DisplayImage.size(), QSize(256, 128));
    }
    ASSERT_EQ(cam.ReturnToReady(), 0);
    // Leaving VIEW for READY is needed before ARM; the state is polled because the camera changes
    // it asynchronously.
    ASSERT_TRUE(WaitUntil([&] { return cam.GetStatus() == csReady; }));

    // A sentinel value: a segment never triggered must leave TriggerTime unchanged.
    cam.Segment.TriggerTime = 4242.0;
    EXPECT_EQ(cam.ReadTriggerTime(), 0);
    EXPECT_EQ(cam.Segment.TriggerTime, 4242.0) << "a segment never triggered reports year 0";

    ASSERT_EQ(cam.EnterArm(), 0);
    ASSERT_TRUE(WaitUntil([&] { return cam.GetStatus() == csArm; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the ring fills
    ASSERT_EQ(cam.SoftwareTrigger(), 0);
    ASSERT_TRUE(WaitUntil([&] { return cam.GetStatus() == csRecd; }));
    ASSERT_EQ(cam.LoadSegmentInfo(), 0);
    ASSERT_EQ(cam.GetFrameRange(), 0);
    // Pre-trigger frames have negative numbers and the trigger frame is 0. The count is inclusive,
    // so frames -100..99 would make 200, and it cannot exceed the segment's capacity.
    EXPECT_LT(cam.Segment.FirstFrame, 0);
    EXPECT_GT(cam.Segment.LastFrame, 0);
    EXPECT_EQ(cam.Segment.FrameCount, cam.Segment.LastFrame - cam.Segment.FirstFrame + 1);
    EXPECT_LE(cam.Segment.FrameCount, cam.Segment.Segments[static_cast<std::size_t>(segment)].Capacity);
    // Trigger times are days counted from 30 December 1899, the OLE automation date epoch. The
    // window from today - 1 to today + 2 allows for time zones and midnight.
    const double today = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    EXPECT_GE(cam.Segment.TriggerTime, today - 1); // ShowStatus read it on the way to RECD
    EXPECT_LT(cam.Segment.TriggerTime, today + 2);

    // Recorded frames are consecutive sensor frames: their codes differ by their distance.
    ASSERT_EQ(cam.GetFrame(cam.Segment.FirstFrame), 0);
    const int64_t first = FrameCodeOf(cam);
    ASSERT_EQ(cam.GetFrame(0), 0);
    const int64_t trigger = FrameCodeOf(cam);
    ASSERT_EQ(cam.GetFrame(cam.Segment.LastFrame), 0);
    const int64_t last = FrameCodeOf(cam);
    ASSERT_GE(first, 0);
    // For example, with FirstFrame -100 the trigger frame's code is 100 above the first frame's,
    // because no sensor frame is skipped in memory.
    EXPECT_EQ(trigger - first, -cam.Segment.FirstFrame);
    EXPECT_EQ(last - first, cam.Segment.LastFrame - cam.Segment.FirstFrame);
    // CurrentFrame follows the last frame read by GetFrame.
    EXPECT_EQ(cam.Segment.CurrentFrame, cam.Segment.LastFrame);

    // Saved by the driver: progress ends at 101, and the file holds the same frames.
    EXPECT_EQ(cam.GetSaveProgress(), 101) << "no save running";
    const QString path = logDir_.filePath(QStringLiteral("run.kyf"));
    ASSERT_EQ(cam.SaveRecording(path), 0);
    int32_t progress = -1;
    // Progress is polled until it reaches 101 again, which marks the end of the save; the last
    // value is reported on timeout.
    ASSERT_TRUE(WaitUntil([&] {
        progress = cam.GetSaveProgress();
        return progress == 101;
    })) << "last progress "
        << progress;
    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path.toStdString())) << reader.error();
    // The file is checked independently of the object: the same frame count, and the last recorded
    // frame, read by its frame number, carries the same code at byte 384.
    EXPECT_EQ(reader.info().frameCount, cam.Segment.FrameCount);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(reader.readFrame(cam.Segment.LastFrame, frame));
    ASSERT_GE(frame.size(), 384u + 64u);
    EXPECT_EQ(FrameCode(frame.data() + 384), last);
    EXPECT_TRUE(reader.info().hasHostData);
}
