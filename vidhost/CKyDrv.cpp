/*
 * Implements the VIRK driver interface over a camera link. Most VIRK_ methods build a command
 * packet from their arguments and send it through a CameraSession. The outcome comes back as a
 * status written through p_nStatus, while the HRESULT of most methods is S_OK whatever the camera
 * answered. Plain commands go through command(), which lets CameraSession judge the reply by a
 * Pattern and hand it to an optional reply handler; the others open a CameraSession::Operation
 * themselves to validate the camera, exchange packets and read replies directly. A watcher thread
 * runs pollCameras, which polls connected cameras and queues notifications through notifier_ when
 * FPGA status, temperature or state change; Connect, InitSys and SetReferenceFrame start it, and
 * firmware updates and reference frame uploads stop it. Downloads to file run in one SaveJob per
 * camera slot, started by VIRK_SaveToFile and queried by VIRK_GetSaveFileStatus.
 */
#include "vidhost/CKyDrv.h"

#include "common/link/CameraSettingsRecord.h"
#include "common/link/FirmwareBlock.h"
#include "common/link/LinkDateTime.h"
#include "common/link/LinkStatus.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vidhost {
namespace {

using namespace kestryl::link;

// From this camera program version on, FPGA update progress is reported through GetFpgaStatus.
constexpr std::int32_t kFpgaProgressVersion = 8056;
// Hardware test 15 reads memory FPGA register 0x608 through test 2.
constexpr std::int32_t kRegisterReadTest = 2;
constexpr std::int32_t kMemoryFpgaVersionRegister = 0x6084;
// Firmware blocks are sent in groups of this many packets per transfer.
constexpr std::size_t kFirmwareBlocksPerWrite = 64;

// Writes through an output pointer only when the caller gave one, so every out-parameter of the
// VIRK_ methods may be null.
void put(std::int32_t* out, std::int32_t value) {
    if (out != nullptr) {
        *out = value;
    }
}

// Unpacks the four reply words into the caller's four-element date array (year, month, day of
// week, day) and time array (hour, minute, second, millisecond); either array may be null and is
// then skipped.
void splitDateTime(const ReplyPacket& reply, std::uint16_t* wdate, std::uint16_t* wtime) {
    const LinkDateTime dt = LinkDateTime::fromWords(reply.r1(), reply.r2(), reply.r3(), reply.r4());
    if (wdate != nullptr) {
        wdate[0] = dt.year;
        wdate[1] = dt.month;
        wdate[2] = dt.dayOfWeek;
        wdate[3] = dt.day;
    }
    if (wtime != nullptr) {
        wtime[0] = dt.hour;
        wtime[1] = dt.minute;
        wtime[2] = dt.second;
        wtime[3] = dt.millisecond;
    }
}

// The three polls of the watcher, also asked by the host.
CommandPacket fpgaStatusRequest() {
    return CommandPacket::makeShort(LinkCommand::GetFpgaStatus);
}
CommandPacket temperatureRequest() {
    return CommandPacket::makeShort(LinkCommand::GetTemp);
}
CommandPacket statusRequest(std::int32_t segment) {
    return CommandPacket::makeShort(LinkCommand::GetStatus, {segment});
}

// Maps a digit character to its value and anything else to 0, so a malformed identification text
// yields zeros instead of failing.
int digitValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

// Puts the camera id above the low 16 bits of a notification parameter and the value in them:
// camera 2 with value 5 gives 2 * 65536 + 5 = 131077.
std::uintptr_t packed(std::int32_t camId, std::int32_t value) {
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(camId) * 65536 + value);
}

} // namespace

// The watcher's job is pollCameras, but it is not started here, only by ensureWatcher; each slot
// of saveJobs_ gets its own SaveJob sharing session_.
CKyDrv::CKyDrv(std::vector<std::unique_ptr<ITransport>> transports)
    : session_(std::move(transports), notifier_), watcher_([this] { pollCameras(); }) {
    for (auto& job : saveJobs_) {
        job = std::make_unique<SaveJob>(session_);
    }
}

// The watcher is stopped first so no poll runs while the save jobs and the session are torn down;
// monitoring stops last, after the downloads that use it have been joined.
CKyDrv::~CKyDrv() {
    watcher_.stop();
    for (auto& job : saveJobs_) {
        job.reset(); // aborts and joins a running download
    }
    session_.stopMonitoring();
}

// Shared path of the plain commands: CameraSession::command sends the packet, judges the reply by
// pattern, passes a reply to onReply and returns the status for p_nStatus; the HRESULT stays S_OK
// even with no reply, as errors travel in the status only.
HRESULT CKyDrv::command(std::int32_t camId, Pattern pattern, const CommandPacket& packet,
                        std::int32_t* p_nStatus, const CameraSession::ReplyHandler& onReply) {
    put(p_nStatus, session_.command(camId, pattern, packet, onReply));
    return S_OK;
}

// Returns true after writing VIRK_ERR_NO_CAMERA to out when the link does not accept camId;
// callers then return S_OK at once without sending anything.
bool CKyDrv::rejectUnknownCamera(const CameraSession::Operation& operation, std::int32_t camId,
                                 std::int32_t* out) {
    if (operation.link().validate(camId)) {
        return false;
    }
    put(out, VIRK_ERR_NO_CAMERA);
    return true;
}

