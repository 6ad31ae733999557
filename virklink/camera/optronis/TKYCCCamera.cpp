/*
 * Drives one camera node through the client library for the shared camera framework: settings,
 * live view, recording into camera memory and download to a file. Probe runs against the node
 * before the TAnyCamera base is built, because the base needs the sensor size; the body then reads
 * mode, shutter, rate and size back. GetStatus maps the recorder status to host states, EnterView,
 * EnterArm and ReturnToReady drive transitions, and GetFrame picks its read by state. Downloads
 * run in a TCCDownloadThread the GUI polls, and the shared alive_ flag lets waits and timers see
 * the object is gone.
 */
#include "virklink/camera/optronis/TKYCCCamera.h"

#include "virklink/camera/file/ApplicationKyfRecords.h"
#include "virklink/camera/optronis/TCCDownloadThread.h"
#include "virklink/camera/optronis/TCCLibrary.h"
#include "virklink/settings/LogHelpers.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* kKind = "Optronis cameras";

QString Num(int64_t n) {
    return QString::number(n);
}

// Status codes of the camera's recorder.
bool IsArmedStatus(int32_t s) {
    // Three recorder codes share the armed state; 256 and 392 both map to recording.
    return s == 8 || s == 64 || s == 128;
}
bool IsRecordingStatus(int32_t s) {
    return s == 256 || s == 392;
}

// Days elapsed since the origin in the code, in local time, with the fraction as time of day; e.g.
// 36 hours after the origin gives 1.5.
double NowAsDays() {
    const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0));
    return double(origin.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

} // namespace

// What the camera says about itself before the camera object exists (the base needs the
// sensor size at construction).
struct TKYCCCamera::Probe {
    int32_t Node = 0;
    int32_t ReportedType = 0;
    CCModel Model;
    bool HasSequence = false;
    bool IsColour = false;
    QString Ip, Serial;

    // Initialise, stop live, then test for a held sequence before any reset, because reset forgets
    // every recording; only a camera holding nothing is reset. Failures are logged and probing
    // goes on, so a node that fails initialisation still yields a Probe from whatever the later
    // calls return.
    static Probe Run(const CCApi& api, int32_t node, bool downgrade1280) {
        Probe p;
        p.Node = node;
        const QString n = Num(node);
        if (api.CAM_Initialize(1, node) != 0)
            Log(QStringLiteral("Can't init CC camera. Camera Node ") + n);
        api.CAM_LiveStop(node);
        if (api.CAM_FG_IsSequenceThere(-1, node) != 0) {
            Log(QStringLiteral("No Recording so Reset Camera"));
            if (api.CAM_Reset(node) != 0)
                Log(QStringLiteral("Can't reset CC camera. Camera Node ") + n);
        } else {
            p.HasSequence = true;
            Log(QStringLiteral("Sequence Found - No Reset"));
        }
        if (api.CAM_EnableFPNAutoCalibration(1, node) != 0)
            Log(QStringLiteral("Can't Enable FPN CC camera. Camera Node ") + n);
        p.ReportedType = api.CAM_GetCameraType(node);
        p.Model = CCModelFor(p.ReportedType, downgrade1280);
        // Types 9 and 10, including a type-6 camera downgraded to 10, list their sizes; only entry
        // 0 with all values positive replaces the sensor size and full-frame rate, and the rest
        // are only logged.
        if (p.Model.Type == 9 || p.Model.Type == 10) {
            const int32_t entries = api.CAM_Ext_GetSensorSizeListNumber(node);
            for (int32_t i = 0; i < entries; ++i) {
                int w = 0, h = 0, fps = 0;
                if (api.CAM_Ext_GetSensorSizeListEntry(&w, &h, &fps, i, node) != 0)
                    continue;
                Log(QStringLiteral("FPS : ") + Num(fps) + QStringLiteral(" ; X : ") + Num(w) +
                    QStringLiteral(" ; Y : ") + Num(h));
                if (i == 0 && w > 0 && h > 0 && fps > 0) {
                    p.Model.SensorWidth = w;
                    p.Model.SensorHeight = h;
                    p.Model.MaxFullFrameFps = fps;
                }
            }
        }
        p.IsColour = api.CAM_GetSensorColor(node) == 1;
        // One byte beyond the library's text size keeps a terminator even when the library fills
        // all of it; the buffer is zeroed again before reuse.
        std::array<char, CAM600_TEXT_BYTES + 1> text{};
        if (api.CAM_GetCameraIP(text.data(), node) != 0)
            Log(QStringLiteral("Can't Get IP. Camera Node ") + n);
        else
            p.Ip = QString::fromLatin1(text.data());
        text.fill(0);
        if (api.CAM_GetSerialNumber(text.data(), node) != 0)
            Log(QStringLiteral("Can't Get Serial Number. Camera Node ") + n);
        else
            p.Serial = QString::fromLatin1(text.data());
        return p;
    }
};

// Delegation runs Probe before the base constructor, which needs the probed sensor size.
TKYCCCamera::TKYCCCamera(const CCApi& api, int32_t node, const CameraSettings& settings, bool downgrade1280)
    : TKYCCCamera(api, Probe::Run(api, node, downgrade1280), settings) {}

