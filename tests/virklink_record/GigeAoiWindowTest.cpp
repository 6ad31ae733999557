// The "Custom AOI" button of the record controls with the GigE cameras, through the real main
// window: a Genie camera (Aravis's fake GigE Vision camera on the loopback interface) and
// Optronis cameras behind the simulated client library. The window gets the largest AOI of the
// camera's present rate; what it sends is read back from the camera and seen in the live
// frames and the shown picture.
#include "tests/virklink_camera_genie/GenieTestSupport.h"
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/camera/TFrameGrabThread.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/record/ui/TCAOIFrm.h"
#include "virklink/record/ui/TRecordPanel.h"
#include "virklink/record/ui/TRecordWorkflow.h"
#include "virklink/review/ui/TReviewWorkflow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace mainwindow_test {
namespace {

// One use of the window: the rate chosen first, then either a size typed into the boxes or an
// output format pressed, and a scale factor.
struct AoiCase {
    const char* rate;
    QSize largest;  // the window's maximum width and height at that rate
    QSize typed;    // typed into the size boxes (empty: none)
    int32_t format; // the "CC Upscaling" button pressed (0: none)
    int32_t factor; // the scale button pressed after it (0: none)
    QSize aoi;      // what the camera then has
    QSize shown;    // the picture shown from its live frames
    int32_t code;   // the upscaling code the camera keeps
};

class GigeAoiWindow : public MainWindowTest {
protected:
    TRecordPanel& Panel() { return workflow_->Panel(); }

    // The window with its record and review controls (the review side fills the information
    // panel), connected to the cameras of the test.
    void Open(int expectedItems) {
        TVIRKMain& window = ShowWindow();
        workflow_ = new TRecordWorkflow(window);
        new TReviewWorkflow(window);
        ASSERT_TRUE(Connect());
        ASSERT_EQ(window.ItemCount(), expectedItems) << MainLog().right(2000).toStdString();
    }

    void SelectRate(const QString& rate) {
        QComboBox* rates = Panel().FrameRateCombo;
        const int index = rates->findText(rate);
        ASSERT_GE(index, 0) << "no rate " << rate.toStdString();
        if (rates->currentIndex() != index)
            rates->setCurrentIndex(index);
        ASSERT_EQ(window_->CurrentItem()->Acquisition.Fps, rate.toInt());
    }

    void ToView() {
        if (window_->CurrentItem()->Status.State == csView)
            return;
        Panel().VABut->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window_->CurrentItem()->Status.State == csView; }, kEventTimeoutMs));
        // With several cameras open, the live video shows the current one.
        ASSERT_EQ(window_->LiveThread()->Camera(), window_->CurrentItem());
    }

    // The "Image Size" box of the information panel.
    QString ImageSizeText() const {
        auto* box = window_->findChild<QLineEdit*>(QStringLiteral("ImageSizeEdit"));
        return box != nullptr ? box->text() : QString();
    }

    TCAOIFrm* OpenAoiWindow() {
        EXPECT_TRUE(Panel().CustAOIBut->isEnabled());
        Panel().CustAOIBut->click();
        TCAOIFrm* found = nullptr;
        for (TCAOIFrm* w : window_->findChildren<TCAOIFrm*>())
            if (w->isVisible())
                found = w;
        return found;
    }

    // Live frames of `size` come in and the picture shown from them is `shown`.
    bool LiveFramesOf(QSize size, QSize shown, int channels = 1) {
        TBaseCamera& camera = *window_->CurrentItem();
        const int steps = window_->LiveThread()->StepsRun();
        return QTest::qWaitFor(
            [&] {
                return window_->LiveThread()->StepsRun() > steps + 2 &&
                       camera.Buffers.Frame.Pixels.size() ==
                           static_cast<std::size_t>(size.width() * size.height() * channels) &&
                       camera.Buffers.DisplayImage.size() == shown;
            },
            kEventTimeoutMs);
    }

    // Uses the window as the case says and presses OK.
    void Choose(const AoiCase& c, bool sizeFixed = false) {
        TCAOIFrm* aoi = OpenAoiWindow();
        ASSERT_NE(aoi, nullptr);
        EXPECT_FALSE(aoi->CCUpscaling()->isHidden());
        EXPECT_EQ(aoi->WidthSpin()->isEnabled(), !sizeFixed);
        // The largest AOI of the rate: the "Full HD" format fills the width or the height.
        aoi->UpscaleButton(1)->click();
        if (!sizeFixed) {
            const TAoiSize full = UpscaleFormatAoi(kUpscaleFormats[0], c.largest.width(), c.largest.height());
            EXPECT_EQ(QSize(aoi->AoiWidth(), aoi->AoiHeight()), QSize(full.width, full.height));
        }
        aoi->UpscaleButton(1)->click();
        if (c.typed.isValid()) {
            aoi->WidthSpin()->setValue(c.typed.width());
            aoi->WidthLeft();
            aoi->HeightSpin()->setValue(c.typed.height());
            aoi->HeightLeft();
        }
        if (c.format != 0) {
            ASSERT_TRUE(aoi->UpscaleButton(c.format)->isEnabled());
            aoi->UpscaleButton(c.format)->click();
        }
        if (c.factor != 0)
            aoi->UpscaleButton(c.factor)->click();
        EXPECT_EQ(aoi->UpscaleCode(), c.code);
        aoi->accept();
    }

    // Presses "Default" in a newly opened window.
    void Defaults() {
        TCAOIFrm* aoi = OpenAoiWindow();
        ASSERT_NE(aoi, nullptr);
        aoi->findChild<QPushButton*>(QStringLiteral("DefaultBut"))->click();
    }

    TRecordWorkflow* workflow_ = nullptr; // owned by the main window
};

