/*
 * Gives the VIRK_ calls through one vidhost::IKyDrv, either handed to the constructor or created
 * with vidhost::createKyDrv on first use. Object() creates the driver at most once under
 * std::call_once, so constructing a TCKyDrv never touches the driver itself. Each VIRK_ method
 * forwards its arguments unchanged and returns the driver's HRESULT. Without a driver, the method
 * returns E_FAIL through NoDriver, which sets the status out-parameter to -1 where the call has
 * one. Every other output is written only by the driver, so with no driver those outputs keep what
 * they held.
 */
#include "virklink/camera/virk/TCKyDrv.h"

using vidhost::HRESULT;
using vidhost::IKyDrv;
using vidhost::INotifySink;

// Leaves driver creation to the first call of Object().
TCKyDrv::TCKyDrv() = default;

// Uses the given driver as is and never calls createKyDrv. A null pointer passed here therefore
// makes every call of this object fail through NoDriver.
TCKyDrv::TCKyDrv(std::unique_ptr<IKyDrv> driver) : handedIn_(true), driver_(std::move(driver)) {}

TCKyDrv::~TCKyDrv() = default;

// The once flag makes creation happen a single time even when several threads make their first
// call together. If createKyDrv yields null, the lambda still returns normally, so creation is
// never retried.
IKyDrv* TCKyDrv::Object() {
    std::call_once(created_, [this] {
        if (!handedIn_)
            driver_ = vidhost::createKyDrv();
    });
    return driver_.get();
}

// Triggers creation if it has not happened yet. Calling it up front tells whether later VIRK_
// calls will reach a driver.
bool TCKyDrv::HasDriver() {
    return Object() != nullptr;
}

// The shared failure path. Callers that check only the HRESULT, and callers that check only the
// status, both see a failure.
HRESULT TCKyDrv::NoDriver(std::int32_t* p_nStatus) {
    if (p_nStatus != nullptr)
        *p_nStatus = -1;
    return vidhost::E_FAIL;
}