TKYCCCamera::TKYCCCamera(const CCApi& api, const Probe& probe, const CameraSettings& settings)
    : TAnyCamera(probe.Model.SensorWidth, probe.Model.SensorHeight, settings), api_(api) {
    Identity.CameraId = probe.Node;
    CameraType = probe.Model.Type;
    Model = probe.Model;
    HasSequence = probe.HasSequence;
    IpAddress = probe.Ip;
    SerialNumber = probe.Serial;
    // An unknown type keeps the CCModel defaults, gets model code 30 and the generic name CC, and
    // the operator is told how it is handled.
    if (!Model.Known) {
        // Not one of the types this application knows: it still works with the defaults.
        Model.ModelCode = QStringLiteral("30");
        ConnectMessage = QStringLiteral("Optronis camera type ") + Num(probe.ReportedType) +
                         QStringLiteral(" is not known: it is handled as a 1280 x 1024 camera of at most 500 "
                                        "frames per second with the default frame rates.");
        Log(ConnectMessage);
    }
    Identity.ModelName = Model.Known ? Model.ModelName : QStringLiteral("CC");
    Identity.ModelCode = Model.ModelCode;
    Identity.SensorWidth = Model.SensorWidth;
    Identity.SensorHeight = Model.SensorHeight;
    Identity.MaxFullFrameFps = Model.MaxFullFrameFps;
    Identity.IsColour = probe.IsColour;
    Identity.SettingsRecord[7] = probe.IsColour ? 'C' : 'M';
    Acquisition.FpsList = Model.FpsList;
    // Sized for the whole sensor at three bytes per pixel for colour, the size of a processed
    // colour frame.
    Sizes.FrameBytes = Model.SensorWidth * Model.SensorHeight * (probe.IsColour ? 3 : 1);
    Display.Enhance = 0;
    Display.Gamma = 0;
    HostData.Enhance = 0;
    HostData.Gamma = 0;
    Status.State = csReady;
    Acquisition.TriggerPercent = 50;
    Display.SubtractBlack = false;
    Identity.BayerPhase = 1;

    int mode = 0, count = 1;
    // Only mode 1 means several sequences, and a count below 1 becomes 1; a failed query leaves
    // SequenceCount at its existing value.
    if (api_.CAM_FG_GetAcquisitionMode(&mode, &count, node()) == 0)
        SequenceCount = mode == 1 ? std::max(count, 1) : 1;
    // The segment table is sized before SelectSequence(0), which reads entry 0's trigger time.
    Segment.Segments.resize(static_cast<std::size_t>(SequenceCount));
    SelectSequence(0);
    GetShutter();
    GetFps();
    GetAOI();
    // A type-10 camera holding nothing is set to 500 fps; the name test leaves out the downgraded
    // 1280, which is named 1024CC~S.
    if (Model.ModelName == QLatin1String("1024CC") && !HasSequence)
        SetFps(500);
}

// alive_ is cleared first so a pending Settle or ReturnToReady timer sees the object gone; the
// download is then joined, since its job holds &api_.
TKYCCCamera::~TKYCCCamera() {
    *alive_ = false;
    if (download_) {
        download_->Abort();
        download_->Wait();
        download_.reset();
    }
    api_.CAM_PlayStop(node());
}

// ---- helpers --------------------------------------------------------------------------------

bool TKYCCCamera::Settle(int32_t ms) {
    // Waits by running a nested event loop for ms, so other events, this object's destruction
    // included, can run meanwhile. The weak copy of alive_ tells afterwards whether the camera
    // still exists; callers return at once on false without touching members.
    if (ms <= 0)
        return true;
    const std::weak_ptr<bool> alive = alive_;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !alive.expired() && *alive.lock();
}

void TKYCCCamera::PostState(int32_t state) {
    if (!PostEvent) {
        Log(QStringLiteral("No form for messages"));
        return;
    }
    // Packs the node above the low 16 bits and the state in them; e.g. node 2, state 5 gives 2 *
    // 65536 + 5 = 131077.
    PostEvent(kEventMessage, uintptr_t(node()) * 65536u + uintptr_t(uint16_t(state)), kEventKind);
}

void TKYCCCamera::SetAeRegion() {
    // The centred 80 % of the image.
    const int32_t w = Acquisition.Aoi.Width(), h = Acquisition.Aoi.Height();
    // Each edge is inset by a tenth of the AOI; e.g. 1280 x 1024 gives 128, 102 to 1152, 922.
    Live.AeRegion = TRegion{w / 10, h / 10, w - w / 10, h - h / 10};
}

QStringList TKYCCCamera::NoImageLines() const {
    return {QStringLiteral("ORV KESTRYL CC"), QStringLiteral("Model           :  ") + Identity.ModelName,
            QStringLiteral("Nick Name       : ") + Identity.Nickname};
}

// ---- identity and plain answers ---------------------------------------------------------------

int32_t TKYCCCamera::GetDoubleExposure() {
    Acquisition.DoubleExposure = false;
    return 0;
}

int32_t TKYCCCamera::ReadSettings() {
    // Everything the host keeps was read when the object was made.
    return 0;
}

void TKYCCCamera::LoadIdentity() {}

// Stops playback and live only; the library stays loaded and the camera is not reset.
int32_t TKYCCCamera::Disconnect() {
    api_.CAM_PlayStop(node());
    api_.CAM_LiveStop(node());
    return 0;
}

int32_t TKYCCCamera::CreateSegment(int32_t) {
    return Unsupported("CreateSegment", kKind);
}

int32_t TKYCCCamera::RefreshParameters() {
    GetFps();
    GetShutter();
    GetGain();
    return GetAOI();
}

int32_t TKYCCCamera::ReadTriggerTime() {
    return 0;
}

// No measurement is made; the rate last stored by GetFps is returned.
int32_t TKYCCCamera::MeasureFrameRate() {
    return Acquisition.Fps;
}

int32_t TKYCCCamera::ReadBlackReference() {
    return Unsupported("ReadBlackReference", kKind);
}