// --- connection -------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_Connect(std::int32_t nCamId, std::int32_t* p_nStatus) {
    const CameraSession::Operation operation(session_);
    if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
        return S_OK;
    }
    const Exchange exchange =
        operation.link().exchange(nCamId, CommandPacket::makeShort(LinkCommand::Connect));
    // A packet that could not be sent gives VIRK_ERR_NO_REPLY, one sent but unanswered keeps
    // VIRK_ERR_NO_PIPE, and any reply gives 0 and marks the camera connected.
    std::int32_t result = VIRK_ERR_NO_PIPE;
    if (exchange.outcome == ExchangeOutcome::NotSent) {
        result = VIRK_ERR_NO_REPLY;
    } else if (exchange.replied()) {
        result = 0;
        operation.link().setConnected(nCamId, true);
    }
    // The settings record is read even when Connect failed; its values are cached only if the read
    // succeeded and the camera counts as connected, which may come from an earlier connect.
    CameraSettingsRecord::Bytes settings{};
    const std::int32_t status = session_.currentSettings(operation, nCamId, settings.data(),
                                                         static_cast<std::int32_t>(settings.size()));
    if (status == 0 && operation.link().isConnected(nCamId)) {
        const CameraSettingsRecord record = CameraSettingsRecord::fromBytes(settings);
        // These are single driver-wide fields, not per camera, so the last camera connected sets
        // the program version UpdateFirmware checks and the sensor size SetReferenceFrame uses.
        programVersion_ = record.programVersion;
        sensorWidth_ = record.sensorWidth;
        sensorHeight_ = record.sensorHeight;
    }
    // Starts the watcher if it is not running, so polls and notifications begin for the new
    // camera.
    ensureWatcher();
    put(p_nStatus, result);
    return S_OK;
}

HRESULT CKyDrv::VIRK_Disconnect(std::int32_t nCamId, std::int32_t* p_nStatus) {
    const CameraSession::Operation operation(session_);
    if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
        return S_OK;
    }
    const Exchange exchange =
        operation.link().exchange(nCamId, CommandPacket::makeShort(LinkCommand::Disconnect));
    // NotSent gives VIRK_ERR_NO_REPLY, a sent packet without answer gives -1, and only an answer
    // marks the camera disconnected; a camera left connected stays in the watcher's polls.
    if (exchange.outcome == ExchangeOutcome::NotSent) {
        put(p_nStatus, VIRK_ERR_NO_REPLY);
    } else if (!exchange.replied()) {
        put(p_nStatus, -1);
    } else {
        operation.link().setConnected(nCamId, false);
        put(p_nStatus, 0);
    }
    return S_OK;
}

HRESULT CKyDrv::VIRK_InitSys() {
    {
        const CameraSession::Operation operation(session_);
        // Every call clears the camera slots, but monitoring is started only on the first call in
        // the driver's lifetime, as tracked by monitoring_.
        operation.link().resetSlots();
        if (!monitoring_) {
            operation.link().startMonitoring();
            monitoring_ = true;
        }
    }
    ensureWatcher();
    // InitSys returns S_FALSE rather than S_OK on every call.
    return S_FALSE;
}

HRESULT CKyDrv::VIRK_GetAvailableCameras(std::int32_t* p_aCameraIds, std::int32_t nSizeBuff,
                                         std::int32_t* p_nStatus) {
    const CameraSession::Operation operation(session_);
    // The whole buffer is first set to -1, then slots 0 to n-1 get the ids 0 to n-1, n being the
    // smaller of buffer size and camera count: nSizeBuff 4 with two cameras gives {0, 1, -1, -1}.
    // A null buffer or a size of 0 or less only sets the status.
    if (p_aCameraIds != nullptr && nSizeBuff > 0) {
        std::fill(p_aCameraIds, p_aCameraIds + nSizeBuff, -1);
        const std::int32_t listed =
            std::min(nSizeBuff, static_cast<std::int32_t>(operation.link().cameraCount()));
        for (std::int32_t id = 0; id < listed; ++id) {
            p_aCameraIds[id] = id;
        }
    }
    put(p_nStatus, 0);
    return S_OK;
}

// --- area of interest, rates, trigger -------------------------------------------------------------