TEST_F(GigeAoiWindow, GenieCameraTakesTheChosenAoiBehindTheWaitWindowAndDefaultRestoresTheRates) {
    auto fake = kestryl::test::StartFakeCamera();
    ASSERT_NE(fake, nullptr);
    VIRKRegistry().IncludeE = true;
    VIRKRegistry().E10264 = 1;
    VIRKRegistry().GbufferCount = 40;
    Open(1);
    auto* camera = dynamic_cast<TKYGenieCamera*>(window_->CurrentItem());
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->Identity.ModelName, QStringLiteral("E64"));
    ToView();

    // Width boxes are not fitted for a Genie camera; the height is capped at the rate's rows.
    const AoiCase cases[] = {
        {"100", {640, 480}, {400, 300}, 0, 12, {400, 300}, {800, 600}, 12},
        {"500", {640, 256}, {600, 2000}, 0, 0, {600, 256}, {600, 256}, 0},
        {"500", {640, 256}, {}, 4, 0, {341, 256}, {640, 480}, 4},
    };
    for (const AoiCase& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " fps, code " + std::to_string(c.code));
        SelectRate(QString::fromLatin1(c.rate));
        ToView();
        Choose(c);
        // The buffers are re-created behind the wait window, from the event loop.
        Tconform* wait = window_->findChild<Tconform*>();
        ASSERT_NE(wait, nullptr);
        EXPECT_TRUE(wait->isVisible());
        EXPECT_FALSE(wait->isModal());
        EXPECT_EQ(wait->Text(), QStringLiteral("Resizing Buffers ..."));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window_->findChild<Tconform*>() == nullptr; }, kEventTimeoutMs));

        EXPECT_EQ(camera->Acquisition.Aoi.Width(), c.aoi.width());
        EXPECT_EQ(camera->Acquisition.Aoi.Height(), c.aoi.height());
        ASSERT_EQ(camera->GetAOI(), 0);
        EXPECT_EQ(QSize(camera->Acquisition.Aoi.Width(), camera->Acquisition.Aoi.Height()), c.aoi)
            << "as the camera reports it";
        EXPECT_EQ(camera->Display.OutputSize, c.code);
        EXPECT_TRUE(workflow_->CustomAoiInUse(*camera));
        EXPECT_EQ(camera->Status.State, csView);
        EXPECT_TRUE(LiveFramesOf(c.aoi, c.shown))
            << camera->Buffers.Frame.Pixels.size() << " bytes, shown " << camera->Buffers.DisplayImage.width()
            << " x " << camera->Buffers.DisplayImage.height();
        EXPECT_EQ(Panel().AOIEdit->text(), QStringLiteral("%1 x %2").arg(c.aoi.width()).arg(c.aoi.height()));
        if (c.code == 0) {
            EXPECT_TRUE(ImageSizeText().endsWith(QStringLiteral(" *"))) << ImageSizeText().toStdString();
        }
    }

    // A new rate brings the rate's own AOI: the mark goes.
    ASSERT_TRUE(workflow_->CustomAoiInUse(*camera));
    SelectRate(QStringLiteral("100"));
    EXPECT_FALSE(workflow_->CustomAoiInUse(*camera));
    EXPECT_FALSE(ImageSizeText().endsWith(QStringLiteral(" *"))) << ImageSizeText().toStdString();
    SelectRate(QStringLiteral("500"));

    // "Default": the rate's own AOI, no upscaling, no custom mark.
    Defaults();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->findChild<Tconform*>() == nullptr; }, kEventTimeoutMs));
    ASSERT_EQ(camera->GetAOI(), 0);
    EXPECT_EQ(QSize(camera->Acquisition.Aoi.Width(), camera->Acquisition.Aoi.Height()), QSize(640, 256));
    EXPECT_EQ(camera->Display.OutputSize, 0);
    EXPECT_FALSE(workflow_->CustomAoiInUse(*camera));
    EXPECT_FALSE(ImageSizeText().endsWith(QStringLiteral(" *"))) << ImageSizeText().toStdString();
    EXPECT_TRUE(LiveFramesOf({640, 256}, {640, 256}));
    VIRKRegistry().IncludeE = false;
}