// Only the host value changes; EnterArm turns it into the pre-trigger count.
int32_t TKYCCCamera::SetTriggerPosition(int32_t percent) {
    Acquisition.TriggerPercent = std::clamp(percent, 0, 100);
    return 0;
}

int32_t TKYCCCamera::LoadWaveSummary() {
    return Unsupported("LoadWaveSummary", kKind);
}

int32_t TKYCCCamera::LoadSegmentInfo() {
    return 0;
}

int32_t TKYCCCamera::GetFpsList(QStringList& list) {
    // Split as stored, so rate entries keep their "w" suffix for SelectRate.
    list = Acquisition.FpsList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return 0;
}

int32_t TKYCCCamera::GetWaveInserter() {
    return Unsupported("GetWaveInserter", kKind);
}

int32_t TKYCCCamera::SetWaveInserter(int32_t, int32_t, int32_t, int32_t) {
    return Unsupported("SetWaveInserter", kKind);
}

int32_t TKYCCCamera::LoadWaveData() {
    return Unsupported("LoadWaveData", kKind);
}

void TKYCCCamera::ShowStatus() {
    // During a download, column 2 of the list row shows the save label instead of the base status.
    if (Status.State == csExport) {
        if (Windows.ListRow)
            Windows.ListRow(2, QString::fromLatin1(kSaveLabel));
        return;
    }
    TAnyCamera::ShowStatus();
}

// ---- rate, shutter, gain, AOI -----------------------------------------------------------------

int32_t TKYCCCamera::GetFps() {
    // A speed of 0 falls back to the rate recorded with the held sequence; 502 and 503 are stored
    // as 500, and a non-positive result leaves the stored rate unchanged.
    int32_t fps = api_.CAM_GetSensorSpeed(node());
    if (fps == 0) {
        int frames = 0, w = 0, h = 0, rate = 0, shutter = 0, pre = 0, s[6] = {};
        if (api_.CAM_FG_GetParam(&frames, &w, &h, &rate, &shutter, &pre, &s[0], &s[1], &s[2], &s[3], &s[4],
                                 &s[5], node()) == 0)
            fps = rate;
    }
    if (fps == 502 || fps == 503)
        fps = 500;
    if (fps > 0)
        Acquisition.Fps = fps;
    return Acquisition.Fps;
}

int32_t TKYCCCamera::SelectRate(const QString& entry) {
    QString text = entry.trimmed();
    // A trailing "w" in either case sets WideMode, which FitAoiToFps passes to MaxSizeForFps; e.g.
    // "10000w" asks for 10000 fps wide. A plain entry clears wide mode even when its number fails
    // to parse.
    WideMode = text.endsWith(QLatin1Char('w'), Qt::CaseInsensitive);
    if (WideMode)
        text.chop(1);
    bool ok = false;
    const int32_t fps = text.toInt(&ok);
    if (!ok || fps <= 0)
        return -1;
    return SetFps(fps);
}

// Unless SuppressAoiFit is set, the AOI is first fitted to what the new rate allows; that SetAOI
// itself restarts live and resends the old rate and shutter. Returns -1 if the rate or the live
// restart failed, yet the rate read back is stored either way.
int32_t TKYCCCamera::SetFps(int32_t fps) {
    if (fps <= 0)
        return -1;
    if (!SuppressAoiFit)
        FitAoiToFps(fps);
    api_.CAM_LiveStop(node());
    if (!Settle(SettleMs))
        return -1;
    const int32_t speed = api_.CAM_SetSensorSpeed(fps, node());
    if (speed != 0)
        Log(QStringLiteral("FPS Not Supported : Error Code") + Num(speed));
    const int32_t live = api_.CAM_LiveStart(0, node());
    Display.OutputSize = 0;
    HostData.OutputSize = 0;
    ComputeMaxFrames();
    GetFps();
    Log(QStringLiteral("FPS is : ") + Num(Acquisition.Fps));
    return speed != 0 || live != 0 ? -1 : 0;
}

// As with the rate, 0 falls back to the held sequence's shutter. A shutter equal to one frame
// period, e.g. 2000 us at 500 fps, clears the host's last shutter; any other value is kept as the
// auto-exposure's last shutter.
int32_t TKYCCCamera::GetShutter() {
    int32_t us = api_.CAM_GetSensorExposure(node());
    us = api_.CAM_GetSensorExposure(node());
    if (us == 0) {
        int frames = 0, w = 0, h = 0, rate = 0, shutter = 0, pre = 0, s[6] = {};
        if (api_.CAM_FG_GetParam(&frames, &w, &h, &rate, &shutter, &pre, &s[0], &s[1], &s[2], &s[3], &s[4],
                                 &s[5], node()) == 0)
            us = shutter;
    }
    if (us > 0)
        Acquisition.ShutterUs = us;
    const int32_t period = Acquisition.Fps > 0 ? 1'000'000 / Acquisition.Fps : 0;
    if (Acquisition.ShutterUs == period)
        HostData.LastShutterUs = 0;
    else
        Live.AeLastShutter = Acquisition.ShutterUs;
    return Acquisition.ShutterUs;
}

int32_t TKYCCCamera::SetShutter(int32_t& microseconds) {
    // The 1280 camera takes 245 for 250 microseconds.
    const int32_t sent = CameraType == 6 && microseconds == 250 ? 245 : microseconds;
    const int32_t status = api_.CAM_SetSensorExposure(sent, node());
    if (status != 0)
        Log(QStringLiteral("Set Shutter res : ") + Num(status));
    Display.UseHostBlack = false;
    GetShutter();
    return status == 0 ? 0 : -1;
}

