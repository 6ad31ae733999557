// The graph windows on the offscreen platform: what the chart draws (gaps, axes by unit,
// inverted lines), the cursor and the list view, moving and removing channels, the dialogs as
// the operator answers them, the T/HIS export chain, image export read back by OpenCV and an
// XML reader, and the live histogram.
#include "tests/support/QtTestApp.h"
#include "virklink/analysis/graphs/ui/TABgraph.h"
#include "virklink/analysis/graphs/ui/TGraphDialogs.h"
#include "virklink/analysis/graphs/ui/THisto.h"

#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Builds n samples with time start + i * interval and value f(i), both stored as float, and sets
// the name, units, interval and start time to match.
std::unique_ptr<TABChannel> MakeChannel(const QString& name, const QString& unit, int n, double start,
                                        double interval, const std::function<double(int)>& f) {
    std::vector<float> t(static_cast<std::size_t>(n)), v(t.size());
    for (int i = 0; i < n; ++i) {
        t[static_cast<std::size_t>(i)] = static_cast<float>(start + i * interval);
        v[static_cast<std::size_t>(i)] = static_cast<float>(f(i));
    }
    auto c = std::make_unique<TABChannel>(t, v);
    c->Name = name;
    c->ValueUnit = unit;
    c->TimeUnit = QStringLiteral("Time [s]");
    c->SampleInterval = interval;
    c->StartTime = start;
    return c;
}

// Polls the top-level widgets for up to 5 s until a visible one of type T appears, returning the
// last match in the list, or nullptr on timeout; the tests open dialogs and then look for them
// here.
template <typename T> T* OpenWindow() {
    T* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<T*>(w); d != nullptr && d->isVisible())
                    found = d;
            return found != nullptr;
        },
        5000);
    return found;
}

// Texts of every visible message box, in top-level widget order.
QStringList VisibleMessages() {
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            texts << box->text();
    return texts;
}

// Answers every visible message box with Ok and lets the event loop act on it, so the next check
// starts without stale boxes.
void CloseMessages() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->done(QMessageBox::Ok);
    QApplication::processEvents();
}

class GraphWindow : public ::testing::Test {
protected:
    // Each test starts from a fresh shown window and waits until it is exposed, so the chart has a
    // real size before anything is drawn.
    void SetUp() override {
        TestApp();
        graph_ = new TABgraph;
        graph_->resize(900, 560);
        graph_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graph_));
    }
    // Message boxes are answered first, then every top-level window, including ones a test made
    // with new or dialogs it left open, is queued for deletion.
    void TearDown() override {
        CloseMessages();
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QApplication::processEvents();
    }
    // QPointer turns null once the window is deleted instead of dangling.
    QPointer<TABgraph> graph_;
};

} // namespace