HRESULT CKyDrv::VIRK_SetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nTop, std::int32_t nLeft,
                            std::int32_t nBottom, std::int32_t nRight, std::int32_t* p_nStatus) {
    // The segment goes last in this packet, after the four edges, whereas most segment commands
    // send it first.
    return command(nCamId, Pattern::B,
                   CommandPacket::makeShort(LinkCommand::SetAoi, {nTop, nLeft, nBottom, nRight, nSegId}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetAoi(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nTop,
                            std::int32_t* p_nLeft, std::int32_t* p_nBottom, std::int32_t* p_nRight,
                            std::int32_t* p_nStatus) {
    const CameraSession::Operation operation(session_);
    if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
        return S_OK;
    }
    const Exchange exchange = operation.link().exchange(
        nCamId, CommandPacket::makeShort(LinkCommand::GetAoi, {0, 0, 0, 0, nSegId}));
    if (!exchange.replied()) {
        put(p_nStatus, VIRK_ERR_NO_REPLY);
        return S_OK;
    }
    // The reply status is not looked at: a missing segment comes back as four zeros.
    put(p_nTop, exchange.reply.r1());
    put(p_nLeft, exchange.reply.r2());
    put(p_nBottom, exchange.reply.r3());
    put(p_nRight, exchange.reply.r4());
    put(p_nStatus, 0);
    return S_OK;
}

HRESULT CKyDrv::VIRK_GetStatus(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    // The watcher sends this same request, for segment 0, in its state poll.
    return command(nCamId, Pattern::S, statusRequest(nSegId), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::S, CommandPacket::makeShort(LinkCommand::GetFps, {nSegId}), p_nStatus);
}

HRESULT CKyDrv::VIRK_SetFps(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFps,
                            std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::Z, CommandPacket::makeShort(LinkCommand::SetFps, {nSegId, nFps}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nShutter,
                                std::int32_t*) {
    // The value goes to p_nShutter; p_nStatus is left as the caller had it.
    const CameraSession::Operation operation(session_);
    // For an unknown camera VIRK_ERR_NO_CAMERA is written into p_nShutter, since the status
    // pointer is not used.
    if (rejectUnknownCamera(operation, nCamId, p_nShutter)) {
        return S_OK;
    }
    const Exchange exchange =
        operation.link().exchange(nCamId, CommandPacket::makeShort(LinkCommand::GetShutter, {nSegId}));
    // A missing reply reads as shutter 0; any other result of the Z pattern is stored as the
    // shutter value.
    put(p_nShutter,
        patternResult(Pattern::Z, exchange) == VIRK_ERR_NO_REPLY ? 0 : patternResult(Pattern::Z, exchange));
    return S_OK;
}

HRESULT CKyDrv::VIRK_SetShutter(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShutter,
                                std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::W, CommandPacket::makeShort(LinkCommand::SetShutter, {nSegId, nShutter}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_CreateSegment(std::int32_t nCamId, std::int32_t nFrameCount, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::B, CommandPacket::makeShort(LinkCommand::CreateSegment, {nFrameCount}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_SetTriggerArmMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::B, CommandPacket::makeShort(LinkCommand::SetTriggerArmMode, {nMode}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_SetTriggerValP(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nPercent,
                                    std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::B,
                   CommandPacket::makeShort(LinkCommand::SetTriggerValP, {nSegId, nPercent}), p_nStatus);
}

HRESULT CKyDrv::VIRK_SetTriggerValB(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nBuffer,
                                    std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::SetTriggerValB, {nSegId, nBuffer}), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetVoutStatus(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetVoutStatus), p_nStatus);
}

HRESULT CKyDrv::VIRK_SetVout(std::int32_t nCamId, std::int32_t nState, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SetVout, {nState}), p_nStatus);
}

HRESULT CKyDrv::VIRK_Trigger(std::int32_t nCamId, std::int32_t* p_nStatus) {
    const CameraSession::Operation operation(session_);
    if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
        return S_OK;
    }
    // The camera never answers Trigger; exchange() does not read a reply for it.
    const Exchange exchange =
        operation.link().exchange(nCamId, CommandPacket::makeShort(LinkCommand::Trigger));
    put(p_nStatus, exchange.outcome == ExchangeOutcome::NotSent ? -1 : 0);
    return S_OK;
}

HRESULT CKyDrv::VIRK_SetExSyncMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SetExSyncMode, {nMode}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetExSyncMode(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetExSyncMode), p_nStatus);
}

HRESULT CKyDrv::VIRK_SetSyncOut(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SetSyncOut, {nMode}), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetSyncOut(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetSyncOut), p_nStatus);
}

// --- settings records -------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_GetCurrentSettings(std::int32_t nCamId, std::uint8_t* pSettings, std::int32_t nSizeBuff,
                                        std::int32_t* p_nStatus) {
    put(p_nStatus, session_.currentSettings(nCamId, pSettings, nSizeBuff));
    return S_OK;
}

HRESULT CKyDrv::VIRK_ReadEProm(std::int32_t nCamId, std::uint8_t* pEprom_Values, std::int32_t nSizeBuff,
                               std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::ReadEProm, {nSizeBuff}),
                   p_nStatus,
                   [&](const ReplyPacket& reply) { copyReplyBlock(reply, pEprom_Values, nSizeBuff); });
}

HRESULT CKyDrv::VIRK_WriteEprom(std::int32_t nCamId, const std::uint8_t* pEpromValues, std::int32_t nSizeBuff,
                                std::int32_t* p_nStatus) {
    // The camera keeps only the first 236 block bytes of a request; the record is 216.
    const std::size_t length =
        pEpromValues == nullptr ? 0 : std::min<std::size_t>(std::max(nSizeBuff, 0), kLongBlockCapacity);
    return command(nCamId, Pattern::A,
                   CommandPacket::makeLong(LinkCommand::WriteEprom, 0, {pEpromValues, length}), p_nStatus);
}

HRESULT CKyDrv::VIRK_SaveCurrentSettings(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::V, CommandPacket::makeShort(LinkCommand::SaveCurrentSettings), p_nStatus);
}

HRESULT CKyDrv::VIRK_RestoreSavedSettings(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::V, CommandPacket::makeShort(LinkCommand::RestoreSavedSettings),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_RestoreDefaultSettings(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::V, CommandPacket::makeShort(LinkCommand::RestoreDefaultSettings),
                   p_nStatus);
}

// --- user data --------------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_GetMaxUserSize(std::int32_t nCamId, std::int32_t* p_nStatus) {
    put(p_nStatus, session_.maxUserSize(nCamId));
    return S_OK;
}

HRESULT CKyDrv::VIRK_GetUserData(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nOffset,
                                 std::int32_t nSize, std::int32_t* p_nStatus) {
    // GetUserData and SetUserData share one transfer call, the flag choosing the direction and
    // only that direction's buffer being passed.
    put(p_nStatus, session_.transferUserData(nCamId, false, pData, nullptr, nOffset, nSize));
    return S_OK;
}

HRESULT CKyDrv::VIRK_SetUserData(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nOffset,
                                 std::int32_t nSize, std::int32_t* p_nStatus) {
    put(p_nStatus, session_.transferUserData(nCamId, true, nullptr, pData, nOffset, nSize));
    return S_OK;
}

// --- segments, frames, time -----------------------------------------------------------------------