int32_t TKYCCCamera::SetAutoShutter(int32_t& microseconds) {
    // The requested value is recorded as applied even when the camera refuses it; GetShutter then
    // reads back what the camera really holds.
    const int32_t status = api_.CAM_SetSensorExposure(microseconds, node());
    Acquisition.AppliedShutterUs = microseconds;
    GetShutter();
    if (status != 0)
        Log(QStringLiteral("Set AE Shutter res : ") + Num(status));
    return status == 0 ? 0 : -1;
}

int32_t TKYCCCamera::GetGain() {
    // Sensitivity 1, 2 and 4 map to gain codes 0, 1 and 2; any other reply counts as 0.
    switch (api_.CAM_GetSensorSensitivity(node())) {
    case 2:
        Acquisition.GainCode = 1;
        break;
    case 4:
        Acquisition.GainCode = 2;
        break;
    default:
        Acquisition.GainCode = 0;
        break;
    }
    return Acquisition.GainCode;
}

int32_t TKYCCCamera::SetGain(int32_t gainIndex) {
    // Indexes 0, 1, 2 send 1, 2, 4, index 3 also sends 4, and any other index sends 0. The index
    // is stored before the status is checked, so it stays set after a failure.
    const int32_t value = gainIndex == 0 ? 1 : gainIndex == 1 ? 2 : gainIndex == 2 || gainIndex == 3 ? 4 : 0;
    const int32_t status = api_.CAM_SetSensorSensitivity(value, node());
    Acquisition.GainCode = gainIndex;
    if (status != 0) {
        Log(QStringLiteral("Can't set Gain Camera ") + Identity.Nickname);
        return -1;
    }
    return 0;
}

// The camera reports only a size, so the AOI is placed centred in the sensor.
int32_t TKYCCCamera::GetAOI() {
    int w = 0, h = 0;
    if (api_.CAM_GetSensorSize(&w, &h, 0, node()) != 0 || w <= 0 || h <= 0)
        return -1;
    // Offsets are rounded, lowered to an even number and floored at 0 for a size larger than the
    // sensor; e.g. sensor 1024, size 510 gives 257, stored as 256.
    const auto centred = [](int32_t sensor, int32_t size) {
        int32_t edge = int32_t(std::lround((sensor - size) / 2.0));
        if (edge % 2 != 0)
            edge -= 1;
        return std::max(edge, 0);
    };
    const int32_t top = centred(Identity.SensorHeight, h);
    const int32_t left = centred(Identity.SensorWidth, w);
    Acquisition.Aoi = TAoi{left, top, left + w - 1, top + h - 1};
    ResizeAoiImages();
    ComputeMaxFrames();
    return 0;
}

// After the size change the rate and shutter are resent and live restarted, even when the size was
// refused. Only a refused size fails the call; rate and exposure refusals are just logged.
int32_t TKYCCCamera::SetAOI(const TAoi& aoi) {
    if (aoi.Width() <= 0 || aoi.Height() <= 0)
        return -1;
    TLiveVideoPause pause(*this);
    api_.CAM_LiveStop(node());
    if (!Settle(SettleMs))
        return -1;
    const int32_t size = api_.CAM_SetSensorSize(aoi.Width(), aoi.Height(), node());
    if (size != 0)
        Log(QStringLiteral("Format Not Supported : Error Code") + Num(size));
    const int32_t speed = api_.CAM_SetSensorSpeed(Acquisition.Fps, node());
    if (speed != 0)
        Log(QStringLiteral("FPS Not Supported : Error Code") + Num(speed));
    const int32_t exposure = api_.CAM_SetSensorExposure(Acquisition.ShutterUs, node());
    if (exposure != 0)
        Log(QStringLiteral("Exposure Not Supported : Error Code") + Num(exposure));
    api_.CAM_LiveStart(0, node());
    if (size != 0) {
        Log(QStringLiteral("Can't Set Sensor Size. Camera Node ") + Num(node()));
        return -1;
    }
    Acquisition.Aoi = aoi;
    ResizeAoiImages();
    SetAeRegion();
    Status.StateLabel = QStringLiteral("VIEW");
    return 0;
}

int32_t TKYCCCamera::FitAoiToFps(int32_t fps) {
    const CCSize size = MaxSizeForFps(CameraType, WideMode, fps, Identity.SensorWidth, Identity.SensorHeight,
                                      Identity.MaxFullFrameFps);
    // Returns SetAOI's status for the size MaxSizeForFps allows at fps.
    return SetAOI(CentredAoi(size.Width, size.Height));
}

// Memory frames are shared evenly among sequences, capped by a positive MaxFramesOverride, and an
// even count loses one; e.g. 10000 frames over 4 sequences gives 2500, stored as 2499. A negative
// result becomes 0.
int32_t TKYCCCamera::ComputeMaxFrames() {
    int32_t frames = api_.CAM_FG_GetMaxFrames(node()) / std::max(SequenceCount, 1);
    if (MaxFramesOverride > 0)
        frames = std::min(frames, MaxFramesOverride);
    if (frames > 0 && frames % 2 == 0)
        frames -= 1;
    SequenceFrames = std::max(frames, 0);
    return SequenceFrames;
}

// ---- states -----------------------------------------------------------------------------------