TEST_F(GraphWindow, ChartGapsAxesByUnitCursorListAndInvert) {
    // 1000 samples at 1 ms from 0.1 s; -1.0 at sample 400 leaves a gap.
    graph_->AddChannel(MakeChannel("cam1 : Analog Channel 1", "Volts", 1000, 0.1, 0.001,
                                   [](int i) { return i == 400 ? -1.0 : 2.0 * std::sin(i * 0.01); }));
    // With a single channel, its name becomes the window and chart title.
    EXPECT_EQ(graph_->windowTitle(), QStringLiteral("cam1 : Analog Channel 1"));
    EXPECT_EQ(graph_->Chart()->title(), QStringLiteral("cam1 : Analog Channel 1"));
    // One unit so far, so no right axis exists.
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::RightY), nullptr);
    EXPECT_EQ(graph_->Channel(0).Colour, QColor(Qt::red)) << "first table colour";
    std::vector<std::vector<QPointF>> runs = graph_->DrawnRuns(0);
    // Sample 400 sits at 0.1 + 400 × 0.001 = 0.5 s; as a gap it belongs to neither run, so the
    // first ends before and the second starts after 0.5.
    ASSERT_EQ(runs.size(), 2u) << "the -1.0 sample splits the line";
    EXPECT_LT(runs[0].back().x(), 0.1 + 0.4 - 1e-6);
    EXPECT_GT(runs[1].front().x(), 0.1 + 0.4 + 1e-6);

    // A second channel in "g": the right axis, the window becomes "VIRK Graph".
    graph_->AddChannel(MakeChannel("cam1 : Sled", "g", 500, 0.1, 0.002, [](int i) { return 0.01 * i; }));
    ASSERT_EQ(graph_->ChannelCount(), 2);
    // A second channel replaces the single-channel title with the generic one.
    EXPECT_EQ(graph_->windowTitle(), QStringLiteral("VIRK Graph"));
    ASSERT_NE(graph_->Axis(TABgraph::TAxisId::RightY), nullptr);
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::LeftY)->titleText(), QStringLiteral("Volts"));
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::RightY)->titleText(), QStringLiteral("g"));
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::X)->titleText(), QStringLiteral("Time [s]"));
    // The g channel's 0.01 × 499 = 4.99 sets the right axis, while the left stays near the sine's
    // ±2.
    EXPECT_GE(graph_->Axis(TABgraph::TAxisId::RightY)->max(), 4.99);
    EXPECT_LE(graph_->Axis(TABgraph::TAxisId::LeftY)->max(), 2.2) << "the g channel does not stretch Volts";
    EXPECT_EQ(graph_->Channel(1).Colour, QColor(Qt::blue));

    // Cursor: inside the range the list (of the first channel) follows, before the start it
    // keeps its row.
    QTableView* list = graph_->ListView();
    EXPECT_EQ(graph_->ListTitle(), QStringLiteral("cam1 : Analog Channel 1"));
    EXPECT_EQ(list->model()->rowCount(), 1000);
    // At 0.12 s the index is (0.12 - 0.1) / interval: 20 for the 1 ms channel, 10 for the 2 ms
    // one.
    graph_->SetTimeCursor(0.1 + 0.02);
    EXPECT_EQ(graph_->CursorIndex(0), 20);
    EXPECT_EQ(graph_->CursorIndex(1), 10);
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 20);
    // Sample 20 is 2 sin(0.2) ≈ 0.397, shown with two decimals; sample 10 of the g channel is
    // 0.10.
    EXPECT_EQ(graph_->LegendY(0), QStringLiteral("Y:0.40 Volts"));
    EXPECT_EQ(graph_->LegendY(1), QStringLiteral("Y:0.10 g"));
    EXPECT_EQ(graph_->LegendX(1), QStringLiteral("X:0.120 Time [s]"));
    graph_->SetTimeCursor(0.05);
    // 0.05 s is 50 samples before the start, so the index goes negative and the list selection is
    // left alone.
    EXPECT_EQ(graph_->CursorIndex(0), -50);
    EXPECT_EQ(list->selectionModel()->selectedRows().value(0).row(), 20) << "before the start: unchanged";
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Time [s]"));
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Volts"));
    // The gap sample is listed as NULL rather than -1.
    EXPECT_EQ(list->model()->index(400, 2).data().toString(), QStringLiteral("NULL"));

    // Invert the sine twice: negated, then exactly as drawn at first.
    const int volts = 0;
    const auto first = graph_->DrawnRuns(volts);
    graph_->SetSelected(volts, true);
    graph_->InvertSelected();
    const auto inverted = graph_->DrawnRuns(volts);
    ASSERT_EQ(inverted.size(), first.size());
    // Inversion negates the drawn points, and negating twice is exact in floating point, so the
    // second call restores equality.
    EXPECT_EQ(inverted[0][5].y(), -first[0][5].y());
    graph_->InvertSelected();
    EXPECT_EQ(graph_->DrawnRuns(volts), first);

    // Zoomed to 50 samples: every sample is drawn; the undo gives the full range back.
    graph_->ZoomTo(0.2, 0.25);
    EXPECT_GE(graph_->DrawnRuns(volts)[0].size(), 50u);
    EXPECT_LE(graph_->DrawnRuns(volts)[0].size(), 53u);
    graph_->UndoZoom();
    EXPECT_LE(graph_->Axis(TABgraph::TAxisId::X)->min(), 0.1 + 1e-6);
    // The last sample is at 0.1 + 999 × 0.001 = 1.099 s, so the full range is back.
    EXPECT_GE(graph_->Axis(TABgraph::TAxisId::X)->max(), 1.09);
}

