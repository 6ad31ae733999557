// The test bench's Genie buttons on Aravis's fake GigE Vision camera (a process of its own on the
// loopback interface): the test stream written while the camera runs and read back frame by
// frame, the name of the next direct stream recording; and the lamp test lighting the wave
// inserter page's digital input lamps.
#include "tests/virklink_camera_genie/GenieTestSupport.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/analysis/graphs/ui/TWavePage.h"
#include "virklink/engineering/TEngineeringWorkflow.h"
#include "virklink/engineering/TTestBench.h"
#include "virklink/widgets/TImageView.h"

#include <QPushButton>
#include <QSpinBox>

namespace mainwindow_test {
namespace {

class GenieBenchTest : public MainWindowTest {
protected:
    void TearDown() override {
        CloseOperatorMessages();
        MainWindowTest::TearDown();
        VIRKRegistry().IncludeE = false;
    }
};

TEST_F(GenieBenchTest, StreamButtonsWriteAndReadTheTestStream) {
    auto fake = kestryl::test::StartFakeCamera();
    ASSERT_NE(fake, nullptr);
    TVIRKRegistry& registry = VIRKRegistry();
    registry.IncludeE = true;
    registry.E10264 = 1;
    registry.GbufferCount = 40;
    registry.savepath = dir_.filePath("save");
    QDir().mkpath(registry.savepath);
    registry.KYFStreamFile = dir_.filePath("save/KY_E_STREAM.KYF");
    TVIRKMain& window = Window();
    auto* engineering = new TEngineeringWorkflow(window);
    ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1) << MainLog().right(2000).toStdString();
    ASSERT_TRUE(window.SelectRow(0));
    auto* camera = dynamic_cast<TKYGenieCamera*>(window.CurrentItem());
    ASSERT_NE(camera, nullptr);
    window.SwitchEngineeringModeOn();
    TTestBench& bench = engineering->TestBench();
    ASSERT_EQ(camera->SetFps(100), 0);

    // Start: the camera appends every frame; stop: the file is closed at a whole record.
    const QString path = registry.savepath + "/GenieStream.BIN";
    constexpr qint64 kRecord = 64 + 640 * 480;
    EXPECT_EQ(bench.StartStreamBut->text(), "Start Stream");
    bench.StartStreamBut->click();
    EXPECT_EQ(bench.StartStreamBut->text(), "STOP STREAM");
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->TestStreamRecords() >= 8; }, kEventTimeoutMs));
    bench.StartStreamBut->click();
    EXPECT_EQ(bench.StartStreamBut->text(), "START STREAM");
    EXPECT_FALSE(camera->TestStreamWriting());
    const qint64 records = camera->TestStreamRecords();
    EXPECT_EQ(QFileInfo(path).size(), records * kRecord);

    // Read back: frame n of the file in the image control; past the end, "End of File".
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    bench.OpenStreamFileBut->click();
    EXPECT_EQ(bench.OpenStreamFileBut->text(), "Close Stream File");
    const int shown = window.ImageControl()->ImagesShown();
    bench.StreamFrameSpin->setValue(3);
    EXPECT_GT(window.ImageControl()->ImagesShown(), shown);
    ASSERT_EQ(camera->Buffers.Frame.Pixels.size(), 640u * 480u);
    EXPECT_TRUE(std::equal(camera->Buffers.Frame.Pixels.begin(), camera->Buffers.Frame.Pixels.end(),
                           reinterpret_cast<const uint8_t*>(bytes.constData()) + 3 * kRecord + 64));
    EXPECT_TRUE(OperatorMessages().isEmpty());
    bench.StreamFrameSpin->setValue(static_cast<int>(records));
    EXPECT_EQ(OperatorMessages(), QStringList{"End of File"});
    CloseOperatorMessages();
    bench.OpenStreamFileBut->click();
    EXPECT_EQ(bench.OpenStreamFileBut->text(), "Open Stream File");
    EXPECT_FALSE(camera->TestStreamReading());

    // Stream name: the first free three-digit name after the setting's name.
    for (const char* taken : {"save/KY_E_STREAM000.kyf", "save/KY_E_STREAM001.kyf"}) {
        QFile f(dir_.filePath(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    bench.StreamNameBut->click();
    const QString expected = dir_.filePath("save/KY_E_STREAM002.kyf");
    EXPECT_EQ(camera->StreamRecordingName(), expected);
    EXPECT_TRUE(MainLog().contains("KYF : " + expected + "\n"));
}

TEST_F(GenieBenchTest, WithoutAGenieCameraOnlyTheLampTestActs) {
    VIRKRegistry().savepath = dir_.path();
    TVIRKMain& window = Window();
    auto* engineering = new TEngineeringWorkflow(window);
    auto* page = new TWavePage(window);
    ShowWindow();
    TTestBench& bench = engineering->TestBench();
    for (const int word : {0x80A5, 0xFFFF, 0x0000, 0x4002}) {
        bench.LampTestSpin->setValue(word);
        bench.LampTestBut->click();
        for (int bit = 0; bit < 16; ++bit)
            EXPECT_EQ(page->LampOn(bit), ((word >> bit) & 1) != 0) << std::hex << word << " bit " << bit;
    }

    // The stream buttons need a Genie camera as the current item.
    bench.StartStreamBut->click();
    bench.OpenStreamFileBut->click();
    EXPECT_EQ(bench.StartStreamBut->text(), "Start Stream");
    EXPECT_EQ(bench.OpenStreamFileBut->text(), "Open Stream File");
    EXPECT_FALSE(QFile::exists(TTestBench::TestStreamPath()));
    EXPECT_TRUE(OperatorMessages().isEmpty());
}

} // namespace
} // namespace mainwindow_test