int32_t TKYCCCamera::GetStatus() {
    // Busy (2) is retried once after 400 ms; if the camera was destroyed during that wait, csReady
    // is returned without touching members.
    int32_t status = api_.CAM_FG_GetStatus(node());
    if (status == 2) {
        if (!Settle(400))
            return csReady;
        status = api_.CAM_FG_GetStatus(node());
        Log(QStringLiteral("CC  Check Status = ") + Num(status));
    }
    const int32_t previous = Status.State;
    if (IsArmedStatus(status)) {
        UpdateState(csArm);
    } else if (status == 32) {
        UpdateState(csRecd);
    } else if (status == 168) {
        UpdateState(csRecd);
        if (previous != csRecd) {
            if (api_.CAM_FG_RecordStop(node()) != 0)
                Log(QStringLiteral("Can't Stop REcord. Camera Node ") + Num(node()));
            if (api_.CAM_LiveStop(node()) != 0)
                Log(QStringLiteral("Can't Stop Live. Camera Node ") + Num(node()));
            PostState(csRecd);
            int frames = 0, w = 0, h = 0, rate = 0, shutter = 0, pre = 0, s[6] = {};
            if (api_.CAM_FG_GetParam(&frames, &w, &h, &rate, &shutter, &pre, &s[0], &s[1], &s[2], &s[3],
                                     &s[4], &s[5], node()) == 0) {
                PreTriggerFrames = pre;
                SequenceFrames = frames;
            }
            // SelectSequence stores SegmentId unchecked, so it is bounds-checked here; a negative
            // id becomes a huge size_t and fails too.
            if (auto i = std::size_t(Segment.SegmentId); i < Segment.Segments.size())
                Segment.Segments[i].HasData = 1;
        }
    } else if (IsRecordingStatus(status)) {
        UpdateState(csRec);
        if (previous != csRec) {
            PostState(csRec);
            // The trigger time is the host clock at the first poll that sees recording, with no
            // microsecond part.
            Segment.TriggerTime = NowAsDays();
            Segment.TriggerMicroseconds = 0;
            if (auto i = std::size_t(Segment.SegmentId); i < Segment.Segments.size())
                Segment.Segments[i].TriggerTime = Segment.TriggerTime;
        }
    }
    return Status.State;
}

// The state changes only after an unarmed live start succeeds; playback and live are stopped
// first.
int32_t TKYCCCamera::EnterView() {
    api_.CAM_PlayStop(node());
    api_.CAM_LiveStop(node());
    if (api_.CAM_LiveStart(0, node()) != 0) {
        Log(QStringLiteral("Can't Got To View. Camera Node ") + Num(node()));
        return -1;
    }
    ForgetFrameRateReference();
    UpdateState(csView);
    ShowStatus();
    PostState(csView);
    return 0;
}

int32_t TKYCCCamera::EnterArm() {
    api_.CAM_PlayStop(node());
    api_.CAM_LiveStop(node());
    ComputeMaxFrames();
    // Pre-trigger frames are the trigger percentage of the sequence length, truncated; e.g. 50 %
    // of 2499 gives 1249.
    PreTriggerFrames = int32_t(Acquisition.TriggerPercent / 100.0 * SequenceFrames);
    // Setup, armed live start and record start are all attempted before any status is checked; the
    // host state becomes armed only when all three succeed.
    const int32_t setup = api_.CAM_FG_Setup(SequenceFrames, 2, PreTriggerFrames, node());
    Log(QStringLiteral("Setup Trigger res : ") + Num(setup));
    Log(QStringLiteral("Force Soft Trigger res : ") + Num(api_.CAM_FG_EnableForceSoftTrigger(1, node())));
    const int32_t live = api_.CAM_LiveStart(1, node());
    api_.CAM_FG_EnableForceSoftTrigger(1, node());
    const int32_t record = api_.CAM_FG_RecordStart(node());
    if (setup != 0 || live != 0 || record != 0) {
        Log(QStringLiteral("Can't Got To Arm. Camera Node ") + Num(node()));
        return -1;
    }
    if (auto i = std::size_t(Segment.SegmentId); i < Segment.Segments.size())
        Segment.Segments[i].HasData = 0;
    UpdateState(csArm);
    ShowStatus();
    PostState(csArm);
    return 0;
}

int32_t TKYCCCamera::SoftwareTrigger() {
    // Two triggers are sent and success of either counts.
    const int32_t first = api_.CAM_FG_SoftTrigger(node());
    const int32_t second = api_.CAM_FG_SoftTrigger(node());
    return first == 0 || second == 0 ? 0 : -1;
}

int32_t TKYCCCamera::ReturnToReady() {
    // A running record is aborted only from the armed state; from other states only live view is
    // stopped.
    if (Status.State == csArm)
        api_.CAM_FG_AbortRecord(node());
    api_.CAM_LiveStop(node());
    UpdateState(csReady);
    ShowStatus();
    PostState(csReady);
    // The list row is refreshed once more when the camera has settled.
    const std::weak_ptr<bool> alive = alive_;
    // The lambda captures this but uses it only while the weak flag still resolves to true, so a
    // camera destroyed during those 2 seconds is not touched.
    QTimer::singleShot(2000, [this, alive] {
        if (const auto a = alive.lock(); a && *a)
            ShowStatus();
    });
    return 0;
}

int32_t TKYCCCamera::GoLive() {
    // Live restarts in armed mode (1) when the state is armed, else in plain view mode (0).
    const int32_t status = api_.CAM_LiveStart(Status.State == csArm ? 1 : 0, node());
    if (status != 0)
        Log(QStringLiteral("Can't Go live "));
    return status == 0 ? 0 : -1;
}

int32_t TKYCCCamera::StopLive() {
    const int32_t status = api_.CAM_LiveStop(node());
    if (status != 0)
        Log(QStringLiteral("Can't Go Un-live "));
    return status == 0 ? 0 : -1;
}

// ---- sequences ----------------------------------------------------------------------------------

