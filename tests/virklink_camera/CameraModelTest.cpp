// The camera base classes: construction defaults, display setters, abstract operations, state
// changes, the model table and centred areas of interest.

#include "virklink/camera/CameraModels.h"
#include "virklink/settings/Globals.h"

#include "TestCameras.h"
#include "tests/support/QtTestApp.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(CameraModel, ConstructionDefaults) {
    // TRecordingCamera comes from TestCameras with a 64 x 48 sensor, and every size-dependent
    // default below follows from that.
    TRecordingCamera cam;
    EXPECT_EQ(cam.Identity.SensorWidth, 64);
    EXPECT_EQ(cam.Identity.SensorHeight, 48);
    EXPECT_EQ(cam.Display.WhiteBalanceMode, 4);
    EXPECT_EQ(cam.Display.Gamma, 0);
    EXPECT_EQ(cam.Display.Chroma, 100);
    EXPECT_EQ(cam.Display.Enhance, 2);
    EXPECT_EQ(cam.Display.Rotation, 0);
    EXPECT_EQ(cam.Display.OutputSize, 0);
    EXPECT_TRUE(cam.Display.SmoothColour);
    EXPECT_FALSE(cam.Display.SpeedBoost);
    EXPECT_FALSE(cam.Display.SubtractBlack);
    // The custom white-balance gains start at 255 for each of the three channels.
    EXPECT_EQ(cam.Display.WbCustom, (std::array<int32_t, 3>{255, 255, 255}));
    EXPECT_FALSE(cam.Live.AutoExposure);
    EXPECT_FALSE(cam.Live.AeRegion.IsSet());
    EXPECT_FALSE(cam.Live.ItRegion.IsSet());
    EXPECT_EQ(cam.Display.CrossHairColour, QColor(Qt::yellow));
    EXPECT_EQ(cam.Analysis.ReticleColour, QColor(Qt::yellow));
    EXPECT_EQ(cam.Analysis.Calibration.Corner, (std::array<double, 4>{-1.0, -1.0, -1.0, -1.0}));
    EXPECT_EQ(cam.Analysis.Calibration.Unit, "Pixels");
    EXPECT_EQ(cam.Analysis.Calibration.Scale, 1.0);
    EXPECT_EQ(cam.Acquisition.FpsList, kBaseFpsList);
    for (const auto& series : cam.Waveform.WaveSeries)
        EXPECT_TRUE(series.empty());
    const FrameBuffers& b = cam.Buffers;
    for (const QImage* image :
         {&b.MosaicImage, &b.DisplayImage, &b.DemosaicImage, &b.BlackRefImage, &b.HostBlackImage}) {
        EXPECT_EQ(image->format(), QImage::Format_BGR888);
        EXPECT_EQ(image->size(), QSize(64, 48));
    }
    // The AOI corners are inclusive, so 0..63 and 0..47 cover all 64 x 48 pixels.
    EXPECT_EQ(cam.Acquisition.Aoi, (TAoi{0, 0, 63, 47}));
}

TEST(CameraModel, DisplaySettersStoreValidValuesOnly) {
    TRecordingCamera cam;
    cam.Display.WbTablesValid = true;
    EXPECT_EQ(cam.SetWhiteBalance(2), 0);
    EXPECT_EQ(cam.Display.WhiteBalanceMode, 2);
    // A new white-balance mode marks the white-balance tables as no longer valid.
    EXPECT_FALSE(cam.Display.WbTablesValid);

    struct Case {
        const char* what;
        std::function<int32_t(int32_t)> set;
        // A pointer to the field lets each case check the stored value after each call.
        const int32_t* field;
        int32_t good, bad;
    };
    // Each case has one value that is accepted and one that is refused. For example, chroma takes
    // 175 but not 225, and rotation takes 270 but not 45.
    const Case cases[] = {
        {"white balance", [&](int32_t v) { return cam.SetWhiteBalance(v); }, &cam.Display.WhiteBalanceMode, 5,
         6},
        {"gamma", [&](int32_t v) { return cam.SetGamma(v); }, &cam.Display.Gamma, 3, 4},
        {"chroma", [&](int32_t v) { return cam.SetChroma(v); }, &cam.Display.Chroma, 175, 225},
        {"rotation", [&](int32_t v) { return cam.SetRotation(v); }, &cam.Display.Rotation, 270, 45},
        {"enhance", [&](int32_t v) { return cam.SetEnhance(v); }, &cam.Display.Enhance, 4, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(c.good), 0) << c.what;
        EXPECT_EQ(*c.field, c.good) << c.what;
        // A refused value returns -1 and leaves the last good value in place.
        EXPECT_EQ(c.set(c.bad), -1) << c.what;
        EXPECT_EQ(*c.field, c.good) << c.what;
    }
}