class OptronisAoiWindow : public GigeAoiWindow {
protected:
    void SetUp() override {
        GigeAoiWindow::SetUp();
        UseSimulatedOptronis("6:mono;10:mono;9:mono"); // a 1280CC, a 1024CC and a MegaX3CC
    }

    TKYCCCamera* Select(int row) {
        EXPECT_TRUE(window_->SelectRow(row));
        auto* camera = dynamic_cast<TKYCCCamera*>(window_->CurrentItem());
        if (camera != nullptr)
            camera->SettleMs = 0;
        return camera;
    }

    // The size the camera itself delivers.
    static QSize CameraSize(TKYCCCamera& camera) {
        EXPECT_EQ(camera.GetAOI(), 0);
        return {camera.Acquisition.Aoi.Width(), camera.Acquisition.Aoi.Height()};
    }
};

TEST_F(OptronisAoiWindow, ChosenAoiReachesTheCameraAndFixedSizeModelsKeepTheirSize) {
    Open(3);
    TKYCCCamera* camera = Select(0);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->Model.ModelName, QStringLiteral("1280CC"));
    ToView();

    // An Optronis camera's boxes are not fitted: the typed size goes to the camera.
    const AoiCase cases[] = {
        {"1000", {1024, 612}, {}, 2, 0, {1024, 576}, {1280, 720}, 2},
        {"500", {1280, 1024}, {800, 600}, 0, 11, {800, 600}, {1200, 900}, 11},
        {"2000", {640, 444}, {}, 4, 0, {592, 444}, {640, 480}, 4},
    };
    for (const AoiCase& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " fps, code " + std::to_string(c.code));
        SelectRate(QString::fromLatin1(c.rate));
        ToView();
        Choose(c);
        EXPECT_EQ(CameraSize(*camera), c.aoi);
        EXPECT_EQ(camera->Display.OutputSize, c.code);
        EXPECT_TRUE(workflow_->CustomAoiInUse(*camera));
        EXPECT_TRUE(LiveFramesOf(c.aoi, c.shown))
            << camera->Buffers.Frame.Pixels.size() << " bytes, shown " << camera->Buffers.DisplayImage.width()
            << " x " << camera->Buffers.DisplayImage.height() << ", state " << camera->Status.State
            << " boost " << camera->Display.SpeedBoost << " code " << camera->Display.OutputSize << " ignore "
            << camera->Settings.IgnoreUpscaling << ", steps " << window_->LiveThread()->StepsRun()
            << (window_->LiveThread()->IsSuspended() ? " suspended" : "");
        EXPECT_GE(FrameCodeOf(*camera), 0) << "the frame has the camera's row length";
    }
    Defaults();
    EXPECT_EQ(CameraSize(*camera), QSize(640, 444)) << "the largest AOI at 2000 fps";
    EXPECT_EQ(camera->Display.OutputSize, 0);
    EXPECT_FALSE(workflow_->CustomAoiInUse(*camera));
    EXPECT_TRUE(LiveFramesOf({640, 444}, {640, 444}));

    // Models of one size: the boxes are locked and only the upscaling changes.
    struct Fixed {
        int row;
        const char* model;
        const char* rate;
        QSize size;
    };
    for (const Fixed& f :
         {Fixed{1, "1024CC", "300", {1024, 1024}}, Fixed{2, "MegaX3CC", "1000", {1280, 1024}}}) {
        SCOPED_TRACE(f.model);
        TKYCCCamera* fixed = Select(f.row);
        ASSERT_NE(fixed, nullptr);
        ASSERT_EQ(fixed->Model.ModelName, QLatin1String(f.model));
        SelectRate(QString::fromLatin1(f.rate));
        ToView();
        ASSERT_EQ(CameraSize(*fixed), f.size);
        // The largest 5:4 AOI would be the whole size; a size typed anyway is not taken.
        const AoiCase c{f.rate, f.size, {512, 400}, 3, 0, f.size, {1280, 1024}, 3};
        Choose(c, true);
        EXPECT_EQ(CameraSize(*fixed), f.size);
        EXPECT_EQ(fixed->Display.OutputSize, 3);
        EXPECT_TRUE(LiveFramesOf(f.size, {1280, 1024}));
    }
}

} // namespace
} // namespace mainwindow_test