HRESULT CKyDrv::VIRK_GetFrameRange(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nFirst,
                                   std::int32_t* p_nLast, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::S, CommandPacket::makeShort(LinkCommand::GetFrameRange, {nSegId}),
                   p_nStatus, [&](const ReplyPacket& reply) {
                       put(p_nFirst, reply.r1());
                       put(p_nLast, reply.r2());
                   });
}

HRESULT CKyDrv::VIRK_GetTriggerTime(std::int32_t nCamId, std::int32_t nSegId, std::uint16_t* wdate,
                                    std::uint16_t* wtime, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetTriggerTime, {nSegId}),
                   p_nStatus, [&](const ReplyPacket& reply) { splitDateTime(reply, wdate, wtime); });
}

HRESULT CKyDrv::VIRK_GetTriggerTimeEx(std::int32_t nCamId, std::int32_t nSegId, std::uint16_t* wdate,
                                      std::uint16_t* wtime, std::int32_t* pUsecs, std::int32_t* p_nStatus) {
    // Same GetTriggerTime request as VIRK_GetTriggerTime; the extra fifth reply word goes to
    // pUsecs.
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetTriggerTime, {nSegId}),
                   p_nStatus, [&](const ReplyPacket& reply) {
                       splitDateTime(reply, wdate, wtime);
                       put(pUsecs, reply.r5());
                   });
}

HRESULT CKyDrv::VIRK_SetClock(std::int32_t nCamId, const std::uint16_t* wdate, const std::uint16_t* wtime,
                              std::int32_t* p_nStatus) {
    // Fields of a null date or time array keep LinkDateTime's defaults; toWords gives the four
    // words of the packet and the fifth is sent as 0.
    LinkDateTime dt;
    if (wdate != nullptr) {
        dt.year = wdate[0];
        dt.month = wdate[1];
        dt.dayOfWeek = wdate[2];
        dt.day = wdate[3];
    }
    if (wtime != nullptr) {
        dt.hour = wtime[0];
        dt.minute = wtime[1];
        dt.second = wtime[2];
        dt.millisecond = wtime[3];
    }
    const auto words = dt.toWords();
    return command(
        nCamId, Pattern::A,
        CommandPacket::makeShort(LinkCommand::SetClock, {words[0], words[1], words[2], words[3], 0}),
        p_nStatus);
}

HRESULT CKyDrv::VIRK_GetClockTime(std::int32_t nCamId, std::uint16_t* wdate, std::uint16_t* wtime,
                                  std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetClockTime), p_nStatus,
                   [&](const ReplyPacket& reply) { splitDateTime(reply, wdate, wtime); });
}

HRESULT CKyDrv::VIRK_SetDigShift(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nShift,
                                 std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SetDigShift, {nSegId, nShift}),
                   p_nStatus);
}

// The segment argument is ignored and GetDigShift is sent without it, as are GetGain's segment and
// MaintainCamera's second argument.
HRESULT CKyDrv::VIRK_GetDigShift(std::int32_t nCamId, std::int32_t, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetDigShift), p_nStatus);
}

HRESULT CKyDrv::VIRK_SetGain(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nGain,
                             std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SetGain, {nSegId, nGain}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetGain(std::int32_t nCamId, std::int32_t, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetGain), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetFrameSize(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    put(p_nStatus, session_.frameSize(nCamId, nSegId));
    return S_OK;
}

HRESULT CKyDrv::VIRK_CaptureReferenceFrame(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::CaptureReferenceFrame),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_EnterViewState(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::EnterViewState, {nSegId}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_EnterArmState(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::EnterArmState, {nSegId}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_ResetSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::ResetSegmentControl), p_nStatus);
}

HRESULT CKyDrv::VIRK_ReturnToReady(std::int32_t nCamId, std::int32_t nSegId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::ReturnToReady, {nSegId}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetSegmentControlRecord(std::int32_t nCamId, std::int32_t nSegId, std::uint8_t* pSegRec,
                                             std::int32_t nSizeBuff, std::int32_t* p_nStatus) {
    put(p_nStatus, session_.segmentControlRecord(nCamId, nSegId, pSegRec, nSizeBuff));
    return S_OK;
}

HRESULT CKyDrv::VIRK_SetDefaultSegment(std::int32_t nCamId, std::int32_t nSegment, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::Z, CommandPacket::makeShort(LinkCommand::SetDefaultSegment, {nSegment}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_SetDefaultSegSize(std::int32_t nCamId, std::int32_t nSegSize, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::Z, CommandPacket::makeShort(LinkCommand::SetDefaultSegSize, {nSegSize}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetActiveSegment(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::S, CommandPacket::makeShort(LinkCommand::GetActiveSegment), p_nStatus);
}

HRESULT CKyDrv::VIRK_SaveSegmentControl(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SaveSegmentControl), p_nStatus);
}

// --- images -----------------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_GetImage(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNumber,
                              std::uint8_t* pFrameData, std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    // GetImage and GetHeader share session_.image, the flag choosing the frame header over the
    // image data; GetReferenceFrame is the same call with segment 0, frame 0.
    put(p_nStatus, session_.image(nCamId, nSegId, nFrameNumber, false, pFrameData, nBuffSize));
    return S_OK;
}

HRESULT CKyDrv::VIRK_GetReferenceFrame(std::int32_t nCamId, std::uint8_t* pFrameData, std::int32_t nBuffSize,
                                       std::int32_t* p_nStatus) {
    put(p_nStatus, session_.image(nCamId, 0, 0, false, pFrameData, nBuffSize));
    return S_OK;
}

HRESULT CKyDrv::VIRK_GetHeader(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nFrameNumber,
                               std::uint8_t* pFrameData, std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    put(p_nStatus, session_.image(nCamId, nSegId, nFrameNumber, true, pFrameData, nBuffSize));
    return S_OK;
}

// --- modes --------------------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_SetVideoMode(std::int32_t nCamId, std::int32_t nVidMode, std::int32_t bAddDel,
                                  std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::SetVideoMode, {nVidMode, bAddDel}), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetVideoMode(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetVideoMode), p_nStatus);
}

