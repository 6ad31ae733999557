// IKyDrv: the camera driver interface of libvidhost.so.
//
// One driver object serves every camera. Methods keep the automation interface's order, names
// and argument lists; every method returns an HRESULT (S_OK unless stated) and reports its
// outcome through its last argument, p_nStatus (driver failure values -1, -2 and -101; see
// kestryl::link::DriverStatus). Every buffer belongs to the caller; the driver copies into it.
//
// Camera events reach the host through an INotifySink: the driver calls post(message id,
// wParam, lParam) with wParam = camera id * 65536 + value and lParam = the event (0 arrival or
// removal, 1 state, 2 temperature, 3 firmware-update progress). post is never called while the
// driver holds its command lock, so a sink may call back into the driver.
//
// Cameras come from two transports, chosen by the environment variable VIRK_TRANSPORT:
// "sim" (simulated cameras, the sockets in the simulated-camera folder), "usb" (real cameras
// over libusb) or "both" (the default): simulated cameras get the lower camera ids.
//
// Threading: every method may be called from any thread. Camera operations are serialised by one
// command lock shared by all cameras; a background watcher thread polls the connected
// cameras every 200 ms, and each download runs on a save thread of its own.
#pragma once

#include <cstdint>
#include <memory>

namespace vidhost {

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// Identity of the driver class, kept from the original registration.
inline constexpr const char* kClsidKyDrv = "{F59F43B5-5C7D-437D-930F-68907F43068B}";
inline constexpr const char* kIidIKyDrv = "{FAB58D3D-83A6-40F8-90F7-1BCFDAF020CF}";
inline constexpr const char* kLibIdVidhost = "{9A21DD62-02FF-4A90-9569-D6B71B227ABF}";
inline constexpr const char* kProgIdKyDrv = "Vidhost.KyDrv.1";
inline constexpr const char* kVersionIndependentProgIdKyDrv = "Vidhost.KyDrv";
inline constexpr const char* kClassDescription = "CKyDrv Object";
inline constexpr const char* kInterfaceDescription = "IKyDrv Interface";

// Message id the host application registers for camera events.
inline constexpr std::uint32_t kCameraEventMessage = 1125;

// Event kinds (lParam) and the enable index that switches each on.
enum NotifyEvent : std::int32_t {
    NOTIFY_DEVICE = 0,      // wParam 1 arrival, 0 removal
    NOTIFY_STATE = 1,       // wParam camera id * 65536 + state
    NOTIFY_TEMPERATURE = 2, // wParam camera id * 65536 + temperature
    NOTIFY_FPGA = 3,        // wParam camera id * 65536 + (FPGA status & 0xFFFF)
};

// Receives the driver's camera events. post must not block for long: it is called from the
// driver's watcher thread, hot-plug threads and from whichever thread made a driver call.
class INotifySink {
public:
    virtual ~INotifySink() = default;
    virtual void post(std::uint32_t messageId, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// Dates and times are arrays of four 16-bit values: wdate = year, month, day of week, day;
// wtime = hour, minute, second, millisecond.
class IKyDrv {
public:
    virtual ~IKyDrv() = default;

    /* 1 */ virtual HRESULT VIRK_Connect(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 2 */ virtual HRESULT VIRK_Disconnect(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 3 */ virtual HRESULT VIRK_SetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nTop,
                                        std::int32_t nLeft, std::int32_t nBottom, std::int32_t nRight,
                                        std::int32_t* p_nStatus) = 0;
    /* 4 */ virtual HRESULT VIRK_GetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nTop,
                                        std::int32_t* p_nLeft, std::int32_t* p_nBottom,
                                        std::int32_t* p_nRight, std::int32_t* p_nStatus) = 0;
    /* 5 */ virtual HRESULT VIRK_GetStatus(std::int32_t nCamId, std::int32_t nSegId,
                                           std::int32_t* p_nStatus) = 0;
    /* 6 */ virtual HRESULT VIRK_GetFps(std::int32_t nCamId, std::int32_t nSegId,
                                        std::int32_t* p_nStatus) = 0;
    /* 7 */ virtual HRESULT VIRK_SetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFps,
                                        std::int32_t* p_nStatus) = 0;
    /* 8 */ virtual HRESULT VIRK_GetShutter(std::int32_t nCamId, std::int32_t nSegId,
                                            std::int32_t* p_nShutter, std::int32_t* p_nStatus) = 0;
    /* 9 */ virtual HRESULT VIRK_SetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShutter,
                                            std::int32_t* p_nStatus) = 0;
    /* 10 */ virtual HRESULT VIRK_CreateSegment(std::int32_t nCamId, std::int32_t nFrameCount,
                                                std::int32_t* p_nStatus) = 0;
    /* 11 */ virtual HRESULT VIRK_SetTriggerArmMode(std::int32_t nCamId, std::int32_t nMode,
                                                    std::int32_t* p_nStatus) = 0;
    /* 12 */ virtual HRESULT VIRK_SetTriggerValP(std::int32_t nCamId, std::int32_t nSegId,
                                                 std::int32_t nPercent, std::int32_t* p_nStatus) = 0;
    /* 13 */ virtual HRESULT VIRK_SetTriggerValB(std::int32_t nCamId, std::int32_t nSegId,
                                                 std::int32_t nBuffer, std::int32_t* p_nStatus) = 0;
    /* 14 */ virtual HRESULT VIRK_GetVoutStatus(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 15 */ virtual HRESULT VIRK_SetVout(std::int32_t nCamId, std::int32_t nState,
                                          std::int32_t* p_nStatus) = 0;
    /* 16 */ virtual HRESULT VIRK_Trigger(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 17 */ virtual HRESULT VIRK_SetExSyncMode(std::int32_t nCamId, std::int32_t nMode,
                                                std::int32_t* p_nStatus) = 0;
    /* 18 */ virtual HRESULT VIRK_GetExSyncMode(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 19 */ virtual HRESULT VIRK_SetSyncOut(std::int32_t nCamId, std::int32_t nMode,
                                             std::int32_t* p_nStatus) = 0;
    /* 20 */ virtual HRESULT VIRK_GetSyncOut(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 21 */ virtual HRESULT VIRK_GetCurrentSettings(std::int32_t nCamId, std::uint8_t* pSettings,
                                                     std::int32_t nSizeBuff, std::int32_t* p_nStatus) = 0;
    /* 22 */ virtual HRESULT VIRK_ReadEProm(std::int32_t nCamId, std::uint8_t* pEprom_Values,
                                            std::int32_t nSizeBuff, std::int32_t* p_nStatus) = 0;
    /* 23 */ virtual HRESULT VIRK_WriteEprom(std::int32_t nCamId, const std::uint8_t* pEpromValues,
                                             std::int32_t nSizeBuff, std::int32_t* p_nStatus) = 0;
    /* 24 */ virtual HRESULT VIRK_SaveCurrentSettings(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 25 */ virtual HRESULT VIRK_RestoreSavedSettings(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 26 */ virtual HRESULT VIRK_GetMaxUserSize(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 27 */ virtual HRESULT VIRK_GetUserData(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nOffset,
                                              std::int32_t nSize, std::int32_t* p_nStatus) = 0;
    /* 28 */ virtual HRESULT VIRK_SetUserData(std::int32_t nCamId, const std::uint8_t* pData,
                                              std::int32_t nOffset, std::int32_t nSize,
                                              std::int32_t* p_nStatus) = 0;
    /* 29 */ virtual HRESULT VIRK_GetFrameRange(std::int32_t nCamId, std::int32_t nSegId,
                                                std::int32_t* p_nFirst, std::int32_t* p_nLast,
                                                std::int32_t* p_nStatus) = 0;
    /* 30 */ virtual HRESULT VIRK_GetTriggerTime(std::int32_t nCamId, std::int32_t nSegId,
                                                 std::uint16_t* wdate, std::uint16_t* wtime,
                                                 std::int32_t* p_nStatus) = 0;
    /* 31 */ virtual HRESULT VIRK_SetClock(std::int32_t nCamId, const std::uint16_t* wdate,
                                           const std::uint16_t* wtime, std::int32_t* p_nStatus) = 0;
    /* 32 */ virtual HRESULT VIRK_GetClockTime(std::int32_t nCamId, std::uint16_t* wdate,
                                               std::uint16_t* wtime, std::int32_t* p_nStatus) = 0;
    /* 33 */ virtual HRESULT VIRK_SaveToFile(std::int32_t nCamId, std::int32_t nSegId,
                                             std::int32_t nStartFrame, std::int32_t nEndFrame,
                                             const char* p_Filename, std::int32_t* p_nStatus) = 0;
    /* 34 */ virtual HRESULT VIRK_SetDigShift(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShift,
                                              std::int32_t* p_nStatus) = 0;
    /* 35 */ virtual HRESULT VIRK_GetDigShift(std::int32_t nCamId, std::int32_t nSegId,
                                              std::int32_t* p_nStatus) = 0;
    /* 36 */ virtual HRESULT VIRK_SetGain(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nGain,
                                          std::int32_t* p_nStatus) = 0;
    /* 37 */ virtual HRESULT VIRK_GetGain(std::int32_t nCamId, std::int32_t nSegId,
                                          std::int32_t* p_nStatus) = 0;
    /* 38 */ virtual HRESULT VIRK_GetImage(std::int32_t nCamId, std::int32_t nSegId,
                                           std::int32_t nFrameNumber, std::uint8_t* pFrameData,
                                           std::int32_t nBuffSize, std::int32_t* p_nStatus) = 0;
    /* 39 */ virtual HRESULT VIRK_SetVideoMode(std::int32_t nCamId, std::int32_t nVidMode,
                                               std::int32_t bAddDel, std::int32_t* p_nStatus) = 0;
    /* 40 */ virtual HRESULT VIRK_GetVideoMode(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 41 */ virtual HRESULT VIRK_PlayVideo(std::int32_t nCamId, std::int32_t nSegId, std::int32_t PcHandle,
                                            std::int32_t* p_nStatus) = 0;
    /* 42 */ virtual HRESULT VIRK_SetRange(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nStartFn,
                                           std::int32_t nEndFn, std::int32_t* p_nStatus) = 0;
    /* 43 */ virtual HRESULT VIRK_Stop(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) = 0;
    /* 44 */ virtual HRESULT VIRK_Seek(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNo,
                                       std::int32_t PcHandle, std::int32_t* p_nStatus) = 0;
    /* 45 */ virtual HRESULT VIRK_Loop(std::int32_t nCamId, std::int32_t nSegId, std::int32_t PcHandle,
                                       std::int32_t* p_nStatus) = 0;
    /* 46 */ virtual HRESULT VIRK_GetCurrentFrame(std::int32_t nCamId, std::int32_t* p_nSegId,
                                                  std::int32_t* p_nFrameNo, std::int32_t* p_nStatus) = 0;
    /* 47 */ virtual HRESULT VIRK_ShowVideoOverlay(std::int32_t nCamId, std::int32_t nVidOvCmd,
                                                   std::int32_t* p_nStatus) = 0;
    /* 48 */ virtual HRESULT VIRK_GenerateTestData(std::int32_t nCamId, std::int32_t bEnable,
                                                   std::int32_t nTstPat, std::int32_t* p_nStatus) = 0;
    /* 49 */ virtual HRESULT VIRK_GetLastErrorString(char* p_ErrStr, std::int32_t nBuffSize,
                                                     std::int32_t* p_nStatus) = 0;
    /* 50 */ virtual HRESULT VIRK_InitSys() = 0;
    /* 51 */ virtual HRESULT VIRK_GetFrameSize(std::int32_t nCamId, std::int32_t nSegId,
                                               std::int32_t* p_nStatus) = 0;
    /* 52 */ virtual HRESULT VIRK_GetAvailableCameras(std::int32_t* p_aCameraIds, std::int32_t nSizeBuff,
                                                      std::int32_t* p_nStatus) = 0;
    /* 53 */ virtual HRESULT VIRK_MaintainCamera(std::int32_t nCamId, std::int32_t bEnableMaintanence,
                                                 std::int32_t* p_nStatus) = 0;
    /* 54 */ virtual HRESULT VIRK_CaptureReferenceFrame(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 55 */ virtual HRESULT VIRK_EnterViewState(std::int32_t nCamId, std::int32_t nSegId,
                                                 std::int32_t* p_nStatus) = 0;
    /* 56 */ virtual HRESULT VIRK_EnterArmState(std::int32_t nCamId, std::int32_t nSegId,
                                                std::int32_t* p_nStatus) = 0;
    /* 57 */ virtual HRESULT VIRK_TestHardware(std::int32_t nCamId, std::int32_t nTstNo,
                                               std::int32_t* p_nArg2, std::int32_t* p_nArg3,
                                               std::int32_t* p_nArg4, std::int32_t* p_nArg5,
                                               std::int32_t* p_nStatus) = 0;
    /* 58 */ virtual HRESULT VIRK_UpdateFirmware(std::int32_t nCamId, std::int32_t nFwTarget,
                                                 std::int32_t nDataSize, const std::uint8_t* p_FwData,
                                                 std::int32_t* p_nStatus) = 0;
    /* 59 */ virtual HRESULT VIRK_GetReferenceFrame(std::int32_t nCamId, std::uint8_t* pFrameData,
                                                    std::int32_t nBuffSize, std::int32_t* p_nStatus) = 0;
    /* 60 */ virtual HRESULT VIRK_ResetSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 61 */ virtual HRESULT VIRK_ReturnToReady(std::int32_t nCamId, std::int32_t nSegId,
                                                std::int32_t* p_nStatus) = 0;
    /* 62 */ virtual HRESULT VIRK_GetSaveFileStatus(std::int32_t nCamId, std::int32_t nCommand,
                                                    std::int32_t* p_nDone, std::int32_t* p_nPercent,
                                                    std::int32_t* p_nStatus) = 0;
    /* 63 */ virtual HRESULT VIRK_GetTempThresh(std::int32_t nCamId, std::int32_t* p_highThresh,
                                                std::int32_t* p_faultThresh, std::int32_t* p_highClearThresh,
                                                std::int32_t* p_faultClearThresh,
                                                std::int32_t* p_nStatus) = 0;
    /* 64 */ virtual HRESULT VIRK_SetTempThresh(std::int32_t nCamId, std::int32_t highThresh,
                                                std::int32_t faultThresh, std::int32_t highClearThresh,
                                                std::int32_t faultClearThresh, std::int32_t* p_nStatus) = 0;
    /* 65 */ virtual HRESULT VIRK_GetTemp(std::int32_t nCamId, std::int32_t* p_temp,
                                          std::int32_t* p_nStatus) = 0;
    /* 66 */ virtual HRESULT VIRK_RestoreDefaultSettings(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 67 */ virtual HRESULT VIRK_Reboot(std::int32_t nCamId) = 0;
    /* 68 */ virtual HRESULT VIRK_GetSegmentControlRecord(std::int32_t nCamId, std::int32_t nSegId,
                                                          std::uint8_t* pSegRec, std::int32_t nSizeBuff,
                                                          std::int32_t* p_nStatus) = 0;
    /* 69 */ virtual HRESULT VIRK_GetDacs(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nIndex,
                                          std::int32_t* p_nStatus) = 0;
    /* 70 */ virtual HRESULT VIRK_SetDacs(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nIndex,
                                          std::int32_t* p_nStatus) = 0;
    /* 71 */ virtual HRESULT VIRK_SetDefaultSegment(std::int32_t nCamId, std::int32_t nSegment,
                                                    std::int32_t* p_nStatus) = 0;
    /* 72 */ virtual HRESULT VIRK_SetDefaultSegSize(std::int32_t nCamId, std::int32_t nSegSize,
                                                    std::int32_t* p_nStatus) = 0;
    /* 73 */ virtual HRESULT VIRK_GetSerialNumber(std::int32_t nCamId, std::uint8_t* pData,
                                                  std::int32_t* pnSize, std::int32_t* p_nStatus) = 0;
    /* 74 */ virtual HRESULT VIRK_SetNotify(INotifySink* hWindow, std::uint32_t uMessageId) = 0;
    /* 75 */ virtual HRESULT VIRK_MessageEnable(std::int32_t iMessageIndex) = 0;
    /* 76 */ virtual HRESULT VIRK_SetReferenceFrame(std::int32_t nCamId, const std::uint8_t* pFrameData,
                                                    std::int32_t nBuffSize, std::int32_t* p_nStatus) = 0;
    /* 77 */ virtual HRESULT VIRK_GetActiveSegment(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 78 */ virtual HRESULT VIRK_SaveSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 79 */ virtual HRESULT VIRK_GetFpgaStatus(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 80 */ virtual HRESULT VIRK_GetTriggerTimeEx(std::int32_t nCamId, std::int32_t nSegId,
                                                   std::uint16_t* wdate, std::uint16_t* wtime,
                                                   std::int32_t* pUsecs, std::int32_t* p_nStatus) = 0;
    /* 81 */ virtual HRESULT VIRK_SetDoubleExposureMode(std::int32_t nCamId, std::int32_t nMode,
                                                        std::int32_t* p_nStatus) = 0;
    /* 82 */ virtual HRESULT VIRK_GetDoubleExposureMode(std::int32_t nCamId, std::int32_t* p_nStatus) = 0;
    /* 83 */ virtual HRESULT VIRK_GetHeader(std::int32_t nCamId, std::int32_t nSegId,
                                            std::int32_t nFrameNumber, std::uint8_t* pFrameData,
                                            std::int32_t nBuffSize, std::int32_t* p_nStatus) = 0;
    /* 84 */ virtual HRESULT VIRK_SetWaveInserterMode(std::int32_t nCamId, std::int32_t nMode,
                                                      std::int32_t nSamples, std::int32_t* p_nStatus) = 0;
    /* 85 */ virtual HRESULT VIRK_GetWaveInserterMode(std::int32_t nCamId, std::int32_t* p_nMode,
                                                      std::int32_t* p_nSamples, std::int32_t* p_nStatus) = 0;
    /* 86 */ virtual HRESULT VIRK_SetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t nRange,
                                                             std::int32_t* p_nStatus) = 0;
    /* 87 */ virtual HRESULT VIRK_GetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t* p_nRange,
                                                             std::int32_t* p_nStatus) = 0;
    /* 88 */ virtual HRESULT VIRK_SetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t nControl,
                                                                std::int32_t* p_nStatus) = 0;
    /* 89 */ virtual HRESULT VIRK_GetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t* p_nControl,
                                                                std::int32_t* p_nStatus) = 0;
};

} // namespace vidhost

namespace vidhost {

// Beyond IKyDrv: what a camera's download is doing, for a progress display and its error text.
struct SaveJobReport {
    std::int32_t waitingMs; // how long the running download has been waiting for its camera (0: not waiting)
    std::int32_t giveUpMs;  // how long a camera that sends nothing is waited for before the download fails
    char failure[512];      // why the last download could not start or stopped short; "" if it did not
};

} // namespace vidhost

// Creates a driver object (the class Vidhost.KyDrv); the caller owns it and deletes it.
extern "C" vidhost::IKyDrv* Vidhost_CreateKyDrv();

// Fills `report` for camera `camId` of a driver object made by Vidhost_CreateKyDrv: 0, or -1
// (report untouched) for another object, a camera id outside 0..31 or no report.
extern "C" std::int32_t Vidhost_GetSaveJobReport(vidhost::IKyDrv* driver, std::int32_t camId,
                                                 vidhost::SaveJobReport* report);

namespace vidhost {
inline std::unique_ptr<IKyDrv> createKyDrv() {
    return std::unique_ptr<IKyDrv>(Vidhost_CreateKyDrv());
}

inline bool saveJobReport(IKyDrv& driver, std::int32_t camId, SaveJobReport& report) {
    return Vidhost_GetSaveJobReport(&driver, camId, &report) == 0;
}
} // namespace vidhost
