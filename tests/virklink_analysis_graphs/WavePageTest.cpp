// The "Wave Inserter" page in the main window with a real simulated camera: the inserter set up
// by "Apply", the live scope and lamps fed from live frame headers, and a recording with the
// inserter on plotted in graph windows whose samples follow the simulated scene's sine waves.
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/analysis/graphs/ui/TABgraph.h"
#include "virklink/analysis/graphs/ui/THisto.h"
#include "virklink/analysis/graphs/ui/TWavePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <cmath>
#include <numbers>

using namespace mainwindow_test;

namespace {

// The simulated camera's inserter: sample i of packed channel c in sensor frame n.
int SceneRaw(int64_t n, int samples, int i, int c) {
    const int64_t g = n * samples + i;
    const double phase = 2.0 * std::numbers::pi * double(g % 500) / 500.0 + c * std::numbers::pi / 2;
    return std::clamp(2048 + int(std::lround(1800.0 * std::sin(phase))), 0, 4095);
}

uint32_t SensorFrameNumber(const TBaseCamera& camera) {
    const auto& raw = camera.Buffers.Frame.Header.Raw;
    return uint32_t(raw[12]) | uint32_t(raw[13]) << 8 | uint32_t(raw[14]) << 16 | uint32_t(raw[15]) << 24;
}

class WavePage : public MainWindowTest {};

} // namespace