// The playback methods are not implemented: they return E_NOTIMPL and write nothing.
HRESULT CKyDrv::VIRK_PlayVideo(std::int32_t, std::int32_t, std::int32_t, std::int32_t*) {
    return E_NOTIMPL;
}
HRESULT CKyDrv::VIRK_SetRange(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t*) {
    return E_NOTIMPL;
}
HRESULT CKyDrv::VIRK_Stop(std::int32_t, std::int32_t, std::int32_t*) {
    return E_NOTIMPL;
}
HRESULT CKyDrv::VIRK_Seek(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t*) {
    return E_NOTIMPL;
}
HRESULT CKyDrv::VIRK_Loop(std::int32_t, std::int32_t, std::int32_t, std::int32_t*) {
    return E_NOTIMPL;
}
// GetCurrentFrame and GetLastErrorString return S_OK but write nothing, so their outputs keep
// whatever the caller had in them.
HRESULT CKyDrv::VIRK_GetCurrentFrame(std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*) {
    return S_OK;
}
HRESULT CKyDrv::VIRK_GetLastErrorString(char*, std::int32_t, std::int32_t*) {
    return S_OK;
}

HRESULT CKyDrv::VIRK_ShowVideoOverlay(std::int32_t nCamId, std::int32_t nVidOvCmd, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::ShowVideoOverlay, {nVidOvCmd}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GenerateTestData(std::int32_t nCamId, std::int32_t bEnable, std::int32_t nTstPat,
                                      std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::GenerateTestData, {bEnable, nTstPat}), p_nStatus);
}

HRESULT CKyDrv::VIRK_MaintainCamera(std::int32_t nCamId, std::int32_t, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::MaintainCamera), p_nStatus);
}

HRESULT CKyDrv::VIRK_SetDoubleExposureMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::SetDoubleExposureMode, {nMode}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetDoubleExposureMode(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetDoubleExposureMode),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_SetWaveInserterMode(std::int32_t nCamId, std::int32_t nMode, std::int32_t nSamples,
                                         std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::SetWaveInserterMode, {nMode, nSamples}), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetWaveInserterMode(std::int32_t nCamId, std::int32_t* p_nMode, std::int32_t* p_nSamples,
                                         std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetWaveInserterMode), p_nStatus,
                   [&](const ReplyPacket& reply) {
                       put(p_nMode, reply.r1());
                       put(p_nSamples, reply.r2());
                   });
}

HRESULT CKyDrv::VIRK_SetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t nRange,
                                                std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::SetWaveInserterAnalogRange, {nRange}), p_nStatus);
}

HRESULT CKyDrv::VIRK_GetWaveInserterAnalogRange(std::int32_t nCamId, std::int32_t* p_nRange,
                                                std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetWaveInserterAnalogRange),
                   p_nStatus, [&](const ReplyPacket& reply) { put(p_nRange, reply.r1()); });
}

HRESULT CKyDrv::VIRK_SetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t nControl,
                                                   std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::SetWaveInserterDigitalControl, {nControl}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetWaveInserterDigitalControl(std::int32_t nCamId, std::int32_t* p_nControl,
                                                   std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetWaveInserterDigitalControl),
                   p_nStatus, [&](const ReplyPacket& reply) { put(p_nControl, reply.r1()); });
}

// --- temperature, DACs, serial number ----------------------------------------------------------------

HRESULT CKyDrv::VIRK_GetTempThresh(std::int32_t nCamId, std::int32_t* p_highThresh,
                                   std::int32_t* p_faultThresh, std::int32_t* p_highClearThresh,
                                   std::int32_t* p_faultClearThresh, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::GetTempThresh), p_nStatus,
                   [&](const ReplyPacket& reply) {
                       put(p_highThresh, reply.r1());
                       put(p_faultThresh, reply.r2());
                       put(p_highClearThresh, reply.r3());
                       put(p_faultClearThresh, reply.r4());
                   });
}

