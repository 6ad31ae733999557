// The GigE cameras' information window and the address change: the texts of the address boxes
// and results, and the windows in the main window on Optronis cameras behind the simulated
// client library.
#include "tests/virklink_mainwindow/MainWindowFixture.h"
#include "virklink/camera/optronis/TKYCCCamera.h"
#include "virklink/service/NetworkAddressText.h"
#include "virklink/service/TOptCamInfo.h"
#include "virklink/service/TServiceWorkflow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mainwindow_test {
namespace {

TEST(NetworkAddressText, BoxesAndTheirNumbers) {
    // AddressBoxes drops the brackets, pads each part to three digits and leaves missing parts
    // empty, so "10.1" still yields four boxes.
    EXPECT_EQ(service::AddressBoxes("[10.0.0.5]"), QStringList({"010", "000", "000", "005"}));
    EXPECT_EQ(service::AddressBoxes("192.168.1.200"), QStringList({"192", "168", "001", "200"}));
    EXPECT_EQ(service::AddressBoxes("10.1"), QStringList({"010", "001", "", ""}));

    struct Case {
        QStringList boxes;
        bool valid;
    };
    // Only four boxes, each an unsigned number from 0 to 255, parse; leading zeros as in "010" are
    // accepted, while an empty box, letters, 256, a sign or a missing fourth box are not.
    const Case cases[] = {
        {{"010", "000", "000", "005"}, true}, {{"255", "255", "255", "254"}, true},
        {{"010", "000", "000", ""}, false},   {{"010", "abc", "000", "005"}, false},
        {{"256", "0", "0", "1"}, false},      {{"-1", "0", "0", "1"}, false},
        {{"+1", "0", "0", "1"}, false},       {{"1", "0", "0"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(service::ParseAddressBoxes(c.boxes).has_value(), c.valid)
            << c.boxes.join('.').toStdString();

    const std::array<int, 4> parts{10, 0, 0, 7};
    EXPECT_EQ(service::ChangeAddressQuestion(parts), "Camera IP will be set to : [10.0.0.7]Are you Sure?");
    // Code 0 reports completion with the new address in brackets, 11 reports that the address was
    // not saved to flash, and -1 is shown in brackets and sets the error flag.
    EXPECT_EQ(service::AddressChangeResult(0, parts).text, "Update Completed [10.0.0.7]");
    EXPECT_FALSE(service::AddressChangeResult(0, parts).error);
    EXPECT_TRUE(service::AddressChangeResult(11, parts).text.startsWith("Update IP Not Saved to Flash."));
    EXPECT_EQ(service::AddressChangeResult(-1, parts).text, "Update IP Failed [-1]");
    EXPECT_TRUE(service::AddressChangeResult(-1, parts).error);
}

class NetworkWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        UseSimulatedOptronis("6:colour:10.0.0.5:SN6;7:mono");
    }

    // A visible window of type T, also among the widgets that are not windows.
    template <typename T> static T* Shown() {
        if (T* window = TopWindow<T>())
            return window;
        // Only a visible match is returned, so a form left hidden by an earlier step is skipped.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<T*>(w); form && form->isVisible())
                return form;
        return nullptr;
    }
};

TEST_F(NetworkWindowTest, OptronisAddressChangeInEngineeringMode) {
    TVIRKMain& window = Window();
    new TServiceWorkflow(window);
    ShowWindow();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(window.ItemCount(), 2);
    ASSERT_TRUE(window.SelectRow(0));
    auto* camera = dynamic_cast<TKYCCCamera*>(window.CurrentItem());
    ASSERT_NE(camera, nullptr);

    // Outside engineering mode: the facts only.
    window.CameraInfo1Click();
    TOptCamInfo* info = Shown<TOptCamInfo>();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->AddressLabel->text(), "10.0.0.5");
    EXPECT_EQ(info->SerialLabel->text(), "SN6");
    EXPECT_EQ(info->ModelLabel->text(), camera->Identity.ModelName);
    EXPECT_TRUE(info->ChangeIpBut->isHidden());
    info->close();
    // The close is processed before engineering mode is switched on and the info window is opened
    // again.
    QApplication::processEvents();

    window.SwitchEngineeringModeOn();
    window.CameraInfo1Click();
    info = Shown<TOptCamInfo>();
    ASSERT_NE(info, nullptr);
    ASSERT_FALSE(info->ChangeIpBut->isHidden());

    // A box that is not a number keeps the window open; nothing reaches the camera.
    info->ChangeIpBut->click();
    TNewIPForm* form = Shown<TNewIPForm>();
    ASSERT_NE(form, nullptr);
    // The form starts from the camera's present address, padded as AddressBoxes pads it.
    EXPECT_EQ(form->Boxes(), QStringList({"010", "000", "000", "005"}));
    // "x5" fails ParseAddressBoxes like the letter case above, so the question is never asked.
    form->AddressBoxes[3]->setText("x5");
    form->accept();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(OperatorMessages().contains("Invalid IP Address"));
    CloseOperatorMessages();
    // The failed parse left the camera's address unchanged.
    EXPECT_EQ(camera->IpAddress, "10.0.0.5");

    // A valid address, confirmed: the camera takes it and the window shows it.
    form->AddressBoxes[3]->setText("007");
    form->accept();
    ASSERT_TRUE(OperatorMessages().contains("Camera IP will be set to : [10.0.0.7]Are you Sure?"))
        << OperatorMessages().join('|').toStdString();
    // The result message comes later, so the next step waits up to five seconds for it.
    Answer(QMessageBox::Yes);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return OperatorMessages().contains("Update Completed [10.0.0.7]"); }, 5000))
        << OperatorMessages().join('|').toStdString();
    CloseOperatorMessages();
    EXPECT_EQ(camera->IpAddress, "10.0.0.7");
    // The open info window's label follows the camera to its new address.
    EXPECT_EQ(info->AddressLabel->text(), "10.0.0.7");

    // Cancel changes nothing and says so.
    info->ChangeIpBut->click();
    form = Shown<TNewIPForm>();
    ASSERT_NE(form, nullptr);
    form->reject();
    EXPECT_TRUE(QTest::qWaitFor([&] { return OperatorMessages().contains("New IP Cancelled"); }, 5000));
    CloseOperatorMessages();
    EXPECT_EQ(camera->IpAddress, "10.0.0.7");
}

} // namespace
} // namespace mainwindow_test