TEST_F(GraphWindow, ChannelsMoveBetweenWindowsAndTheTrashRemovesThem) {
    graph_->AddChannel(MakeChannel("A", "Volts", 10, 0, 1, [](int i) { return i; }));
    graph_->AddChannel(MakeChannel("B", "Volts", 10, 0, 1, [](int i) { return -i; }));
    // B and A are selected and both inverted; A is then deselected, so B alone is selected and
    // inverted.
    graph_->SetSelected(1, true);
    graph_->SetSelected(0, true);
    graph_->InvertSelected();
    graph_->SetSelected(0, false);

    auto* target = new TABgraph;
    target->show();
    target->AddChannel(MakeChannel("C", "g", 5, 0, 1, [](int) { return 1; }));
    // DropFrom copies the source's selected channels into this window.
    target->DropFrom(*graph_);
    ASSERT_EQ(target->ChannelCount(), 2);
    EXPECT_EQ(target->Channel(0).Name, QStringLiteral("B")) << "only the selected channel";
    EXPECT_FALSE(target->Channel(0).Inverted) << "a copy is not inverted";
    // The copy's values match the inverted source's, so inversion is kept in the flag, not in
    // Values.
    EXPECT_EQ(target->Channel(0).Values, graph_->Channel(1).Values);
    EXPECT_EQ(graph_->ChannelCount(), 2) << "the source keeps its channels";

    graph_->DropFrom(*graph_);
    // A window refuses its own channels with a message instead of duplicating them.
    EXPECT_EQ(VisibleMessages(), QStringList{"You cannot drop a channel onto it's own graph"});
    CloseMessages();

    // The chart dragged onto its own trash can: the drop the can receives removes B.
    QWidget* trash = nullptr;
    // The trash can is found as the child label that accepts drops.
    for (QLabel* l : graph_->findChildren<QLabel*>())
        if (l->acceptDrops())
            trash = l;
    ASSERT_NE(trash, nullptr);
    QMimeData mime;
    // The drag data names its source window by address, as a decimal number.
    mime.setData("application/x-kestryl-graph-channels",
                 QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(graph_.data()))));
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(trash, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(trash, &drop);
    // The can removes the selected channel B from the window it names, leaving A.
    ASSERT_EQ(graph_->ChannelCount(), 1);
    EXPECT_EQ(graph_->Channel(0).Name, QStringLiteral("A"));
    // Another window's chart is not taken by this can.
    mime.setData("application/x-kestryl-graph-channels",
                 QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(target))));
    QDragEnterEvent foreign(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so the result reflects only what the can's handler decides.
    foreign.ignore();
    QApplication::sendEvent(trash, &foreign);
    EXPECT_FALSE(foreign.isAccepted());
}