HRESULT CKyDrv::VIRK_SetTempThresh(std::int32_t nCamId, std::int32_t highThresh, std::int32_t faultThresh,
                                   std::int32_t highClearThresh, std::int32_t faultClearThresh,
                                   std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A,
                   CommandPacket::makeShort(LinkCommand::SetTempThresh,
                                            {highThresh, faultThresh, highClearThresh, faultClearThresh}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetTemp(std::int32_t nCamId, std::int32_t* p_temp, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, temperatureRequest(), p_nStatus,
                   [&](const ReplyPacket& reply) { put(p_temp, reply.r1()); });
}

HRESULT CKyDrv::VIRK_GetDacs(std::int32_t nCamId, std::uint8_t* pData, std::int32_t nIndex,
                             std::int32_t* p_nStatus) {
    // nIndex -1 moves a 64-byte block and any other index 4 bytes, in both GetDacs and SetDacs;
    // nIndex is also the long packet's parameter.
    return command(nCamId, Pattern::S, CommandPacket::makeLongWithoutBlock(LinkCommand::GetDacs, nIndex),
                   p_nStatus,
                   [&](const ReplyPacket& reply) { copyReplyBlock(reply, pData, nIndex == -1 ? 64 : 4); });
}

HRESULT CKyDrv::VIRK_SetDacs(std::int32_t nCamId, const std::uint8_t* pData, std::int32_t nIndex,
                             std::int32_t* p_nStatus) {
    // A null pData sends an empty block whatever nIndex asks for.
    const std::size_t length = pData == nullptr ? 0 : (nIndex == -1 ? 64 : 4);
    return command(nCamId, Pattern::S, CommandPacket::makeLong(LinkCommand::SetDacs, nIndex, {pData, length}),
                   p_nStatus);
}

HRESULT CKyDrv::VIRK_GetSerialNumber(std::int32_t nCamId, std::uint8_t* pData, std::int32_t* pnSize,
                                     std::int32_t* p_nStatus) {
    // *pnSize is in and out: on entry the buffer capacity, sent in the request and bounding the
    // copy, on reply the length the camera reports; a negative entry counts as 0.
    const std::int32_t capacity = pnSize == nullptr ? 0 : std::max(*pnSize, 0);
    return command(nCamId, Pattern::S,
                   CommandPacket::makeLongWithoutBlock(LinkCommand::GetSerialNumber, capacity), p_nStatus,
                   [&](const ReplyPacket& reply) {
                       // With capacity 16 a length of 10 gets its zero at pData[10], while a
                       // length of 16 or more is copied only as far as 16 bytes and left
                       // unterminated.
                       const std::int32_t length = reply.r1();
                       put(pnSize, length);
                       copyReplyBlock(reply, pData, capacity);
                       // The terminating zero goes at pData[length], but never past the buffer.
                       if (pData != nullptr && length >= 0 && length < capacity) {
                           pData[length] = 0;
                       }
                   });
}

// --- notifications ------------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_SetNotify(INotifySink* hWindow, std::uint32_t uMessageId) {
    // The sink and message id are kept in notifier_, which delivers the notifications queued by
    // pollCameras.
    notifier_.setTarget(hWindow, uMessageId);
    return S_OK;
}

HRESULT CKyDrv::VIRK_MessageEnable(std::int32_t iMessageIndex) {
    // E_FAIL when the notifier refuses the message index.
    return notifier_.enable(iMessageIndex) ? S_OK : E_FAIL;
}

// One watcher pass under a single Operation for all camera slots; unconnected cameras are skipped,
// and each enabled notification is queued only when its value differs from the one kept for that
// camera in the last* arrays.
void CKyDrv::pollCameras() {
    const CameraSession::Operation operation(session_);
    for (std::int32_t id = 0; id < kMaxCameras; ++id) {
        if (!operation.link().isConnected(id)) {
            continue;
        }
        const auto index = static_cast<std::size_t>(id);
        if (notifier_.isEnabled(NOTIFY_FPGA)) {
            // Status 0 is never reported, and a drop to 0 leaves lastFpgaStatus_ unchanged, so a
            // sequence 5, 0, 5 queues one notification.
            const std::int32_t status = session_.command(operation, id, Pattern::A, fpgaStatusRequest());
            if (status != 0 && status != lastFpgaStatus_[index]) {
                lastFpgaStatus_[index] = status;
                notifier_.queue(NOTIFY_FPGA, packed(id, status & 0xFFFF));
            }
        }
        if (notifier_.isEnabled(NOTIFY_TEMPERATURE)) {
            // A temperature left at 0, as when no reply set it, is neither reported nor
            // remembered.
            std::int32_t temperature = 0;
            session_.command(operation, id, Pattern::A, temperatureRequest(),
                             [&](const ReplyPacket& reply) { temperature = reply.r1(); });
            if (temperature != 0 && temperature != lastTemperature_[index]) {
                lastTemperature_[index] = temperature;
                notifier_.queue(NOTIFY_TEMPERATURE, packed(id, temperature));
            }
        }
        if (notifier_.isEnabled(NOTIFY_STATE)) {
            // Unlike the other two, every change of the segment 0 status is queued, 0 included.
            const std::int32_t status = session_.command(operation, id, Pattern::S, statusRequest(0));
            if (status != lastStatus_[index]) {
                lastStatus_[index] = status;
                notifier_.queue(NOTIFY_STATE, packed(id, status & 0xFFFF));
            }
        }
    }
}

void CKyDrv::ensureWatcher() {
    // Holding the mutex across check and start keeps two callers from both finding the watcher
    // stopped and starting it twice.
    std::lock_guard lock(watcherStartMutex_);
    if (!watcher_.isRunning()) {
        // The values are only touched by the watcher thread, which is not running now.
        lastStatus_.fill(0);
        // Clearing means the first pass after a restart reports any non-zero FPGA status or
        // temperature and any non-zero state again.
        lastTemperature_.fill(0);
        lastFpgaStatus_.fill(0);
        watcher_.start();
    }
}

HRESULT CKyDrv::VIRK_GetFpgaStatus(std::int32_t nCamId, std::int32_t* p_nStatus) {
    return command(nCamId, Pattern::A, fpgaStatusRequest(), p_nStatus);
}

// --- hardware tests, firmware, reference frame, reboot -----------------------------------------------