TEST(CameraModel, MissingOperationsAreCompileErrorsAndUnsupportedOnesAreRefusedAndLogged) {
    // Every back-end operation is pure virtual: only a class that supplies all of them can be
    // made, so a back-end that forgets one does not compile.
    static_assert(std::is_abstract_v<TBaseCamera>);
    static_assert(std::is_abstract_v<TAnyCamera>);
    // TDevicelessCamera supplies every operation, so it can be instantiated and used as a base for
    // the test cameras.
    static_assert(!std::is_abstract_v<TDevicelessCamera>);

    TestApp();
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    VIRKRegistry().DebugPath = logDir.path() + "/";
    VIRKRegistry().DebugFileOn = 1;
    TRecordingCamera cam;
    // Fps is set beforehand, so the check after the refused calls shows they did not change it.
    cam.Acquisition.Fps = 500;
    // An operation this kind of camera does not have is refused with -1 and a log line.
    EXPECT_EQ(cam.GetFps(), -1);
    EXPECT_EQ(cam.GetFrame(0), -1);
    EXPECT_EQ(cam.SoftwareTrigger(), -1);
    QStringList list;
    EXPECT_EQ(cam.GetFpsList(list), -1);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(cam.Acquisition.Fps, 500);
    // Logging is switched off again before the log is read, so the later tests do not keep writing
    // to this folder.
    VIRKRegistry().DebugFileOn = 0;
    QFile log(logDir.path() + "/VIRK.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    for (const char* operation : {"GetFps", "GetFrame", "SoftwareTrigger", "GetFpsList"})
        EXPECT_TRUE(
            lines.contains(QString(" : ") + operation + " is not available for " + TDevicelessCamera::kKind))
            << operation;

    // Operations with a base behaviour succeed.
    EXPECT_EQ(cam.SaveSettings(), 0);
    EXPECT_EQ(cam.RestoreSettings(), 0);
    EXPECT_EQ(cam.WriteSettings(), 0);
}

TEST(CameraModel, SettingsRecordCarriesTheStoredValuesCamerasUse) {
    TVIRKRegistry registry;
    CameraSettings expected;
    // Each stored value, its field in the record and a value different from every default.
    registry.FINFOON = expected.FINFOON = 2;
    registry.fontsize = expected.fontsize = 11;
    registry.Transparent = expected.Transparent = true;
    registry.IgnoreUpscaling = expected.IgnoreUpscaling = true;
    registry.E64Mode = expected.E64Mode = 1;
    registry.ForceCM = expected.ForceCM = 2;
    registry.WBMode = expected.WBMode = 3;
    registry.Chroma = expected.Chroma = 150;
    registry.Gamma = expected.Gamma = 2;
    registry.Enhance = expected.Enhance = 4;
    registry.LowLight = expected.LowLight = 1;
    registry.LiveVidMode = expected.LiveVidMode = 5;
    registry.SIN = expected.SIN = 3;
    registry.SOUT = expected.SOUT = 2;
    // This check proves that expected differs from a default record, so the final comparison
    // cannot pass on defaults alone.
    ASSERT_NE(expected, CameraSettings{});
    EXPECT_EQ(CameraSettings::FromRegistry(registry), expected);
}

TEST(CameraModel, OperatorMessagesGoThroughTheMainWindowsHook) {
    TRecordingCamera cam;
    // With no ShowMessage hook set, the call must not fail.
    cam.TellOperator(TMessageKind::Error, "shown to nobody"); // no hook: logged only

    std::vector<std::pair<TMessageKind, QString>> shown;
    cam.Windows.ShowMessage = [&](TMessageKind kind, const QString& text) { shown.emplace_back(kind, text); };
    cam.TellOperator(TMessageKind::Error, "Unsufficient Disk Space");
    cam.TellOperator(TMessageKind::Warning, "Check the trigger cable");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, TMessageKind::Error);
    EXPECT_EQ(shown[0].second, "Unsufficient Disk Space");
    EXPECT_EQ(shown[1].first, TMessageKind::Warning);
    EXPECT_EQ(shown[1].second, "Check the trigger cable");
}

