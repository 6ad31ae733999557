/*
 * Declares TCKyDrv, the concrete vidhost::IKyDrv that the rest of the application calls for camera
 * control, so callers depend only on the vidhost interface while this class decides where the real
 * driver comes from. A caller's VIRK_* call reaches the private Object() accessor, which hands
 * back a raw IKyDrv pointer to forward to. When there is nothing to forward to, the static
 * NoDriver helper builds the failure result from the status pointer alone. The once flag, the
 * handed-in flag and the owned pointer are the only state, and every method and calling thread
 * shares them. No call order is required: any method, HasDriver included, may be the first.
 */
#pragma once
// The application's handle on the camera driver: a thin forwarding wrapper over IKyDrv. The
// driver object itself (libvidhost.so's class Vidhost.KyDrv) is created through the library's
// exported factory on the first call, or handed in at construction; every VIRK_* method passes
// its arguments unchanged to the method of the same name and returns its results. Destroying
// the wrapper destroys the driver object.
//
// When the driver object cannot be created, every method returns E_FAIL and writes -1 to
// p_nStatus (when the method has one), so callers see an ordinary driver failure.
//
// Threading: as IKyDrv, every method may be called from any thread; the driver object is
// created once, by whichever call comes first.

#include "vidhost/IKyDrv.h"

#include <cstdint>
#include <memory>
#include <mutex>

// Marked final, so no subclass can change the forwarding. It still fits anywhere a vidhost::IKyDrv
// is expected, including as the driver handed to another TCKyDrv's constructor.
class TCKyDrv final : public vidhost::IKyDrv {
public:
    using HRESULT = vidhost::HRESULT;
    using INotifySink = vidhost::INotifySink;

    // The driver object is created by the first call.
    TCKyDrv();
    // Wraps `driver` (for a driver built with chosen transports); null counts as "cannot create".
    explicit TCKyDrv(std::unique_ptr<vidhost::IKyDrv> driver);
    // Declared override, so the base destructor is virtual and deleting a TCKyDrv through an
    // IKyDrv pointer still runs this destructor and releases the owned driver.
    ~TCKyDrv() override;
    // driver_ is a sole owner and std::once_flag can be neither copied nor moved, so the class
    // supports neither. These deletions make that explicit, and they also suppress the implicit
    // move operations.
    TCKyDrv(const TCKyDrv&) = delete;
    TCKyDrv& operator=(const TCKyDrv&) = delete;

    // True once a driver object exists (creating it if no call has yet).
    bool HasDriver();