std::int32_t CKyDrv::testHardware(const CameraSession::Operation& operation, std::int32_t camId,
                                  std::int32_t test, std::int32_t* args[4]) {
    // Entry values are copied first because the same pointers are overwritten with reply words
    // below, and in[2] is still needed afterwards as the stream capacity.
    std::int32_t in[4] = {};
    for (int i = 0; i < 4; ++i) {
        in[i] = args[i] != nullptr ? *args[i] : 0;
    }
    const Exchange exchange = operation.link().exchange(
        camId, CommandPacket::makeShort(LinkCommand::TestHardware, {test, in[0], in[1], in[2], in[3]}));
    if (!exchange.replied()) {
        return VIRK_ERR_NO_REPLY;
    }
    const ReplyPacket& reply = exchange.reply;
    put(args[0], reply.r2());
    put(args[1], reply.r3());
    put(args[2], reply.r4());
    put(args[3], reply.r5());
    std::int32_t result = reply.status();
    // A first reply word of 3 or 4 with a status announcing a stream means r2 bytes follow the
    // reply; a negative count or a failed read turns the result into VIRK_ERR_NO_REPLY.
    if ((reply.r1() == 3 || reply.r1() == 4) && announcesDataStream(result)) {
        // The stream goes to the memory p_nArg5 points to; *p_nArg4 held its size on entry.
        const std::int32_t n = reply.r2();
        auto* destination = reinterpret_cast<std::uint8_t*>(args[3]);
        const std::size_t capacity =
            destination == nullptr ? 0 : static_cast<std::size_t>(std::max(in[2], 0));
        if (n < 0 ||
            !operation.link().readStream(camId, static_cast<std::size_t>(n), destination, capacity, false)) {
            result = VIRK_ERR_NO_REPLY;
        }
    }
    return result;
}

HRESULT CKyDrv::VIRK_TestHardware(std::int32_t nCamId, std::int32_t nTstNo, std::int32_t* p_nArg2,
                                  std::int32_t* p_nArg3, std::int32_t* p_nArg4, std::int32_t* p_nArg5,
                                  std::int32_t* p_nStatus) {
    const CameraSession::Operation operation(session_);
    if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
        return S_OK;
    }
    if (nTstNo == 12) {
        // Answered from the interface controller's identification text alone.
        const std::string& text = operation.link().identificationText();
        // p_nArg2 gets the first character as a digit and p_nArg3 the third and fourth as a
        // two-digit number, non-digits counting 0: a text starting "1x23" gives 1 and 23, and a
        // text under four characters gives 0 for p_nArg3.
        put(p_nArg2, text.empty() ? 0 : digitValue(text[0]));
        put(p_nArg3, text.size() >= 4 ? digitValue(text[2]) * 10 + digitValue(text[3]) : 0);
        put(p_nStatus, 0);
        return S_OK;
    }
    if (nTstNo == 15) {
        // Runs test kRegisterReadTest with the register in the first argument; a reply overwrites
        // registerValue, which is returned through p_nArg2, and the other three results are
        // dropped.
        std::int32_t registerValue = kMemoryFpgaVersionRegister;
        std::int32_t unused[3] = {};
        std::int32_t* args[4] = {&registerValue, &unused[0], &unused[1], &unused[2]};
        const std::int32_t result = testHardware(operation, nCamId, kRegisterReadTest, args);
        put(p_nArg2, registerValue);
        put(p_nStatus, result);
        return S_OK;
    }
    std::int32_t* args[4] = {p_nArg2, p_nArg3, p_nArg4, p_nArg5};
    put(p_nStatus, testHardware(operation, nCamId, nTstNo, args));
    return S_OK;
}

HRESULT CKyDrv::VIRK_UpdateFirmware(std::int32_t nCamId, std::int32_t nFwTarget, std::int32_t nDataSize,
                                    const std::uint8_t* p_FwData, std::int32_t* p_nStatus) {
    // Target 0 leaves the watcher running; for other targets it keeps running only while FPGA
    // notifications are enabled and the cached program version reports FPGA progress, so that
    // progress can still be passed on.
    if (nFwTarget != 0) {
        bool stopWatcher = false;
        {
            // The check has its own Operation, closed before watcher_.stop(), since each watcher
            // pass also opens one.
            const CameraSession::Operation operation(session_);
            stopWatcher = !notifier_.isEnabled(NOTIFY_FPGA) || programVersion_ < kFpgaProgressVersion;
        }
        if (stopWatcher) {
            watcher_.stop(); // restarted by the next connect, InitSys or reference frame upload
        }
    }
    const CameraSession::Operation operation(session_);
    if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
        return S_OK;
    }
    if (nDataSize < 0 || (nDataSize > 0 && p_FwData == nullptr)) {
        put(p_nStatus, -1); // nothing to send: do not announce an image that does not exist
        return S_OK;
    }
    const Exchange exchange = operation.link().exchange(
        nCamId, CommandPacket::makeShort(LinkCommand::UpdateFirmware, {nFwTarget, nDataSize}));
    // The announcement is judged by Pattern A, and the image follows only when the camera replied
    // with a status asking for it.
    std::int32_t result = patternResult(Pattern::A, exchange);
    if (exchange.replied() && announcesFirmwareImage(result)) {
        const std::span<const std::uint8_t> image{p_FwData, static_cast<std::size_t>(nDataSize)};
        const std::size_t blocks = firmwareBlockCount(image.size());
        std::vector<std::uint8_t> group;
        group.reserve(kFirmwareBlocksPerWrite * kPacketSize);
        // The camera answers nothing to the blocks; a block that cannot be sent fails the
        // update but the rest are still sent, as the camera expects the whole image.
        for (std::size_t first = 0; first < blocks; first += kFirmwareBlocksPerWrite) {
            group.clear();
            const std::size_t end = std::min(blocks, first + kFirmwareBlocksPerWrite);
            for (std::size_t b = first; b < end; ++b) {
                const PacketBytes bytes = firmwareBlockOf(image, b).toBytes();
                group.insert(group.end(), bytes.begin(), bytes.end());
            }
            if (!operation.link().sendPackets(nCamId, group.data(), group.size())) {
                result = VIRK_ERR_NO_REPLY;
            }
        }
    }
    put(p_nStatus, result);
    return S_OK;
}