TEST(CameraModel, StateChangeFiresOncePerChangeAfterStoring) {
    TRecordingCamera cam;
    std::vector<int32_t> seen;
    // The hook reads Status.State, so each value seen shows the state was stored before the
    // callback ran.
    cam.Windows.OnStateChange = [&](TBaseCamera& c) { seen.push_back(c.Status.State); };
    for (int32_t s : {csReady, csView, csView, csArm, csRec, csRecd, csRecd, csView})
        cam.UpdateState(s);
    // csReady fires nothing because it equals the starting state, and repeated csView and csRecd
    // calls fire nothing either.
    EXPECT_EQ(seen, (std::vector<int32_t>{csView, csArm, csRec, csRecd, csView}));

    QString cell;
    int column = -1;
    cam.Windows.ListRow = [&](int col, const QString& text) {
        column = col;
        cell = text;
    };
    const std::pair<int32_t, const char*> names[] = {{0, "READY"}, {1, "VIEW"}, {2, "ARM"}, {3, "REC"},
                                                     {4, "RECD"},  {5, "EXPT"}, {9, "WAIT"}};
    for (const auto& [state, name] : names) {
        cam.Status.State = state;
        cam.ShowStatus();
        EXPECT_EQ(cell, name);
        EXPECT_EQ(column, 2);
    }
}

TEST(CameraModel, FrameTimeAndAdjustedFrameTime) {
    TRecordingCamera cam;
    cam.Acquisition.Fps = 2000;
    cam.Segment.CurrentFrame = -500;
    // Frame time is frame divided by fps, so -500 / 2000 gives -0.25 s; negative frames give
    // negative times.
    EXPECT_FLOAT_EQ(cam.FrameTimeSeconds(), -0.25f);
    cam.Acquisition.Fps = 0;
    // A zero frame rate gives 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(cam.FrameTimeSeconds(), 0.0f);

    cam.Buffers.Frame.Header.FrameTimeMs = 12.5f;
    double ms = 3.0;
    cam.HostData.LayoutLevel = 1075;
    // At layout level 1075 the passed value stays 3.0; at 1076 it is replaced by the header's 12.5
    // ms.
    EXPECT_EQ(cam.AdjustFrameTime(ms), 0);
    EXPECT_EQ(ms, 3.0);
    cam.HostData.LayoutLevel = 1076;
    EXPECT_EQ(cam.AdjustFrameTime(ms), 0);
    EXPECT_EQ(ms, 12.5);
}

TEST(CameraModel, DecodeFrameHeaderFillsHeaderAndWaveSamples) {
    TRecordingCamera cam;
    // All the bytes start at zero, so only the bytes set below affect the decoded fields.
    std::array<uint8_t, 384> bytes{};
    bytes[0] = 0x10;
    bytes[16] = 0x12; // channel 0 sample 0 = 0x123, nibble 4
    bytes[17] = 0x34;
    bytes[96] = 1;
    cam.DecodeFrameHeader(bytes);
    EXPECT_EQ(cam.Buffers.Frame.Header.TimeStampUs, 0x10);
    EXPECT_EQ(cam.Buffers.WaveSamples.Channel[0][0], 0x123);
    // The digital sample is that nibble scaled by 4096, so 4 gives 16384.
    EXPECT_EQ(cam.Buffers.WaveSamples.Digital[0], 4 * 4096);
}