TEST_F(GraphWindow, DialogsAnswerRenameScaleAxisAndTHisExportChain) {
    // -1.0 at sample 3 makes it a gap; samples are 0.5 s apart.
    graph_->AddChannel(MakeChannel("ch 1", "Volts", 10, 0, 0.5, [](int i) { return i == 3 ? -1.0 : i; }));
    graph_->AddChannel(MakeChannel("ch 2", "Volts", 10, 0, 0.5, [](int i) { return 2 * i; }));

    // Scale: "abc" counts as 1, y doubled and the unit renamed.
    graph_->SetSelected(0, true);
    graph_->OpenScaleDialogs();
    auto* scale = OpenWindow<TScaleGraphFrm>();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->windowTitle(), QStringLiteral("Edit Axis Data For ch 1"));
    // An unreadable time factor counts as 1, so time 2 × 0.5 = 1.0 stays as checked below.
    scale->TimeFactorEdit->setText("abc");
    scale->ValueUnitEdit->setText("mV");
    scale->ValueFactorEdit->setText("1000");
    scale->accept();
    EXPECT_EQ(graph_->Channel(0).ValueUnit, QStringLiteral("mV"));
    // Value 2 × 1000 = 2000 with the factor applied.
    EXPECT_FLOAT_EQ(graph_->Channel(0).Values[2], 2000.0f);
    EXPECT_FLOAT_EQ(graph_->Channel(0).Times[2], 1.0f);
    // The gap stays a gap after scaling.
    EXPECT_TRUE(graph_->Channel(0).IsGap(3));
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::RightY)->titleText(), QStringLiteral("Volts"))
        << "the first channel's unit changed, so ch 2 moved right";

    // Axis dialog: a manual range on the left axis; a refused range changes nothing.
    graph_->OpenAxisDialog(TABgraph::TAxisId::LeftY);
    auto* axis = OpenWindow<TSetAxisFrm>();
    ASSERT_NE(axis, nullptr);
    axis->ManualRadio->setChecked(true);
    axis->MinEdit->setText("5");
    axis->MaxEdit->setText("oops");
    // A non-numeric limit is refused: a message box appears and the dialog stays open.
    axis->accept();
    EXPECT_TRUE(axis->isVisible()) << "a bad number keeps the dialog open";
    CloseMessages();
    axis->MaxEdit->setText("25000");
    axis->MinEdit->setText("-5");
    axis->LabelEdit->setText("Millivolts");
    axis->accept();
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::LeftY)->min(), -5.0);
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::LeftY)->max(), 25000.0);
    EXPECT_EQ(graph_->Axis(TABgraph::TAxisId::LeftY)->titleText(), QStringLiteral("Millivolts"));

    // Rename: the caption and chart title (two channels: the names stay).
    graph_->OpenRenameDialog();
    auto* rename = OpenWindow<QInputDialog>();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->windowTitle(), QStringLiteral("Rename Graph Form"));
    // The proposed name is the current title.
    EXPECT_EQ(rename->textValue(), QStringLiteral("VIRK Graph"));
    rename->setTextValue("Sled run 4");
    rename->accept();
    EXPECT_EQ(graph_->windowTitle(), QStringLiteral("Sled run 4"));
    EXPECT_EQ(graph_->Chart()->title(), QStringLiteral("Sled run 4"));
    EXPECT_EQ(graph_->Channel(0).Name, QStringLiteral("ch 1"));

    // T/HIS export: a dialog per channel; the first saved, the second cancelled.
    QTemporaryDir dir;
    // One save dialog opens per channel, in channel order.
    graph_->ExportTHis();
    auto* save = OpenWindow<QFileDialog>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->windowTitle(), QStringLiteral("Save ch 1 as..."));
    EXPECT_EQ(save->nameFilters(), QStringList{"Time History T/HIS (*.dat)"});
    save->selectFile(dir.filePath("ch1.dat"));
    static_cast<QDialog*>(save)->accept();
    QApplication::processEvents();
    auto* second = OpenWindow<QFileDialog>();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Save ch 2 as..."));
    second->reject();
    QApplication::processEvents();
    // Cancelling a channel reports it by name.
    EXPECT_EQ(VisibleMessages(), QStringList{"Save of ch 2 Cancelled"});
    QFile file(dir.filePath("ch1.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 29);
    EXPECT_EQ(lines[2].trimmed(), "mV");
    EXPECT_EQ(lines[14].trimmed(), "$NOS_10");
    EXPECT_EQ(lines[15].trimmed(), "$SPS_2");
    EXPECT_EQ(lines[19 + 2].trimmed(), "1 2000");
    EXPECT_EQ(lines[19 + 3].trimmed(), "1.5 0") << "the gap is written as 0";
    CloseMessages();

    // A name the file-name check refuses stops the export with its message.
    graph_->ExportTHis();
    auto* bad = OpenWindow<QFileDialog>();
    ASSERT_NE(bad, nullptr);
    // The '|' fails the file-name check, so nothing is written.
    bad->selectFile(dir.filePath("a|b.dat"));
    static_cast<QDialog*>(bad)->accept();
    QApplication::processEvents();
    EXPECT_EQ(VisibleMessages(), QStringList{"Filename not valid"});
    EXPECT_FALSE(QFile::exists(dir.filePath("a|b.dat")));
}

TEST_F(GraphWindow, ImagesReadBackByOtherReaders) {
    graph_->AddChannel(
        MakeChannel("ch 1", "Volts", 2000, 0, 0.001, [](int i) { return std::sin(i * 0.01); }));
    QTemporaryDir dir;
    QString error;
    const QString png = dir.filePath("graph.png");
    // The format follows the extension: PNG here, SVG below, both at the requested size.
    ASSERT_TRUE(graph_->SaveImage(png, QSize(800, 600), &error)) << error.toStdString();
    const cv::Mat image = cv::imread(png.toStdString(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, 800);
    EXPECT_EQ(image.rows, 600);
    // The channel is drawn in red (BGR in OpenCV): a good number of pure red pixels.
    int red = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            // OpenCV stores pixels as BGR, so p[2] is red.
            red += p[2] > 200 && p[1] < 60 && p[0] < 60;
        }
    EXPECT_GT(red, 500);

    const QString svg = dir.filePath("graph.svg");
    ASSERT_TRUE(graph_->SaveImage(svg, QSize(800, 600), &error)) << error.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int paths = 0;
    bool title = false;
    while (!xml.atEnd()) {
        xml.readNext();
        // Line shapes may come out as path or polyline elements, so both are counted.
        if (xml.isStartElement() && (xml.name() == u"path" || xml.name() == u"polyline"))
            ++paths;
        if (xml.isStartElement() && xml.name() == u"title")
            title = xml.readElementText() == QStringLiteral("ch 1");
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(paths, 5);
    EXPECT_TRUE(title);

    // Saving into a directory that does not exist returns false.
    EXPECT_FALSE(graph_->SaveImage(dir.filePath("missing/graph.png"), QSize(800, 600), &error));
}

TEST(LiveHistogram, ShowsTheChosenCountsOnlyWhileVisible) {
    TestApp();
    THisto histo;
    THisto::Counts lum{}, r{}, g{}, b{};
    for (int i = 0; i < 256; ++i) {
        lum[static_cast<std::size_t>(i)] = i * 3;
        r[static_cast<std::size_t>(i)] = 255 - i;
        g[static_cast<std::size_t>(i)] = i % 7;
        b[static_cast<std::size_t>(i)] = 1;
    }
    histo.ShowHistograms(r, g, b, lum);
    // Counts sent while hidden are not drawn at all.
    EXPECT_EQ(histo.Updates(), 0) << "hidden: nothing drawn";
    histo.show();
    histo.ShowHistograms(r, g, b, lum);
    ASSERT_EQ(histo.Points(0).size(), 256);
    // Series 0 is luminance by default: bin 100 holds 100 × 3 = 300.
    EXPECT_EQ(histo.Points(0)[100], QPointF(100, 300));
    EXPECT_TRUE(histo.Points(1).isEmpty());
    histo.ShowHistograms(r, g, b, lum, THisto::RedGreenBlue);
    EXPECT_TRUE(histo.Points(0).isEmpty());
    // In RedGreenBlue mode luminance is cleared and series 1 to 3 carry red, green and blue: red
    // bin 0 is 255 - 0, blue bin 9 is 1.
    EXPECT_EQ(histo.Points(1)[0], QPointF(0, 255));
    EXPECT_EQ(histo.Points(3)[9], QPointF(9, 1));
    // Closing only hides it.
    histo.close();
    EXPECT_FALSE(histo.isVisible());
    // Without delete-on-close the stack-owned window survives its close.
    EXPECT_FALSE(histo.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(histo.windowTitle(), QStringLiteral("Histogram"));
}
