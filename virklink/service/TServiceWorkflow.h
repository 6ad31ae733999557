#pragma once
// The camera service part of the main window: the "Memory Segment" group on the "Control" page
// (segment list, "Define" with its count window, switching the current segment), the firmware
// update windows (automatic at connect, manual behind the service code), the camera information
// window, the DAC window and the network address window. It plugs into TVIRKMain through
// TWindowHooks (RebuildSegmentList, SelectedSegment, AutomaticFirmwareUpdate, CameraInfo) and
// the window's FirmwareUpgradeRequested / AdjustDacsRequested signals.
//
// Life: created in app/main.cpp right after the record workflow, as a child of the main window.
//
// Threading: GUI thread only. Questions and windows open without blocking (open() and the
// finished signal); the one exception is the automatic firmware update, which the connect
// procedure waits for: it runs the window's own event loop, as a modal window does.

#include <QObject>
#include <QPointer>

#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TBaseCamera;
class TVIRKCamera;
class TKYCCCamera;
class TOptCamInfo;
class TVIRKMain;
class TDACForm;

class TServiceWorkflow : public QObject {
    Q_OBJECT
public:
    explicit TServiceWorkflow(TVIRKMain& main);
    ~TServiceWorkflow() override;

    // ---- memory segments ------------------------------------------------------------------
    QGroupBox* SegmentGroup() const { return MemSegGrp_; }
    QComboBox* SegmentList() const { return MemSegCB_; }
    QLabel* SegmentTotal() const { return totseglab_; }
    QPushButton* DefineButton() const { return MemSegDefineBut_; }

    void RebuildSegmentList();
    // The segment chosen in the list (1-based), 1 when the list is empty.
    int32_t SelectedSegment() const;
    // Switches the current camera to list index `index` (segment index + 1).
    void MemSegCBChange(int index);
    // "Define": the question, the count window, the layout.
    void MemSegDefineButClick();
    // Lays the current VIRK camera out as `segments` equal segments and shows them; the
    // Define window's OK and the information window's "Reset Camera" end here.
    void LayOutSegments(TVIRKCamera& camera, int32_t segments);

    // ---- firmware ---------------------------------------------------------------------------
    // Settings > "Firmware Upgrade" after the service code: the manual window.
    void ShowManualFirmwareUpdate(TVIRKCamera* camera);
    // The connect procedure's automatic update; true when it completed (the camera was told to
    // restart and must be closed).
    bool AutomaticFirmwareUpdate(TVIRKCamera& camera);

    // ---- information, DAC and network windows ---------------------------------------------
    void CameraInfoClick();
    void ShowDacWindow(TVIRKCamera* camera);

private:
    // The information window of an Optronis or Genie camera, and the Optronis address change.
    void GigeCameraInfo(TBaseCamera& item);
    void ChangeOptronisAddress(TKYCCCamera& camera, TOptCamInfo* info);
    void BuildSegmentGroup();
    void InstallHooks();
    void AfterSegmentChange();
    void FillSegmentList(int32_t count, int32_t selected);
    // Optronis cameras keep 1, 2, 4, 8 or 16 sequences, numbered from 0.
    void RebuildOptronisList(TKYCCCamera& camera);
    // `select`: the camera is told to change to the sequence (else it already has it).
    void SwitchOptronisSequence(TKYCCCamera& camera, int32_t index, bool select);
    void DefineOptronisSequences(TKYCCCamera& camera);
    void SetOptronisSequences(TKYCCCamera& camera, int32_t count);

    TVIRKMain& main_;
    QGroupBox* MemSegGrp_ = nullptr;
    QComboBox* MemSegCB_ = nullptr;
    QLabel* totseglab_ = nullptr;
    QPushButton* MemSegDefineBut_ = nullptr;
    // The camera and segment the list showed last: a segment another part chose meanwhile
    // (auto re-arm) is kept instead of the camera's active one.
    const TBaseCamera* listCamera_ = nullptr;
    int32_t listSegment_ = 0;
    QPointer<TDACForm> dacForm_;
};