int32_t TKYCCCamera::SelectSequence(int32_t index) {
    // A refused selection sets SegmentId to 0 rather than keeping the old one; on success the host
    // trigger time follows the chosen sequence's stored value when the index is within the table.
    const int32_t status = api_.CAM_FG_SetCurrentSequence(index, node());
    if (status != 0) {
        Log(QStringLiteral("Can't set Select Segment : res = ") + Num(status));
        Segment.SegmentId = 0;
        return -1;
    }
    Log(QStringLiteral("Changed segment to segment : ") + Num(index));
    Segment.SegmentId = index;
    if (std::size_t(index) < Segment.Segments.size())
        Segment.TriggerTime = Segment.Segments[std::size_t(index)].TriggerTime;
    return 0;
}

// One sequence uses acquisition mode 0, several use mode 1 with the count. Only on success is the
// segment table rebuilt empty, the selection set to 0 and max frames recomputed.
int32_t TKYCCCamera::SetSequenceCount(int32_t count) {
    if (count < 1)
        return -1;
    api_.CAM_PlayStop(node());
    api_.CAM_LiveStop(node());
    int32_t status = 0;
    if (count == 1) {
        status = api_.CAM_FG_SetAcquisitionMode(0, 1, node());
        Log(status == 0 ? QStringLiteral("Set Segment to ONE")
                        : QStringLiteral("Can't set segments to ONE : res = ") + Num(status));
    } else {
        status = api_.CAM_FG_SetAcquisitionMode(1, count, node());
        Log(status == 0 ? QStringLiteral("Set Multiple Segments. Count = ") + Num(count)
                        : QStringLiteral("Can't set segments to ") + Num(count) +
                              QStringLiteral("  : res = ") + Num(status));
    }
    if (status != 0)
        return -1;
    SequenceCount = count;
    Segment.Segments.assign(std::size_t(count), SegmentInfo{});
    Segment.SegmentId = 0;
    ComputeMaxFrames();
    return 0;
}

int32_t TKYCCCamera::SetExternalSync(bool on) {
    // Host flags change only after the camera accepts the setting.
    if (api_.CAM_SetSensorSynchro(on ? 1 : 0, node()) != 0) {
        Log(QStringLiteral("failed to set external Sync"));
        return -1;
    }
    ExternalSync = on;
    Acquisition.SyncInMode = on ? 1 : 0;
    return 0;
}

int32_t TKYCCCamera::ResetWhiteBalance() {
    return api_.CAM_ResetWhiteBalance(node()) == 0 ? 0 : -1;
}

int32_t TKYCCCamera::SetIp(const QString& address) {
    // Only a dotted IPv4 address goes to the camera; anything else would leave it unreachable.
    const QByteArray given = address.trimmed().toLatin1();
    in_addr parsed{};
    // A camera address is a unicast host address: not 0.x.x.x, not multicast or broadcast.
    const uint32_t first = given.isEmpty() || inet_pton(AF_INET, given.constData(), &parsed) != 1
                               ? 0u
                               : (ntohl(parsed.s_addr) >> 24);
    if (first == 0 || first >= 224) {
        TellOperator(TMessageKind::Error, QStringLiteral("Can't set IP Address : \"") + address +
                                              QStringLiteral("\" is not an IPv4 address"));
        return -1;
    }
    char canonical[INET_ADDRSTRLEN] = {};
    // The camera and the stored IpAddress both get the text produced from the parsed bytes, not
    // the operator's input.
    inet_ntop(AF_INET, &parsed, canonical, sizeof canonical);
    if (api_.CAM_SetCameraIP(canonical, node()) != 0) {
        TellOperator(TMessageKind::Error, QStringLiteral("Can't set IP Address"));
        return -1;
    }
    IpAddress = QString::fromLatin1(canonical);
    return 0;
}

// With a held sequence the host takes length, pre-trigger, shutter and size from the recording
// without changing the camera. Otherwise the camera is brought to a known setup: a reported 543
// fps becomes 500, the shutter becomes one frame period, e.g. 2000 us at 500 fps, and the AOI is
// fitted to the rate. Both paths end in the ready state.
void TKYCCCamera::RestoreSequence() {
    if (HasSequence) {
        int frames = 0, w = 0, h = 0, rate = 0, shutter = 0, pre = 0, s[6] = {};
        if (api_.CAM_FG_GetParam(&frames, &w, &h, &rate, &shutter, &pre, &s[0], &s[1], &s[2], &s[3], &s[4],
                                 &s[5], node()) == 0) {
            SequenceFrames = frames;
            PreTriggerFrames = pre;
            Acquisition.ShutterUs = shutter;
            SetCentredAoi(w, h);
        }
    } else {
        GetFps();
        if (Acquisition.Fps == 543)
            SetFps(500);
        GetShutter();
        SelectSequence(0);
        // With no known rate the current shutter is resent.
        int32_t period = Acquisition.Fps > 0 ? 1'000'000 / Acquisition.Fps : Acquisition.ShutterUs;
        SetShutter(period);
        FitAoiToFps(Acquisition.Fps);
        ComputeMaxFrames();
    }
    ReturnToReady();
}