TEST_F(WavePage, ApplyLiveMonitorAndRecordedSineWavesInGraphs) {
    StartCamera();
    TVIRKMain& window = ShowWindow();
    auto* page = new TWavePage(window);
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 1);
    ASSERT_TRUE(window.SelectRow(0));
    auto* cam = dynamic_cast<TVIRKCamera*>(window.CurrentItem());
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(page->PageShown()) << "shown for a VIRK camera";
    EXPECT_TRUE(page->Settings->isEnabled());

    // "2 Channel Analog - 8 Digital Bits", "± 5.0 v": range code 50, base line 50, only the
    // buttons 1 and 3.
    page->WIModeCombo->setCurrentIndex(2);
    EXPECT_EQ(page->SamplesCombo->count(), 6);
    EXPECT_EQ(page->SamplesCombo->currentText(), QStringLiteral("20"));
    page->AnalogRangeCombo->setCurrentIndex(4);
    page->ApplyBut->click();
    EXPECT_EQ(cam->Waveform.WaveChannels, 2);
    EXPECT_EQ(cam->Waveform.WaveRange, 50);
    EXPECT_EQ(cam->HostData.WaveRange, 50) << "the host data block carries the setting";
    EXPECT_EQ(page->JvSimScope1->BaseLine(), 50);
    const int samples = cam->Waveform.WaveSamplesPerFrame;
    EXPECT_EQ(page->SamplesCombo->currentText(), QString::number(samples));
    for (int n = 1; n <= 4; ++n) {
        const bool shown = n == 1 || n == 3;
        EXPECT_EQ(!page->PlotBut[std::size_t(n - 1)]->isHidden(), shown) << n;
        EXPECT_EQ(!page->LiveChannelBut[std::size_t(n - 1)]->isHidden(), shown) << n;
    }
    // The camera reads back what it was given.
    cam->Waveform = {};
    cam->GetWaveInserter();
    EXPECT_EQ(cam->Waveform.WaveChannels, 2);
    EXPECT_EQ(cam->Waveform.WaveRange, 50);

    // Live: the scope shows the first sample of channel 0 of the frame shown, the lamps its
    // digital word.
    page->LiveMonitorBut->setChecked(true);
    window.Hooks.ShowHistogram();
    ASSERT_EQ(cam->EnterView(), 0);
    QSignalSpy live(&window, &TVIRKMain::LiveFrameShown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.size() >= 5; }, kEventTimeoutMs)) << "no live frames";
    const WaveSampleSet& shown = cam->Buffers.WaveSamples;
    EXPECT_EQ(page->JvSimScope1->Last(), TWavePage::ScopeValue(shown.Channel[0][0]));
    for (int bit = 0; bit < 16; ++bit)
        EXPECT_EQ(page->LampOn(bit), ((shown.Digital[0] >> bit) & 1) != 0) << bit;
    // The digital nibble of both channels is the scene's (g / 8) mod 16, so bits 12-15 and 8-11
    // show the same value.
    EXPECT_EQ((shown.Digital[0] >> 12) & 0xF, (shown.Digital[0] >> 8) & 0xF);
    EXPECT_GT(page->Histogram()->Updates(), 0) << "the visible histogram follows live video";
    page->LiveMonitorBut->setChecked(false);
    page->Histogram()->close();

    // Record: arm, let the ring fill, trigger, and mark 300 frames.
    ASSERT_EQ(cam->ReturnToReady(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam->GetStatus() == csReady; }, kEventTimeoutMs));
    ASSERT_EQ(cam->EnterArm(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam->GetStatus() == csArm; }, kEventTimeoutMs));
    QTest::qWait(500);
    ASSERT_EQ(cam->SoftwareTrigger(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam->GetStatus() == csRecd; }, kEventTimeoutMs));
    ASSERT_EQ(cam->LoadSegmentInfo(), 0);
    ASSERT_EQ(cam->GetFrameRange(), 0);
    ASSERT_LT(cam->Segment.FirstFrame + 300, cam->Segment.LastFrame);
    cam->Segment.SaveStart = cam->Segment.FirstFrame + 10;
    cam->Segment.SaveEnd = cam->Segment.SaveStart + 299;
    cam->Waveform.WaveLoaded = false;

    // Plot 1 (channel 0) and plot 3 (channel 2: the second packed channel in two-channel mode).
    TABgraph* g1 = page->PlotClick(1);
    ASSERT_NE(g1, nullptr) << OperatorMessages().join('|').toStdString();
    TABgraph* g3 = page->PlotClick(3);
    ASSERT_NE(g3, nullptr);
    ASSERT_EQ(page->Graphs().size(), 2u);
    const TABChannel& c1 = g1->Channel(0);
    const TABChannel& c3 = g3->Channel(0);
    EXPECT_EQ(c1.Name, cam->Identity.Nickname + " : Analog Channel 1");
    EXPECT_EQ(c3.Name, cam->Identity.Nickname + " : Analog Channel 3");
    EXPECT_EQ(c1.ValueUnit, QStringLiteral("Volts"));
    EXPECT_EQ(c1.TimeUnit, QStringLiteral("Time [s]"));
    EXPECT_EQ(c1.Colour, QColor(Qt::red));
    EXPECT_EQ(c3.Colour, QColor(0, 128, 0));
    ASSERT_EQ(c1.SampleCount, 300 * samples);
    const double fps = cam->Acquisition.Fps;
    EXPECT_DOUBLE_EQ(c1.SampleInterval, 1.0 / (fps * samples));
    EXPECT_FLOAT_EQ(c1.StartTime, float(cam->Segment.SaveStart / fps));

    // Every sample against the scene's formula, frame by frame (sensor frame from its header).
    int compared = 0;
    for (int f = 0; f < 300; f += 7) {
        const int32_t frame = cam->Segment.SaveStart + f;
        ASSERT_EQ(cam->GetFrame(frame), 0);
        const int64_t n = SensorFrameNumber(*cam);
        for (int i = 0; i < samples; ++i) {
            const std::size_t at = std::size_t(f * samples + i);
            const double v0 = (SceneRaw(n, samples, i, 0) - 2047.5) / 4095.0 * 5.0;
            const double v1 = (SceneRaw(n, samples, i, 1) - 2047.5) / 4095.0 * 5.0;
            ASSERT_NEAR(c1.Values[at], v0, 1e-5) << "frame " << frame << " sample " << i;
            ASSERT_NEAR(c3.Values[at], v1, 1e-5) << "frame " << frame << " sample " << i;
            ASSERT_NEAR(c1.Times[at], (double(frame) * samples + i) / (fps * samples), 1e-6);
            ++compared;
        }
    }
    EXPECT_GT(compared, 40 * samples);

    // The frame shown moves every graph's cursor: frame SaveStart + 100 is sample 100 * s.
    emit window.FrameShown(cam, cam->Segment.SaveStart + 100);
    EXPECT_EQ(g1->CursorIndex(0), 100 * samples);
    EXPECT_EQ(g3->CursorIndex(0), 100 * samples);
    EXPECT_EQ(g1->ListView()->selectionModel()->selectedRows().value(0).row(), 100 * samples);

    // More than 5000 frames marked: one sample per frame, "Sub Sampled" locked, the name marked.
    cam->Segment.SaveStart = cam->Segment.FirstFrame;
    cam->Segment.SaveEnd = cam->Segment.LastFrame;
    if (cam->Segment.FrameCount > 5000) {
        page->ResetClick();
        EXPECT_TRUE(page->SubSampledCheck->isChecked());
        EXPECT_FALSE(page->SubSampledCheck->isEnabled());
    }
    page->SubSampledCheck->setEnabled(true);
    page->SubSampledCheck->setChecked(false);
    page->SubSampledCheck->click(); // the operator's click checks it and clears the loaded flag
    ASSERT_TRUE(page->SubSampledCheck->isChecked());
    EXPECT_FALSE(cam->Waveform.WaveLoaded);
    cam->Segment.SaveEnd = cam->Segment.SaveStart + 99;
    TABgraph* summary = page->PlotClick(1);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Channel(0).Name, cam->Identity.Nickname + " : Analog Channel 1 {\u00a7}");
    EXPECT_EQ(summary->Channel(0).SampleCount, 100);
    EXPECT_DOUBLE_EQ(summary->Channel(0).SampleInterval, 1.0 / fps);

    // A closed window leaves the list.
    g1->close();
    QApplication::processEvents();
    EXPECT_EQ(page->Graphs().size(), 2u);
    ASSERT_EQ(cam->ReturnToReady(), 0);
}
