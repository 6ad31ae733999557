// The "Memory Segment" group with an Optronis camera behind the simulated client library:
// "Define" offers the camera's five sequence counts, the chosen count reaches the camera, and
// switching through the list selects the camera's sequence, each with its own recording.
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/camera/optronis/Cam600Api.h"
#include "virklink/camera/optronis/TCCLibrary.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/service/TCreateSegFrm.h"
#include "virklink/service/TServiceWorkflow.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace mainwindow_test {
namespace {

class OptronisSegmentTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        UseSimulatedOptronis("6:colour:10.0.0.5:SN6;7:mono");
    }

    // "Define", Yes, and the count window as it opened.
    TCreateSegFrm* OpenDefine(TServiceWorkflow& service) {
        CloseOperatorMessages();
        service.DefineButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return !OperatorMessages().isEmpty(); }, kEventTimeoutMs));
        EXPECT_EQ(OperatorMessages().value(0), "Changing memory Segment Setting will destroy and currently "
                                               "recorded data!\n\rDo you want to continue?");
        EXPECT_TRUE(Answer(QMessageBox::Yes));
        TCreateSegFrm* form = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (form = TopWindow<TCreateSegFrm>()) != nullptr; }, kEventTimeoutMs));
        return form;
    }

    // What the camera itself says: multi-sequence mode and its sequence count.
    static std::pair<int, int> CameraMode(const TKYCCCamera& camera) {
        int mode = -1, sequences = -1;
        CCLibrary().Api().CAM_FG_GetAcquisitionMode(&mode, &sequences, camera.Identity.CameraId);
        return {mode, sequences};
    }
};

TEST_F(OptronisSegmentTest, DefineOffersFiveCountsAndEverySequenceKeepsItsOwnRecording) {
    TVIRKMain& window = Window();
    auto* service = new TServiceWorkflow(window);
    ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(window.SelectRow(0));
    auto* camera = dynamic_cast<TKYCCCamera*>(window.CurrentItem());
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->SetSequenceCount(1), 0);
    service->RebuildSegmentList();
    EXPECT_TRUE(service->SegmentGroup()->isVisibleTo(&window));
    EXPECT_TRUE(service->DefineButton()->isEnabled());
    EXPECT_EQ(service->SegmentTotal()->text(), "/1");

    // The five-way choice instead of the spin, at the camera's present count; 4 is taken.
    TCreateSegFrm* form = OpenDefine(*service);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->CountSpin(), nullptr);
    QStringList texts;
    for (std::size_t i = 0; i < TCreateSegFrm::kOptronisCounts.size(); ++i)
        texts << form->CountChoice(i)->text();
    EXPECT_EQ(texts, QStringList({"1", "2", "4", "8", "16"}));
    EXPECT_TRUE(form->CountChoice(0)->isChecked());
    form->CountChoice(2)->click();
    form->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->SegmentList()->count() == 4; }, kEventTimeoutMs));
    EXPECT_EQ(service->SegmentTotal()->text(), "/4");
    EXPECT_EQ(service->SegmentList()->currentText(), "1");
    EXPECT_EQ(CameraMode(*camera), std::make_pair(1, 4));
    EXPECT_EQ(camera->SequenceCount, 4);
    EXPECT_EQ(camera->Segment.SegmentId, 0);

    // Cancel leaves the camera as it is.
    form = OpenDefine(*service);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->CountChoice(2)->isChecked()) << "the present count is chosen";
    form->CountChoice(4)->click();
    form->reject();
    QApplication::processEvents();
    EXPECT_EQ(CameraMode(*camera), std::make_pair(1, 4));
    EXPECT_EQ(service->SegmentList()->count(), 4);

    // A recording in the third sequence, chosen through the list.
    service->SegmentList()->setCurrentIndex(2);
    service->MemSegCBChange(2);
    ASSERT_EQ(camera->Segment.SegmentId, 2);
    EXPECT_EQ(camera->Status.State, csReady);
    ASSERT_EQ(camera->EnterArm(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->GetStatus() == csArm; }, kEventTimeoutMs));
    QTest::qWait(100); // the pre-trigger part fills
    // While armed, the list cannot take the camera to another sequence.
    service->SegmentList()->setCurrentIndex(0);
    service->MemSegCBChange(0);
    EXPECT_EQ(camera->Segment.SegmentId, 2);
    EXPECT_EQ(service->SegmentList()->currentIndex(), 2);
    ASSERT_EQ(camera->SoftwareTrigger(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->GetStatus() == csRecd; }, kEventTimeoutMs));
    QApplication::processEvents();
    EXPECT_EQ(service->SegmentList()->currentIndex(), 2) << "the rebuilt list follows the camera";

    // The first sequence holds nothing: READY; back on the third, its recording again.
    struct Step {
        int index;
        int32_t state;
    };
    for (const Step& step : {Step{0, csReady}, Step{2, csRecd}, Step{3, csReady}, Step{2, csRecd}}) {
        SCOPED_TRACE(step.index);
        service->SegmentList()->setCurrentIndex(step.index);
        service->MemSegCBChange(step.index);
        EXPECT_EQ(camera->Segment.SegmentId, step.index);
        EXPECT_EQ(camera->Status.State, step.state);
        EXPECT_EQ(CCLibrary().Api().CAM_FG_IsSequenceThere(-1, camera->Identity.CameraId) == 0,
                  step.state == csRecd);
    }
    EXPECT_GT(camera->Segment.LastFrame, camera->Segment.FirstFrame);
    ASSERT_EQ(camera->GetFrame(camera->Segment.FirstFrame), 0);

    // A new layout of 16: every recording gone, the first sequence current and READY.
    form = OpenDefine(*service);
    ASSERT_NE(form, nullptr);
    form->CountChoice(4)->click();
    form->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->SegmentList()->count() == 16; }, kEventTimeoutMs));
    EXPECT_EQ(service->SegmentTotal()->text(), "/16");
    EXPECT_EQ(CameraMode(*camera), std::make_pair(1, 16));
    EXPECT_EQ(camera->Segment.SegmentId, 0);
    EXPECT_EQ(camera->Status.State, csReady);
    for (int index : {0, 2})
        EXPECT_NE(CCLibrary().Api().CAM_FG_IsSequenceThere(index, camera->Identity.CameraId), 0) << index;

    // Back to one sequence: single mode.
    form = OpenDefine(*service);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->CountChoice(4)->isChecked());
    form->CountChoice(0)->click();
    form->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->SegmentList()->count() == 1; }, kEventTimeoutMs));
    EXPECT_EQ(CameraMode(*camera), std::make_pair(0, 1));
}

} // namespace
} // namespace mainwindow_test