bool TKYCCCamera::LoadHeldRecording() {
    // False only when no sequence is held; a failed or empty parameter read still returns true but
    // leaves host settings unchanged.
    if (api_.CAM_FG_IsSequenceThere(-1, node()) != 0)
        return false;
    int frames = 0, w = 0, h = 0, rate = 0, shutter = 0, pre = 0, s[6] = {};
    int32_t status = 99;
    try {
        status = api_.CAM_FG_GetParam(&frames, &w, &h, &rate, &shutter, &pre, &s[0], &s[1], &s[2], &s[3],
                                      &s[4], &s[5], node());
    } catch (...) {
        status = 99;
    }
    if (status == 0 && w > 0 && h > 0) {
        SequenceFrames = frames;
        Acquisition.Fps = rate;
        Acquisition.ShutterUs = shutter;
        int32_t us = shutter;
        // SetShutter sends the recorded shutter to the camera and reads it back.
        SetShutter(us);
        PreTriggerFrames = pre;
        // Unlike GetAOI, the AOI is placed at the origin rather than centred.
        Acquisition.Aoi = TAoi{0, 0, w - 1, h - 1};
        ResizeAoiImages();
        SetAeRegion();
        if (auto i = std::size_t(Segment.SegmentId); i < Segment.Segments.size())
            Segment.Segments[i].HasData = 1;
    }
    api_.CAM_PlayStop(node());
    api_.CAM_LiveStop(node());
    return true;
}

void TKYCCCamera::MarkRecorded() {
    UpdateState(csRecd);
    ShowStatus();
    PostState(csRecd);
}

int32_t TKYCCCamera::GetFrameRange() {
    // Frames are numbered from the trigger: memory holds SequenceFrames frames, PreTriggerFrames
    // of them before it. E.g. 2499 frames with 1249 before gives first -1248, last 1249, count
    // 2498.
    Segment.FirstFrame = Segment.SaveStart = 1 - PreTriggerFrames;
    Segment.LastFrame = Segment.SaveEnd = SequenceFrames - PreTriggerFrames - 1;
    Segment.FrameCount = std::max(Segment.LastFrame - Segment.FirstFrame + 1, 0);
    return 0;
}

// ---- frames -------------------------------------------------------------------------------------

int32_t TKYCCCamera::ReadMemoryFrame(int32_t frame, TByteArray& pixels) {
    // Same memory-index rule and row flip as the download, over the current AOI size.
    return TCCDownloadThread::ReadFrame(api_, node(), frame + PreTriggerFrames, Acquisition.Aoi.Width(),
                                        Acquisition.Aoi.Height(), pixels);
}