// A connect made as the very first call also bears the cost of creating the driver.
HRESULT TCKyDrv::VIRK_Connect(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Connect(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// With no driver, nothing is disconnected; the failure shows only as E_FAIL and status -1.
HRESULT TCKyDrv::VIRK_Disconnect(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Disconnect(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// Corners go in top, left, bottom, right order, exactly as received. With no driver the status is
// -1; FramesPerSegment, when given that status as its frame count, returns 0 for any value of 20
// or less.
HRESULT TCKyDrv::VIRK_SetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nTop, std::int32_t nLeft,
                             std::int32_t nBottom, std::int32_t nRight, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetAoi(nCamId, nSegId, nTop, nLeft, nBottom, nRight, p_nStatus)
                        : NoDriver(p_nStatus);
}

// The four corner outputs are written only by the driver. Read them only after a successful
// HRESULT.
HRESULT TCKyDrv::VIRK_GetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nTop,
                             std::int32_t* p_nLeft, std::int32_t* p_nBottom, std::int32_t* p_nRight,
                             std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetAoi(nCamId, nSegId, p_nTop, p_nLeft, p_nBottom, p_nRight, p_nStatus)
                        : NoDriver(p_nStatus);
}

// This call answers only through p_nStatus; with no driver that value is -1 for every segment.
HRESULT TCKyDrv::VIRK_GetStatus(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetStatus(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// There is no output besides p_nStatus, so a caller reading it as a result gets -1 when there is
// no driver.
HRESULT TCKyDrv::VIRK_GetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetFps(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// nFps is not range-checked here; any limit comes from the driver.
HRESULT TCKyDrv::VIRK_SetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFps,
                             std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetFps(nCamId, nSegId, nFps, p_nStatus) : NoDriver(p_nStatus);
}

// p_nShutter is left as it was when there is no driver; only p_nStatus changes.
HRESULT TCKyDrv::VIRK_GetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nShutter,
                                 std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetShutter(nCamId, nSegId, p_nShutter, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShutter,
                                 std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetShutter(nCamId, nSegId, nShutter, p_nStatus) : NoDriver(p_nStatus);
}

// nFrameCount is forwarded unchanged. The odd counts FramesPerSegment produces are not enforced
// here, and a count of 0 would still be passed on.
HRESULT TCKyDrv::VIRK_CreateSegment(std::int32_t nCamId, std::int32_t nFrameCount, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_CreateSegment(nCamId, nFrameCount, p_nStatus) : NoDriver(p_nStatus);
}

// The mode value is passed through without translation.
HRESULT TCKyDrv::VIRK_SetTriggerArmMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetTriggerArmMode(nCamId, nMode, p_nStatus) : NoDriver(p_nStatus);
}

// The percentage is not limited to 0..100 here.
HRESULT TCKyDrv::VIRK_SetTriggerValP(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nPercent,
                                     std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetTriggerValP(nCamId, nSegId, nPercent, p_nStatus) : NoDriver(p_nStatus);
}

// nBuffer goes to the driver unchecked.
HRESULT TCKyDrv::VIRK_SetTriggerValB(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nBuffer,
                                     std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetTriggerValB(nCamId, nSegId, nBuffer, p_nStatus) : NoDriver(p_nStatus);
}

// This call answers only through p_nStatus.
HRESULT TCKyDrv::VIRK_GetVoutStatus(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetVoutStatus(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetVout(std::int32_t nCamId, std::int32_t nState, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetVout(nCamId, nState, p_nStatus) : NoDriver(p_nStatus);
}

// With no driver, no trigger is sent; the only effects are E_FAIL and status -1.
HRESULT TCKyDrv::VIRK_Trigger(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Trigger(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetExSyncMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetExSyncMode(nCamId, nMode, p_nStatus) : NoDriver(p_nStatus);
}

// The mode comes back only through p_nStatus.
HRESULT TCKyDrv::VIRK_GetExSyncMode(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetExSyncMode(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetSyncOut(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetSyncOut(nCamId, nMode, p_nStatus) : NoDriver(p_nStatus);
}

// The sync-out mode comes back only through p_nStatus.
HRESULT TCKyDrv::VIRK_GetSyncOut(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetSyncOut(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// The buffer and its size go to the driver together; this wrapper does not check one against the
// other. Without a driver, pSettings is not written.
HRESULT TCKyDrv::VIRK_GetCurrentSettings(std::int32_t nCamId, std::uint8_t* pSettings, std::int32_t nSizeBuff,
                                         std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetCurrentSettings(nCamId, pSettings, nSizeBuff, p_nStatus)
                        : NoDriver(p_nStatus);
}

// As with the settings read, the EPROM buffer is filled only by the driver.
HRESULT TCKyDrv::VIRK_ReadEProm(std::int32_t nCamId, std::uint8_t* pEprom_Values, std::int32_t nSizeBuff,
                                std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_ReadEProm(nCamId, pEprom_Values, nSizeBuff, p_nStatus)
                        : NoDriver(p_nStatus);
}

// With no driver, nothing reaches the camera; the caller sees only E_FAIL and status -1.
HRESULT TCKyDrv::VIRK_WriteEprom(std::int32_t nCamId, const std::uint8_t* pEpromValues,
                                 std::int32_t nSizeBuff, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_WriteEprom(nCamId, pEpromValues, nSizeBuff, p_nStatus)
                        : NoDriver(p_nStatus);
}

// Saves through the driver. Without one, this and RestoreSavedSettings both fail the same way.
HRESULT TCKyDrv::VIRK_SaveCurrentSettings(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SaveCurrentSettings(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_RestoreSavedSettings(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_RestoreSavedSettings(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// The size comes back only through p_nStatus.
HRESULT TCKyDrv::VIRK_GetMaxUserSize(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetMaxUserSize(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// nOffset and nSize are not checked against GetMaxUserSize here; the driver receives them as
// given.
HRESULT TCKyDrv::VIRK_GetUserData(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nOffset,
                                  std::int32_t nSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetUserData(nCamId, pData, nOffset, nSize, p_nStatus) : NoDriver(p_nStatus);
}

// The same unchecked offset and size as GetUserData, in the writing direction.
HRESULT TCKyDrv::VIRK_SetUserData(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nOffset,
                                  std::int32_t nSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetUserData(nCamId, pData, nOffset, nSize, p_nStatus) : NoDriver(p_nStatus);
}

// p_nFirst and p_nLast are written only by the driver; without it they keep their prior values.
HRESULT TCKyDrv::VIRK_GetFrameRange(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nFirst,
                                    std::int32_t* p_nLast, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetFrameRange(nCamId, nSegId, p_nFirst, p_nLast, p_nStatus)
                        : NoDriver(p_nStatus);
}

// wdate and wtime are filled only by the driver.
HRESULT TCKyDrv::VIRK_GetTriggerTime(std::int32_t nCamId, std::int32_t nSegId, std::uint16_t* wdate,
                                     std::uint16_t* wtime, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetTriggerTime(nCamId, nSegId, wdate, wtime, p_nStatus)
                        : NoDriver(p_nStatus);
}

// The date and time arrays go to the driver unmodified.
HRESULT TCKyDrv::VIRK_SetClock(std::int32_t nCamId, const std::uint16_t* wdate, const std::uint16_t* wtime,
                               std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetClock(nCamId, wdate, wtime, p_nStatus) : NoDriver(p_nStatus);
}

// Reads into the same kind of arrays SetClock takes; without a driver they are not written.
HRESULT TCKyDrv::VIRK_GetClockTime(std::int32_t nCamId, std::uint16_t* wdate, std::uint16_t* wtime,
                                   std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetClockTime(nCamId, wdate, wtime, p_nStatus) : NoDriver(p_nStatus);
}

// The file name pointer goes to the driver without any null check here.
HRESULT TCKyDrv::VIRK_SaveToFile(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nStartFrame,
                                 std::int32_t nEndFrame, const char* p_Filename, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SaveToFile(nCamId, nSegId, nStartFrame, nEndFrame, p_Filename, p_nStatus)
                        : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetDigShift(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShift,
                                  std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetDigShift(nCamId, nSegId, nShift, p_nStatus) : NoDriver(p_nStatus);
}

// This call answers only through p_nStatus.
HRESULT TCKyDrv::VIRK_GetDigShift(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetDigShift(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetGain(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nGain,
                              std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetGain(nCamId, nSegId, nGain, p_nStatus) : NoDriver(p_nStatus);
}

// The gain comes back only through p_nStatus, as in GetDigShift.
HRESULT TCKyDrv::VIRK_GetGain(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetGain(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// nBuffSize is forwarded with pFrameData, and the driver alone decides how much it writes.
HRESULT TCKyDrv::VIRK_GetImage(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNumber,
                               std::uint8_t* pFrameData, std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetImage(nCamId, nSegId, nFrameNumber, pFrameData, nBuffSize, p_nStatus)
                        : NoDriver(p_nStatus);
}

// bAddDel is passed as a 32-bit integer, not converted to a bool.
HRESULT TCKyDrv::VIRK_SetVideoMode(std::int32_t nCamId, std::int32_t nVidMode, std::int32_t bAddDel,
                                   std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetVideoMode(nCamId, nVidMode, bAddDel, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_GetVideoMode(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetVideoMode(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// PcHandle is a plain 32-bit value forwarded unchanged.
HRESULT TCKyDrv::VIRK_PlayVideo(std::int32_t nCamId, std::int32_t nSegId, std::int32_t PcHandle,
                                std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_PlayVideo(nCamId, nSegId, PcHandle, p_nStatus) : NoDriver(p_nStatus);
}

// The frame bounds are forwarded as given; no ordering check is made between start and end.
HRESULT TCKyDrv::VIRK_SetRange(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nStartFn,
                               std::int32_t nEndFn, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetRange(nCamId, nSegId, nStartFn, nEndFn, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_Stop(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Stop(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// nFrameNo and PcHandle are forwarded in this order.
HRESULT TCKyDrv::VIRK_Seek(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNo,
                           std::int32_t PcHandle, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Seek(nCamId, nSegId, nFrameNo, PcHandle, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_Loop(std::int32_t nCamId, std::int32_t nSegId, std::int32_t PcHandle,
                           std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Loop(nCamId, nSegId, PcHandle, p_nStatus) : NoDriver(p_nStatus);
}

// Both p_nSegId and p_nFrameNo are outputs filled by the driver.
HRESULT TCKyDrv::VIRK_GetCurrentFrame(std::int32_t nCamId, std::int32_t* p_nSegId, std::int32_t* p_nFrameNo,
                                      std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetCurrentFrame(nCamId, p_nSegId, p_nFrameNo, p_nStatus)
                        : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_ShowVideoOverlay(std::int32_t nCamId, std::int32_t nVidOvCmd, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_ShowVideoOverlay(nCamId, nVidOvCmd, p_nStatus) : NoDriver(p_nStatus);
}

// bEnable and nTstPat pass through unchanged.
HRESULT TCKyDrv::VIRK_GenerateTestData(std::int32_t nCamId, std::int32_t bEnable, std::int32_t nTstPat,
                                       std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GenerateTestData(nCamId, bEnable, nTstPat, p_nStatus) : NoDriver(p_nStatus);
}

// Without a driver, the text buffer is not written, so there is no error text to show for that
// failure.
HRESULT TCKyDrv::VIRK_GetLastErrorString(char* p_ErrStr, std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetLastErrorString(p_ErrStr, nBuffSize, p_nStatus) : NoDriver(p_nStatus);
}

// This call has no status parameter, so without a driver the failure shows only as E_FAIL.
HRESULT TCKyDrv::VIRK_InitSys() {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_InitSys() : NoDriver(nullptr);
}

HRESULT TCKyDrv::VIRK_GetFrameSize(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetFrameSize(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// The ID array and its capacity are forwarded together; how many IDs are written is up to the
// driver.
HRESULT TCKyDrv::VIRK_GetAvailableCameras(std::int32_t* p_aCameraIds, std::int32_t nSizeBuff,
                                          std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetAvailableCameras(p_aCameraIds, nSizeBuff, p_nStatus)
                        : NoDriver(p_nStatus);
}

// The enable flag is a 32-bit integer passed through unchanged.
HRESULT TCKyDrv::VIRK_MaintainCamera(std::int32_t nCamId, std::int32_t bEnableMaintanence,
                                     std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_MaintainCamera(nCamId, bEnableMaintanence, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_CaptureReferenceFrame(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_CaptureReferenceFrame(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_EnterViewState(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_EnterViewState(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_EnterArmState(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_EnterArmState(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// The four pointer arguments go to the driver in order, with no null checks here.
HRESULT TCKyDrv::VIRK_TestHardware(std::int32_t nCamId, std::int32_t nTstNo, std::int32_t* p_nArg2,
                                   std::int32_t* p_nArg3, std::int32_t* p_nArg4, std::int32_t* p_nArg5,
                                   std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_TestHardware(nCamId, nTstNo, p_nArg2, p_nArg3, p_nArg4, p_nArg5, p_nStatus)
                        : NoDriver(p_nStatus);
}

// nDataSize and p_FwData go together to the driver; nothing is sent when there is no driver.
HRESULT TCKyDrv::VIRK_UpdateFirmware(std::int32_t nCamId, std::int32_t nFwTarget, std::int32_t nDataSize,
                                     const std::uint8_t* p_FwData, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_UpdateFirmware(nCamId, nFwTarget, nDataSize, p_FwData, p_nStatus)
                        : NoDriver(p_nStatus);
}

// Fills pFrameData through the driver, under the same buffer rule as GetImage.
HRESULT TCKyDrv::VIRK_GetReferenceFrame(std::int32_t nCamId, std::uint8_t* pFrameData, std::int32_t nBuffSize,
                                        std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetReferenceFrame(nCamId, pFrameData, nBuffSize, p_nStatus)
                        : NoDriver(p_nStatus);
}

// Resets through the driver only; this wrapper keeps no segment state of its own.
HRESULT TCKyDrv::VIRK_ResetSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_ResetSegmentControl(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_ReturnToReady(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_ReturnToReady(nCamId, nSegId, p_nStatus) : NoDriver(p_nStatus);
}

// p_nDone and p_nPercent are written only by the driver.
HRESULT TCKyDrv::VIRK_GetSaveFileStatus(std::int32_t nCamId, std::int32_t nCommand, std::int32_t* p_nDone,
                                        std::int32_t* p_nPercent, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetSaveFileStatus(nCamId, nCommand, p_nDone, p_nPercent, p_nStatus)
                        : NoDriver(p_nStatus);
}

// Four threshold outputs, in high, fault, high-clear, fault-clear order.
HRESULT TCKyDrv::VIRK_GetTempThresh(std::int32_t nCamId, std::int32_t* p_highThresh,
                                    std::int32_t* p_faultThresh, std::int32_t* p_highClearThresh,
                                    std::int32_t* p_faultClearThresh, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetTempThresh(nCamId, p_highThresh, p_faultThresh, p_highClearThresh,
                                                p_faultClearThresh, p_nStatus)
                        : NoDriver(p_nStatus);
}

// The threshold values go in the same order in which GetTempThresh returns them.
HRESULT TCKyDrv::VIRK_SetTempThresh(std::int32_t nCamId, std::int32_t highThresh, std::int32_t faultThresh,
                                    std::int32_t highClearThresh, std::int32_t faultClearThresh,
                                    std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetTempThresh(nCamId, highThresh, faultThresh, highClearThresh,
                                                faultClearThresh, p_nStatus)
                        : NoDriver(p_nStatus);
}

// p_temp is left untouched when there is no driver.
HRESULT TCKyDrv::VIRK_GetTemp(std::int32_t nCamId, std::int32_t* p_temp, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetTemp(nCamId, p_temp, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_RestoreDefaultSettings(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_RestoreDefaultSettings(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// Like VIRK_InitSys, this call has no status parameter, so only E_FAIL reports a missing driver.
HRESULT TCKyDrv::VIRK_Reboot(std::int32_t nCamId) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_Reboot(nCamId) : NoDriver(nullptr);
}

// The record buffer and its size are forwarded together.
HRESULT TCKyDrv::VIRK_GetSegmentControlRecord(std::int32_t nCamId, std::int32_t nSegId, std::uint8_t* pSegRec,
                                              std::int32_t nSizeBuff, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetSegmentControlRecord(nCamId, nSegId, pSegRec, nSizeBuff, p_nStatus)
                        : NoDriver(p_nStatus);
}

// nIndex is forwarded unchanged; pData is filled only by the driver.
HRESULT TCKyDrv::VIRK_GetDacs(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nIndex,
                              std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetDacs(nCamId, pData, nIndex, p_nStatus) : NoDriver(p_nStatus);
}

// The DAC bytes go to the driver without a size argument, so the driver alone determines how many
// it reads.
HRESULT TCKyDrv::VIRK_SetDacs(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nIndex,
                              std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetDacs(nCamId, pData, nIndex, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetDefaultSegment(std::int32_t nCamId, std::int32_t nSegment, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetDefaultSegment(nCamId, nSegment, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetDefaultSegSize(std::int32_t nCamId, std::int32_t nSegSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetDefaultSegSize(nCamId, nSegSize, p_nStatus) : NoDriver(p_nStatus);
}

// pnSize is a pointer, forwarded as is.
HRESULT TCKyDrv::VIRK_GetSerialNumber(std::int32_t nCamId, std::uint8_t* pData, std::int32_t* pnSize,
                                      std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetSerialNumber(nCamId, pData, pnSize, p_nStatus) : NoDriver(p_nStatus);
}

// No status parameter here; a null hWindow would be forwarded as well.
HRESULT TCKyDrv::VIRK_SetNotify(INotifySink* hWindow, std::uint32_t uMessageId) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetNotify(hWindow, uMessageId) : NoDriver(nullptr);
}

// No status parameter, so a missing driver shows only as E_FAIL.
HRESULT TCKyDrv::VIRK_MessageEnable(std::int32_t iMessageIndex) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_MessageEnable(iMessageIndex) : NoDriver(nullptr);
}

// The counterpart of GetReferenceFrame, with the buffer passed as const.
HRESULT TCKyDrv::VIRK_SetReferenceFrame(std::int32_t nCamId, const std::uint8_t* pFrameData,
                                        std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetReferenceFrame(nCamId, pFrameData, nBuffSize, p_nStatus)
                        : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_GetActiveSegment(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetActiveSegment(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// Like ResetSegmentControl, this acts only through the driver.
HRESULT TCKyDrv::VIRK_SaveSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SaveSegmentControl(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_GetFpgaStatus(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetFpgaStatus(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// Adds pUsecs to the GetTriggerTime outputs; all three are written only by the driver.
HRESULT TCKyDrv::VIRK_GetTriggerTimeEx(std::int32_t nCamId, std::int32_t nSegId, std::uint16_t* wdate,
                                       std::uint16_t* wtime, std::int32_t* pUsecs, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetTriggerTimeEx(nCamId, nSegId, wdate, wtime, pUsecs, p_nStatus)
                        : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetDoubleExposureMode(std::int32_t nCamId, std::int32_t nMode,
                                            std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetDoubleExposureMode(nCamId, nMode, p_nStatus) : NoDriver(p_nStatus);
}

// The mode comes back only through p_nStatus.
HRESULT TCKyDrv::VIRK_GetDoubleExposureMode(std::int32_t nCamId, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetDoubleExposureMode(nCamId, p_nStatus) : NoDriver(p_nStatus);
}

// Forwards the same kind of argument list as VIRK_GetImage, with the header bytes written into
// pFrameData.
HRESULT TCKyDrv::VIRK_GetHeader(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNumber,
                                std::uint8_t* pFrameData, std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetHeader(nCamId, nSegId, nFrameNumber, pFrameData, nBuffSize, p_nStatus)
                        : NoDriver(p_nStatus);
}

// nMode and nSamples are forwarded together.
HRESULT TCKyDrv::VIRK_SetWaveInserterMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t nSamples,
                                          std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetWaveInserterMode(nCamId, nMode, nSamples, p_nStatus)
                        : NoDriver(p_nStatus);
}

// p_nMode and p_nSamples keep their prior values when there is no driver.
HRESULT TCKyDrv::VIRK_GetWaveInserterMode(std::int32_t nCamId, std::int32_t* p_nMode,
                                          std::int32_t* p_nSamples, std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetWaveInserterMode(nCamId, p_nMode, p_nSamples, p_nStatus)
                        : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t nRange,
                                                 std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetWaveInserterAnalogRange(nCamId, nRange, p_nStatus) : NoDriver(p_nStatus);
}

// p_nRange is written only by the driver.
HRESULT TCKyDrv::VIRK_GetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t* p_nRange,
                                                 std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetWaveInserterAnalogRange(nCamId, p_nRange, p_nStatus)
                        : NoDriver(p_nStatus);
}

HRESULT TCKyDrv::VIRK_SetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t nControl,
                                                    std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_SetWaveInserterDigitalControl(nCamId, nControl, p_nStatus)
                        : NoDriver(p_nStatus);
}

// p_nControl is written only by the driver, as in the other getters.
HRESULT TCKyDrv::VIRK_GetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t* p_nControl,
                                                    std::int32_t* p_nStatus) {
    IKyDrv* d = Object();
    return d != nullptr ? d->VIRK_GetWaveInserterDigitalControl(nCamId, p_nControl, p_nStatus)
                        : NoDriver(p_nStatus);
}