HRESULT CKyDrv::VIRK_SetReferenceFrame(std::int32_t nCamId, const std::uint8_t* pFrameData,
                                       std::int32_t nBuffSize, std::int32_t* p_nStatus) {
    // The watcher stays stopped for the whole upload and is restarted afterwards, also when the
    // camera was unknown.
    watcher_.stop();
    {
        const CameraSession::Operation operation(session_);
        if (!operation.link().validate(nCamId)) {
            put(p_nStatus, VIRK_ERR_NO_CAMERA);
        } else {
            // Computed in 64 bits so width times height cannot overflow; the upload is limited to
            // one frame plus header even when the buffer is larger.
            const std::int64_t frameSize = static_cast<std::int64_t>(sensorWidth_) * sensorHeight_ +
                                           static_cast<std::int64_t>(kFrameHeaderSize);
            const std::int64_t bytes =
                pFrameData == nullptr ? 0 : std::min<std::int64_t>(nBuffSize, frameSize);
            // Only whole chunks are sent: if kReferenceChunkSize were 256, 1000 bytes would go out
            // as three chunks at offsets 0, 256 and 512.
            const std::int64_t chunks = std::max<std::int64_t>(bytes, 0) / kReferenceChunkSize;
            for (std::int64_t i = 0; i < chunks; ++i) {
                const std::int32_t offset = static_cast<std::int32_t>(i * kReferenceChunkSize);
                const Exchange exchange = operation.link().exchange(
                    nCamId, CommandPacket::makeLong(LinkCommand::SetReferenceFrame, offset,
                                                    {pFrameData + offset, std::size_t{kReferenceChunkSize}}));
                // The first chunk without reply or with a non-zero status ends the upload early.
                if (!exchange.replied() || exchange.reply.status() != 0) {
                    break;
                }
            }
            // The closing packet, offset 0 and no data, is sent even after an early stop, and its
            // reply status is what the caller gets.
            const Exchange end = operation.link().exchange(
                nCamId, CommandPacket::makeLong(LinkCommand::SetReferenceFrame, 0, {}));
            put(p_nStatus, end.replied() ? end.reply.status() : VIRK_ERR_NO_REPLY);
        }
    }
    ensureWatcher();
    return S_OK;
}

HRESULT CKyDrv::VIRK_Reboot(std::int32_t nCamId) {
    std::int32_t ignored = 0;
    // Reboot has no status argument, so the status is dropped and S_OK is returned whatever
    // happened.
    return command(nCamId, Pattern::A, CommandPacket::makeShort(LinkCommand::Reboot), &ignored);
}

// --- download to file ---------------------------------------------------------------------------------

HRESULT CKyDrv::VIRK_SaveToFile(std::int32_t nCamId, std::int32_t nSegId, std::int32_t nStartFrame,
                                std::int32_t nEndFrame, const char* p_Filename, std::int32_t* p_nStatus) {
    {
        const CameraSession::Operation operation(session_);
        if (rejectUnknownCamera(operation, nCamId, p_nStatus)) {
            return S_OK;
        }
    }
    // A null or empty file name gives -1 before any job is started.
    if (p_Filename == nullptr || *p_Filename == '\0') {
        put(p_nStatus, -1);
        return S_OK;
    }
    // The save thread takes the command lock per command, so it must not be held while waiting.
    put(p_nStatus, saveJobs_[static_cast<std::size_t>(nCamId)]->start(nCamId, nSegId, nStartFrame, nEndFrame,
                                                                      p_Filename));
    return S_OK;
}

void CKyDrv::setSaveProgressObserver(SaveJob::ProgressObserver observer) {
    for (auto& job : saveJobs_) {
        // Every job gets the same observer.
        job->setProgressObserver(observer);
    }
}

void CKyDrv::requestSaveAbort(std::int32_t camId) {
    // Ids outside the slots are ignored.
    if (camId >= 0 && camId < kMaxCameras) {
        saveJobs_[static_cast<std::size_t>(camId)]->requestAbort();
    }
}

bool CKyDrv::saveJobReport(std::int32_t camId, SaveJobReport& report) const {
    if (camId < 0 || camId >= kMaxCameras) {
        return false;
    }
    const SaveJob& job = *saveJobs_[static_cast<std::size_t>(camId)];
    report.waitingMs = static_cast<std::int32_t>(job.waitingFor().count());
    report.giveUpMs = static_cast<std::int32_t>(job.giveUpAfter().count());
    const std::string failure = job.failure();
    // The failure text is cut to leave room for the terminating zero: a 200-character failure in a
    // 128-byte field keeps 127 characters.
    const std::size_t n = std::min(failure.size(), sizeof report.failure - 1);
    std::memcpy(report.failure, failure.data(), n);
    report.failure[n] = '\0';
    return true;
}

HRESULT CKyDrv::VIRK_GetSaveFileStatus(std::int32_t nCamId, std::int32_t nCommand, std::int32_t* p_nDone,
                                       std::int32_t* p_nPercent, std::int32_t*) {
    // Only commands 1 and 2 for an existing slot are answered; anything else returns S_OK with the
    // outputs unchanged, as does a job that is not visible.
    if (nCamId < 0 || nCamId >= kMaxCameras || (nCommand != 1 && nCommand != 2)) {
        return S_OK;
    }
    SaveJob& job = *saveJobs_[static_cast<std::size_t>(nCamId)];
    if (!job.visible()) {
        return S_OK;
    }
    // Command 2 aborts the job first, then reports its state and percent as command 1 does.
    if (nCommand == 2) {
        job.abort();
    }
    put(p_nDone, job.state());
    put(p_nPercent, job.percent());
    return S_OK;
}

} // namespace vidhost