int32_t TKYCCCamera::GetFrame(int32_t frame) {
    // In the ready state no camera read is made; the no-image screen is shown and 0 returned.
    if (Status.State == csReady) {
        ShowNoImageScreen(NoImageLines());
        return 0;
    }
    // While the download runs it alone reads the camera's memory.
    if (Status.State == csExport || (download_ && download_->Running())) {
        Segment.CurrentFrame = frame;
        return 0;
    }
    // GrabBusy turns away a re-entrant or concurrent grab, and the Release guard clears it on
    // every return below.
    if (GrabBusy.exchange(true)) {
        Log(QStringLiteral("Get Image Clash"));
        return -1;
    }
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release{GrabBusy};

    Segment.CurrentFrame = frame;
    // Status is polled first, so a grab can itself move the host into recording or recorded.
    const int32_t state = GetStatus();
    const int32_t w = Acquisition.Aoi.Width(), h = Acquisition.Aoi.Height();
    TByteArray& pixels = Buffers.Frame.Pixels;
    Buffers.Frame.PixelStart = 0;
    // While armed or recording, frames come processed from live view (raw 0): one byte per pixel
    // for mono, three for colour.
    if (state == csArm || state == csRec) {
        const int32_t channels = Identity.IsColour ? 3 : 1;
        pixels.assign(std::size_t(w) * std::size_t(h) * std::size_t(channels), 0);
        const int32_t status = api_.CAM_GetFrame(pixels.data(), 0, node());
        if (status != 0) {
            Log(QStringLiteral("Get FRame = ") + Num(status));
            return -1;
        }
        if (channels == 1) {
            // Bottom row first, as the raw frames.
            TByteArray flipped(pixels.size());
            // Copying row h - 1 - r to row r turns the frame upright; the swap then makes the copy
            // the frame.
            for (int32_t r = 0; r < h; ++r)
                std::memcpy(flipped.data() + std::size_t(r) * w, pixels.data() + std::size_t(h - 1 - r) * w,
                            std::size_t(w));
            pixels.swap(flipped);
            if (BuildDisplayImage() != 0)
                return -1;
        } else {
            // A processed colour frame is shown as it comes: no black subtraction, no colour
            // reconstruction.
            QImage image = MakeCameraImage(w, h);
            // Colour rows are copied three bytes per pixel into the image, flipped the same way.
            for (int32_t r = 0; r < h; ++r)
                std::memcpy(image.scanLine(r), pixels.data() + std::size_t(h - 1 - r) * w * 3,
                            std::size_t(w) * 3);
            Buffers.MosaicImage = image;
            Buffers.DisplayImage = image;
        }
        DrawFrameOverlay();
        return 0;
    }
    int32_t status = 0;
    if (state == csView) {
        pixels.assign(std::size_t(w) * std::size_t(h), 0);
        // In view, raw sensor bytes come one per pixel; a reply of 2 means live video was not
        // running, so it is restarted for the next grab before this one fails.
        status = api_.CAM_GetFrame(pixels.data(), 1, node());
        if (status != 0) {
            Log(QStringLiteral("Get Raw FRame = ") + Num(status));
            if (status == 2)
                api_.CAM_LiveStart(0, node());
            return -1;
        }
        // Rows are swapped in place to turn the bottom-first frame upright.
        for (int32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(pixels.begin() + std::ptrdiff_t(top) * w,
                             pixels.begin() + std::ptrdiff_t(top + 1) * w,
                             pixels.begin() + std::ptrdiff_t(bottom) * w);
    } else if (state == csRecd) {
        // Recorded: playback is started and the frame read from memory at frame plus pre-trigger.
        api_.CAM_PlayStart(node());
        status = ReadMemoryFrame(frame, pixels);
        if (status != 0) {
            Log(QStringLiteral("Get Frame Status 4 From MEM= ") + Num(status));
            return -1;
        }
    } else {
        return -1;
    }
    if (BuildDisplayImage() != 0)
        return -1;
    DrawFrameOverlay();
    return 0;
}

// Starts live, waits SettleMs, reads one raw frame and stops live. The buffer is cut to one byte
// per pixel after the read, as raw frames carry; the image is rebuilt only on success, while live
// is stopped either way.
int32_t TKYCCCamera::GrabOneFrame() {
    Log(QStringLiteral("Go Live = ") + Num(api_.CAM_LiveStart(0, node())));
    if (!Settle(SettleMs))
        return -1;
    const int32_t w = Acquisition.Aoi.Width(), h = Acquisition.Aoi.Height();
    TByteArray& pixels = Buffers.Frame.Pixels;
    pixels.assign(std::size_t(w) * std::size_t(h) * (Identity.IsColour ? 3u : 1u), 0);
    const int32_t status = api_.CAM_GetFrame(pixels.data(), 1, node());
    Log(QStringLiteral("Get FRame = ") + Num(status));
    pixels.resize(std::size_t(w) * std::size_t(h));
    for (int32_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + std::ptrdiff_t(top) * w,
                         pixels.begin() + std::ptrdiff_t(top + 1) * w,
                         pixels.begin() + std::ptrdiff_t(bottom) * w);
    Buffers.Frame.PixelStart = 0;
    if (status == 0)
        BuildDisplayImage();
    Log(QStringLiteral("Stop Live = ") + Num(api_.CAM_LiveStop(node())));
    return status == 0 ? 0 : -1;
}

// ---- download ---------------------------------------------------------------------------------

int32_t TKYCCCamera::SaveRecording(const QString& path) {
    return WriteRecordingFile(path);
}

// Refuses while a download runs or when the camera holds nothing, then builds the job from the
// current AOI, rate, shutter and gain. A successful start moves the state to csExport;
// GetSaveProgress later moves it back to csRecd.
int32_t TKYCCCamera::WriteRecordingFile(const QString& path) {
    if (download_ && download_->Running()) {
        TellOperator(TMessageKind::Error, QStringLiteral("A download from this camera is already running"));
        return -1;
    }
    if (api_.CAM_FG_IsSequenceThere(-1, node()) != 0) {
        TellOperator(TMessageKind::Error, QStringLiteral("The camera holds no recording to download"));
        return -1;
    }
    TCCDownloadThread::Job job;
    job.Api = &api_;
    job.Node = node();
    job.Width = Acquisition.Aoi.Width();
    job.Height = Acquisition.Aoi.Height();
    job.PreTriggerFrames = PreTriggerFrames;
    // Only frames the camera holds: memory index 0 .. SequenceFrames - 1.
    job.First = std::max(Segment.SaveStart, -PreTriggerFrames);
    // E.g. with 2499 frames and 1249 before the trigger the bounds are -1249 and 1249.
    job.Last = std::min(Segment.SaveEnd, SequenceFrames - PreTriggerFrames - 1);
    const auto settings =
        application_kyf::OptronisSettings(Identity.IsColour, Identity.SensorWidth, Identity.SensorHeight);
    job.Settings.assign(settings.begin(), settings.end());
    const auto segment =
        application_kyf::SegmentRecord(Acquisition.Aoi, Acquisition.Fps, Acquisition.ShutterUs,
                                       Acquisition.GainCode, Segment.TriggerTime, false);
    job.SegmentRecord.assign(segment.begin(), segment.end());
    job.BlackReference =
        application_kyf::BlackReference(Identity.SensorWidth, Identity.SensorHeight,
                                        Display.UseHostBlack ? &Buffers.HostBlackImage : nullptr);
    const auto host = application_kyf::OptronisHostData(Identity.BayerPhase, Display.OutputSize);
    job.HostData.assign(host.begin(), host.end());

    // Replacing download_ destroys any earlier, finished downloader, whose destructor joins its
    // thread.
    download_ = std::make_unique<TCCDownloadThread>(std::move(job));
    if (!download_->Start(path)) {
        // A failed start leaves download_ set, so SaveError still returns its message.
        TellOperator(TMessageKind::Error, download_->Error());
        return -1;
    }
    UpdateState(csExport);
    ShowStatus();
    return 0;
}

void TKYCCCamera::FinishDownload() {
    // Acts once: only after the thread has ended and while still in csExport, so later polls at
    // 101 do nothing more.
    if (!download_ || download_->Running() || Status.State != csExport)
        return;
    download_->Wait();
    UpdateState(csRecd);
    ShowStatus();
}

int32_t TKYCCCamera::GetSaveProgress() {
    // With no download ever started, 101 reports nothing running.
    if (!download_)
        return 101;
    const int32_t progress = download_->Progress();
    if (progress >= 101)
        FinishDownload();
    return progress;
}

// Blocks until the download thread has ended, then returns to csRecd whether or not a download
// existed.
int32_t TKYCCCamera::AbortSave() {
    if (download_) {
        download_->Abort();
        download_->Wait();
    }
    UpdateState(csRecd);
    ShowStatus();
    return 0;
}

QString TKYCCCamera::SaveError() const {
    // Empty until a downloader exists; after that, the latest downloader's first error.
    return download_ ? download_->Error() : QString();
}
