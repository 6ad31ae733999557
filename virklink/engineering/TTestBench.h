#pragma once
// The test bench of engineering mode: the "Debug" page of the main window, whose buttons call
// single camera operations on the current item and show intermediate images (the mosaic, the
// demosaiced image, the black references) in the image control. A button meant for another
// camera family than the current item's, or pressed with no current item, does nothing.
//
// Threading: GUI thread only.

#include <QObject>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TBaseCamera;
class TKYCCCamera;
class TKYGenieCamera;
class TVIRKCamera;
class TVIRKMain;

class TTestBench : public QObject {
    Q_OBJECT
public:
    TTestBench(TVIRKMain& main, QWidget* pageParent);

    // The "Debug" page and the "Debug Pixel Clock" group (placed by the engineering workflow).
    QWidget* Page() const { return page_; }
    QGroupBox* PixelClockGroup() const { return pixelClockGroup_; }

    // The application-wide "FPS Debug" switch (every open item's overlay measures the rate).
    bool FpsDebug() const { return fpsDebug_; }
    // Gives a newly current item the present "FPS Debug" state.
    void ApplyFpsDebug(TBaseCamera* item) const;

    // ---- controls, under the names the operators' notes use --------------------------------
    QPushButton* TestImageBut = nullptr;
    QPushButton* GetImageBut = nullptr;
    QPushButton* GetDigitalShiftBut = nullptr;
    QPushButton* CaptureBlackFrameBut = nullptr;
    QPushButton* CreateRefFrameBut = nullptr;
    QPushButton* InvalidateBlackFrameBut = nullptr;
    QPushButton* ViewRawImageBut = nullptr;
    QPushButton* ViewGreenImageBut = nullptr;
    QPushButton* ViewBlackFrameBut = nullptr;
    QPushButton* ShowCustBBFrameBut = nullptr;
    QPushButton* UseBlackFrameBut = nullptr;
    QPushButton* LowPassBut = nullptr;
    QPushButton* SegRecSizeBut = nullptr;
    QPushButton* GetSegInfoBut = nullptr;
    QPushButton* RebootBut = nullptr;
    QPushButton* AArmBut = nullptr;
    QPushButton* MArmBut = nullptr;
    QButtonGroup* TriggerRadioGroup = nullptr; // ids 0 "Rising Edge", 1 "Falling Edge", 2 "BROC"
    QPushButton* TriggerModeBut = nullptr;
    QPushButton* SetDefSegBut = nullptr;
    QPushButton* FrameDumpBut = nullptr; // "Button3"
    QPushButton* DoubleExposureOnBut = nullptr;
    QPushButton* DoubleExposureOffBut = nullptr;
    QPushButton* FpsDebugBut = nullptr;
    QPushButton* Zoom1000But = nullptr;
    QPushButton* ImagePairBut = nullptr; // "DXImagePair ON" / "DXImagePair OFF"
    QSpinBox* PixelClockSpin = nullptr;
    // Optronis cameras.
    QPushButton* SnapCCFrameBut = nullptr;
    QPushButton* CCLStartBut = nullptr;
    QPushButton* CCLStopBut = nullptr;
    QPushButton* RWBBut = nullptr;
    // Genie cameras: the test stream file and the name of the next direct stream recording.
    QPushButton* StartStreamBut = nullptr;    // "Start Stream" / "STOP STREAM"
    QPushButton* OpenStreamFileBut = nullptr; // "Open Stream File" / "Close Stream File"
    QSpinBox* StreamFrameSpin = nullptr;
    QPushButton* StreamNameBut = nullptr;
    // The wave inserter page's digital input lamps, from bits 0..15 of the spin.
    QPushButton* LampTestBut = nullptr;
    QSpinBox* LampTestSpin = nullptr;

    // The test stream file of the current Genie camera: the save path's "GenieStream.BIN".
    static QString TestStreamPath();

private:
    void BuildPage(QWidget* parent);
    void Connect();
    // The current item when it is a VIRK camera, else null.
    TVIRKCamera* CurrentVirk() const;
    // The current item when it is an Optronis camera, else null.
    TKYCCCamera* CurrentOptronis() const;
    void SnapCCFrameClick();
    // The current item when it is a Genie camera, else null.
    TKYGenieCamera* CurrentGenie() const;
    void StartStreamClick();
    void OpenStreamFileClick();
    void StreamFrameChange(int frame);
    void StreamNameClick();
    // The stream captions for the current item.
    void ShowStreamCaptions();
    // Shows `image` in the image control instead of the display image.
    void ShowInImageControl(const QImage& image) const;
    // Fetches the frame the review controls stand on again and shows the display image.
    void ShowCurrentFrameAgain(TBaseCamera& item) const;

    void TestImageClick();
    void GetImageClick();
    void CaptureBlackFrameClick();
    void CreateRefFrameClick();
    void ViewImageClick(bool demosaiced);
    void UseBlackFrameClick();
    void LowPassClick();
    void GetSegInfoClick();
    void TriggerModeClick();
    void FrameDumpClick();
    void FpsDebugClick();
    void Zoom1000Click();
    void ImagePairClick();
    // The pair button's caption for the current item's flag.
    void ShowImagePairCaption();
    void PixelClockChange(int value);

    TVIRKMain& main_;
    QWidget* page_ = nullptr;
    QGroupBox* pixelClockGroup_ = nullptr;
    bool fpsDebug_ = false;
};