TEST(CameraModel, ModelTable) {
    struct Case {
        const char* code;
        int width, height;
        const char* name1;
        const char* name2;
    };
    const Case cases[] = {
        {"02", 512, 512, "ORV KY512SC ", "Kestryl 512SC"},
        {"13", 1280, 1024, "ORV ZUDivoRI ", "Kestryl MegaSC"},
        {"20", 640, 480, "ORV KY_E64 ", "ORV KY_E "},
        {"21", 1024, 768, "ORV KY_E1024 ", "ORV KY_E "},
        {"34", 1696, 1710, "ORV KY1700CC ", "ORV KY1700CC "},
        {"36", 1024, 1024, "ORV KY1024CC ", "ORV KY1024CC "},
    };
    for (const Case& c : cases) {
        const CameraModelInfo m = LookupCameraModel(c.code);
        EXPECT_TRUE(m.Known) << c.code;
        EXPECT_EQ(m.SensorWidth, c.width) << c.code;
        EXPECT_EQ(m.SensorHeight, c.height) << c.code;
        EXPECT_EQ(m.OverlayName1, c.name1) << c.code;
        EXPECT_EQ(m.OverlayName2, c.name2) << c.code;
    }
    for (const char* genie : {"20", "21", "22"}) {
        // A third argument of 1 replaces both overlay names for codes 20, 21 and 22, and the first
        // name for code 31.
        const CameraModelInfo m = LookupCameraModel(genie, {}, 1);
        EXPECT_EQ(m.OverlayName1, "ORV KY_E_XLRT ");
        EXPECT_EQ(m.OverlayName2, "ORV KY_E_XLRT ");
    }
    EXPECT_EQ(LookupCameraModel("31", {}, 1).OverlayName1, "ORV KY1280CC ");
    // For an unknown code the first name is built from the second argument, and the second name
    // falls back to "Kestryl".
    const CameraModelInfo unknown = LookupCameraModel("77", "Proto");
    EXPECT_FALSE(unknown.Known);
    EXPECT_EQ(unknown.OverlayName1, "ORV Kestryl Proto");
    EXPECT_EQ(unknown.OverlayName2, "Kestryl");
    EXPECT_EQ(NoImageFamilyName("02"), "ORV KESTRYL 512 SC");
    EXPECT_EQ(NoImageFamilyName("13"), "ORV KESTRYL Mega SC");
    // An unlisted code gets the generic family name.
    EXPECT_EQ(NoImageFamilyName("99"), "ORV KESTRYL SC");
}

// A live camera whose SetAOI accepts any rectangle inside the sensor.
class TAoiCamera : public TDevicelessCamera {
public:
    // A 1280 x 1024 sensor leaves room to centre smaller areas.
    TAoiCamera() : TDevicelessCamera(1280, 1024) {}
    int32_t SetAOI(const TAoi& aoi) override {
        Acquisition.Aoi = aoi;
        // ResizeAoiImages makes DisplayImage follow the new AOI, which the loop below checks.
        ResizeAoiImages();
        return 0;
    }
};

TEST(CameraModel, CentredAoiHasEvenEdgesAndResizesImages) {
    TAoiCamera cam;
    struct Case {
        int32_t w, h;
        TAoi aoi;
    };
    const Case cases[] = {
        {640, 480, {320, 272, 959, 751}},
        {1279, 1023, {0, 0, 1278, 1022}}, // (1280-1279)/2 = 0
        {1275, 1019, {2, 2, 1276, 1020}}, // 2.5 -> 2 (even)
        {4000, 4000, {0, 0, 1279, 1023}}, // limited to the sensor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cam.SetCentredAoi(c.w, c.h), 0);
        EXPECT_EQ(cam.Acquisition.Aoi, c.aoi) << c.w << "x" << c.h;
        EXPECT_EQ(cam.Acquisition.Aoi.left % 2, 0);
        EXPECT_EQ(cam.Acquisition.Aoi.top % 2, 0);
        // The AOI width is right - left + 1, so 959 - 320 + 1 = 640 for the first case.
        EXPECT_EQ(cam.Buffers.DisplayImage.size(), QSize(c.aoi.Width(), c.aoi.Height()));
    }
    // A zero width is refused with -1.
    EXPECT_EQ(cam.SetCentredAoi(0, 10), -1);
}

} // namespace