    // Most methods share one shape: camera id first, often a segment id next, then inputs, then
    // out-pointers, with p_nStatus last. Because arguments reach the driver unchanged, ids and
    // ranges are checked there or nowhere.
    HRESULT VIRK_Connect(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_Disconnect(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    // The AOI is given as four edges in top, left, bottom, right order. VIRK_GetAoi returns them
    // through four out-pointers in that same order.
    HRESULT VIRK_SetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nTop, std::int32_t nLeft,
                        std::int32_t nBottom, std::int32_t nRight, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nTop, std::int32_t* p_nLeft,
                        std::int32_t* p_nBottom, std::int32_t* p_nRight, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetStatus(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    // Several getters here (GetFps, GetStatus and, further down, GetGain, GetDigShift,
    // GetFrameSize, GetVideoMode) have no separate value out-pointer. Whatever they report arrives
    // through p_nStatus alone.
    HRESULT VIRK_GetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFps,
                        std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nShutter,
                            std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShutter,
                            std::int32_t* p_nStatus) override;
    HRESULT VIRK_CreateSegment(std::int32_t nCamId, std::int32_t nFrameCount,
                               std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetTriggerArmMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetTriggerValP(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nPercent,
                                std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetTriggerValB(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nBuffer,
                                std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetVoutStatus(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetVout(std::int32_t nCamId, std::int32_t nState, std::int32_t* p_nStatus) override;
    HRESULT VIRK_Trigger(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetExSyncMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetExSyncMode(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetSyncOut(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetSyncOut(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    // Buffer calls pair a byte pointer with an int32 size. Since the wrapper passes both on as
    // given, the caller must keep the pointer valid for at least that many bytes for the whole
    // call.
    HRESULT VIRK_GetCurrentSettings(std::int32_t nCamId, std::uint8_t* pSettings, std::int32_t nSizeBuff,
                                    std::int32_t* p_nStatus) override;
    HRESULT VIRK_ReadEProm(std::int32_t nCamId, std::uint8_t* pEprom_Values, std::int32_t nSizeBuff,
                           std::int32_t* p_nStatus) override;
    // Write-direction buffers (WriteEprom, SetUserData, UpdateFirmware, SetDacs,
    // SetReferenceFrame) are const, so the driver is only promised read access to them.
    HRESULT VIRK_WriteEprom(std::int32_t nCamId, const std::uint8_t* pEpromValues, std::int32_t nSizeBuff,
                            std::int32_t* p_nStatus) override;
    HRESULT VIRK_SaveCurrentSettings(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_RestoreSavedSettings(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetMaxUserSize(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    // User data is addressed by offset plus size. The size available is what VIRK_GetMaxUserSize
    // reports through its status pointer.
    HRESULT VIRK_GetUserData(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nOffset,
                             std::int32_t nSize, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetUserData(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nOffset,
                             std::int32_t nSize, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetFrameRange(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nFirst,
                               std::int32_t* p_nLast, std::int32_t* p_nStatus) override;
    // Date and time travel as separate uint16 pointers. VIRK_SetClock takes them const, as inputs;
    // the Get variants write through them.
    HRESULT VIRK_GetTriggerTime(std::int32_t nCamId, std::int32_t nSegId, std::uint16_t* wdate,
                                std::uint16_t* wtime, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetClock(std::int32_t nCamId, const std::uint16_t* wdate, const std::uint16_t* wtime,
                          std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetClockTime(std::int32_t nCamId, std::uint16_t* wdate, std::uint16_t* wtime,
                              std::int32_t* p_nStatus) override;
    // The file name is a plain const char pointer, passed through unchanged, together with an
    // inclusive-looking frame range. VIRK_GetSaveFileStatus reports progress through its done and
    // percent pointers.
    HRESULT VIRK_SaveToFile(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nStartFrame,
                            std::int32_t nEndFrame, const char* p_Filename, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetDigShift(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShift,
                             std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetDigShift(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetGain(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nGain,
                         std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetGain(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetImage(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNumber,
                          std::uint8_t* pFrameData, std::int32_t nBuffSize, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetVideoMode(std::int32_t nCamId, std::int32_t nVidMode, std::int32_t bAddDel,
                              std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetVideoMode(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    // PcHandle is an int32 passed straight to the driver. The wrapper never interprets it.
    HRESULT VIRK_PlayVideo(std::int32_t nCamId, std::int32_t nSegId, std::int32_t PcHandle,
                           std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetRange(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nStartFn,
                          std::int32_t nEndFn, std::int32_t* p_nStatus) override;
    HRESULT VIRK_Stop(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_Seek(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNo, std::int32_t PcHandle,
                      std::int32_t* p_nStatus) override;
    HRESULT VIRK_Loop(std::int32_t nCamId, std::int32_t nSegId, std::int32_t PcHandle,
                      std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetCurrentFrame(std::int32_t nCamId, std::int32_t* p_nSegId, std::int32_t* p_nFrameNo,
                                 std::int32_t* p_nStatus) override;
    HRESULT VIRK_ShowVideoOverlay(std::int32_t nCamId, std::int32_t nVidOvCmd,
                                  std::int32_t* p_nStatus) override;
    HRESULT VIRK_GenerateTestData(std::int32_t nCamId, std::int32_t bEnable, std::int32_t nTstPat,
                                  std::int32_t* p_nStatus) override;
    // Takes no camera id, unlike most calls here. With no driver object it still fails through the
    // shared path, so p_nStatus receives -1 rather than any text.
    HRESULT VIRK_GetLastErrorString(char* p_ErrStr, std::int32_t nBuffSize, std::int32_t* p_nStatus) override;
    // Has no status pointer, so when no driver object exists the HRESULT is the only sign of
    // failure. The same holds for VIRK_Reboot, VIRK_SetNotify and VIRK_MessageEnable.
    HRESULT VIRK_InitSys() override;
    HRESULT VIRK_GetFrameSize(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    // Fills a caller-owned array of at most nSizeBuff camera ids. The ids returned are the values
    // the other methods accept as nCamId.
    HRESULT VIRK_GetAvailableCameras(std::int32_t* p_aCameraIds, std::int32_t nSizeBuff,
                                     std::int32_t* p_nStatus) override;
    HRESULT VIRK_MaintainCamera(std::int32_t nCamId, std::int32_t bEnableMaintanence,
                                std::int32_t* p_nStatus) override;
    HRESULT VIRK_CaptureReferenceFrame(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_EnterViewState(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_EnterArmState(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_TestHardware(std::int32_t nCamId, std::int32_t nTstNo, std::int32_t* p_nArg2,
                              std::int32_t* p_nArg3, std::int32_t* p_nArg4, std::int32_t* p_nArg5,
                              std::int32_t* p_nStatus) override;
    HRESULT VIRK_UpdateFirmware(std::int32_t nCamId, std::int32_t nFwTarget, std::int32_t nDataSize,
                                const std::uint8_t* p_FwData, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetReferenceFrame(std::int32_t nCamId, std::uint8_t* pFrameData, std::int32_t nBuffSize,
                                   std::int32_t* p_nStatus) override;
    HRESULT VIRK_ResetSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_ReturnToReady(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetSaveFileStatus(std::int32_t nCamId, std::int32_t nCommand, std::int32_t* p_nDone,
                                   std::int32_t* p_nPercent, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetTempThresh(std::int32_t nCamId, std::int32_t* p_highThresh, std::int32_t* p_faultThresh,
                               std::int32_t* p_highClearThresh, std::int32_t* p_faultClearThresh,
                               std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetTempThresh(std::int32_t nCamId, std::int32_t highThresh, std::int32_t faultThresh,
                               std::int32_t highClearThresh, std::int32_t faultClearThresh,
                               std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetTemp(std::int32_t nCamId, std::int32_t* p_temp, std::int32_t* p_nStatus) override;
    HRESULT VIRK_RestoreDefaultSettings(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_Reboot(std::int32_t nCamId) override;
    HRESULT VIRK_GetSegmentControlRecord(std::int32_t nCamId, std::int32_t nSegId, std::uint8_t* pSegRec,
                                         std::int32_t nSizeBuff, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetDacs(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nIndex,
                         std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetDacs(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nIndex,
                         std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetDefaultSegment(std::int32_t nCamId, std::int32_t nSegment,
                                   std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetDefaultSegSize(std::int32_t nCamId, std::int32_t nSegSize,
                                   std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetSerialNumber(std::int32_t nCamId, std::uint8_t* pData, std::int32_t* pnSize,
                                 std::int32_t* p_nStatus) override;
    // The sink is a raw INotifySink pointer forwarded as-is, so nothing in this declaration ties
    // its lifetime to the wrapper.
    HRESULT VIRK_SetNotify(INotifySink* hWindow, std::uint32_t uMessageId) override;
    HRESULT VIRK_MessageEnable(std::int32_t iMessageIndex) override;
    HRESULT VIRK_SetReferenceFrame(std::int32_t nCamId, const std::uint8_t* pFrameData,
                                   std::int32_t nBuffSize, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetActiveSegment(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_SaveSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetFpgaStatus(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    // Same inputs as VIRK_GetTriggerTime, plus pUsecs for a finer-grained part of the trigger
    // time.
    HRESULT VIRK_GetTriggerTimeEx(std::int32_t nCamId, std::int32_t nSegId, std::uint16_t* wdate,
                                  std::uint16_t* wtime, std::int32_t* pUsecs,
                                  std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetDoubleExposureMode(std::int32_t nCamId, std::int32_t nMode,
                                       std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetDoubleExposureMode(std::int32_t nCamId, std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetHeader(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNumber,
                           std::uint8_t* pFrameData, std::int32_t nBuffSize,
                           std::int32_t* p_nStatus) override;
    // The wave-inserter calls come in set/get pairs. Each getter returns its values through
    // separate out-pointers, apart from p_nStatus.
    HRESULT VIRK_SetWaveInserterMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t nSamples,
                                     std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetWaveInserterMode(std::int32_t nCamId, std::int32_t* p_nMode, std::int32_t* p_nSamples,
                                     std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t nRange,
                                            std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t* p_nRange,
                                            std::int32_t* p_nStatus) override;
    HRESULT VIRK_SetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t nControl,
                                               std::int32_t* p_nStatus) override;
    HRESULT VIRK_GetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t* p_nControl,
                                               std::int32_t* p_nStatus) override;

private:
    // Shared by every forwarding method and by HasDriver. It returns a non-owning pointer into
    // driver_, which stays valid only while this wrapper lives.
    vidhost::IKyDrv* Object();
    // Static, so a failure result can be produced without touching instance state. It takes only
    // the status pointer, because that pointer is the one thing it may have to write.
    static HRESULT NoDriver(std::int32_t* p_nStatus);

    // Guards the one-time creation of the driver object, so concurrent first calls from different
    // threads produce a single driver.
    std::once_flag created_;
    // Defaults to false, the state left by the default constructor, where the driver object must
    // come from creation on first use.
    bool handedIn_ = false;
    // The one owner of the driver object. Reset or destroyed only with the wrapper, it is what
    // makes destroying a TCKyDrv destroy the driver.
    std::unique_ptr<vidhost::IKyDrv> driver_;
};
