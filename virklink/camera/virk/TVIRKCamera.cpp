// TVIRKCamera: construction, the settings record, state, sync and the small camera commands.
#include "virklink/camera/virk/TVIRKCamera.h"

#include "common/link/ByteOrder.h"
#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/camera/virk/VirkLiveReader.h"
#include "virklink/settings/LogHelpers.h"

#include <QEventLoop>
#include <QTimer>

#include <array>

namespace wire = kestryl::link;

namespace {

// Takes int64_t so that 32-bit and 64-bit values both format through one helper.
QString Num(int64_t n) {
    return QString::number(n);
}

// Offsets of the settings record that the host reads.
constexpr std::size_t kRecModelText = 0;
constexpr std::size_t kRecModelCode = 5;
constexpr std::size_t kRecColour = 7;
constexpr std::size_t kRecProgramVersion = 128;
constexpr std::size_t kRecMemoryFpga = 134;
constexpr std::size_t kRecImageFpga = 136;
constexpr std::size_t kRecMemorySize = 138;
constexpr std::size_t kRecTriggerPercent = 157;

// Indexed by the sync-in mode. SetSyncIn checks that the mode is in 0..3 before it reads from this
// table.
const char* const kSyncInLetters[] = {"M", "SR", "SF", "MA"};

} // namespace

TVIRKCamera::TVIRKCamera(const VirkModel& model, const CameraSettings& settings,
                         const TFirmwareReferenceVersions& firmware)
    : TAnyCamera(model.SensorWidth, model.SensorHeight, settings), FirmwareReference(firmware),
      model_(model) {
    LogCall(QStringLiteral("******************************"));
    // The model's text is Latin-1 and is logged as it stands between the two separator lines.
    LogCall(QString::fromLatin1(model_.CreatedLogLine));
    LogCall(QStringLiteral("******************************"));
    Identity.ModelCode = QString::fromLatin1(model_.ModelCode);
    Identity.ModelName = QString::fromLatin1(model_.ModelName);
    // These identity values are defaults from the model. ReadSettings may replace the model code
    // with the camera's own.
    Identity.MaxFullFrameFps = model_.MaxFullFrameFps;
    Identity.Nickname = QString::fromLatin1(model_.DefaultNickname);
    Acquisition.SyncInMode = 0;
    Acquisition.FpsList = QString::fromLatin1(model_.FpsList);
    Segment.SegmentId = 0;
    PixelClock = kDefaultPixelClock;
    NeedsFirmwareUpdate = false;
    // Example: a 1280 × 1024 sensor gives 384 + 1310720 + 1 = 1311105 bytes.
    BlackFrameBytes = 384 + int64_t{model_.SensorWidth} * model_.SensorHeight + 1;
}

TVIRKCamera::~TVIRKCamera() {
    // The live reader talks to the driver: it ends before the camera lets go of it.
    liveReader_.reset();
    // Disconnect resets the live reader again; the reader was already gone after the line above.
    if (Driver != nullptr)
        Disconnect();
    Driver = nullptr;
}

void TVIRKCamera::Calls(const char* method) {
    // Logs each driver call as "name()" just before it is made.
    LogCall(QString::fromLatin1(method) + QStringLiteral("()"));
}

int32_t TVIRKCamera::SaveSegmentControl() {
    // Has no null check. Every caller in this class tests Driver first, and most callers ignore
    // the returned status.
    int32_t status = 0;
    Calls("VIRK_SaveSegmentControl");
    Driver->VIRK_SaveSegmentControl(cam(), &status);
    return status;
}

// ---- settings record --------------------------------------------------------------------------

int32_t TVIRKCamera::SetSegmentDefaults() {
    // The two calls share one status, so only the segment-size result is returned.
    if (Driver == nullptr)
        return -1;
    int32_t status = 0;
    Calls("VIRK_SetDefaultSegment");
    Driver->VIRK_SetDefaultSegment(cam(), 1, &status);
    Calls("VIRK_SetDefaultSegSize");
    Driver->VIRK_SetDefaultSegSize(cam(), 8000, &status);
    return status;
}

int32_t TVIRKCamera::ReadSettings() {
    if (Driver == nullptr)
        return -1;
    // The segment defaults are applied before the record is read, and their status is ignored.
    SetSegmentDefaults();

    Log(QStringLiteral("Get Camera Settings...."));
    // Zero-filled, so any bytes the driver does not write read as 0.
    std::array<uint8_t, wire::kCameraSettingsRecordSize> record{};
    int32_t status = 0;
    Calls("VIRK_GetCurrentSettings");
    Driver->VIRK_GetCurrentSettings(cam(), record.data(), static_cast<int32_t>(record.size()), &status);
    Log(QStringLiteral("Get Camera Settings returns : ") + Num(status));
    // A record that did not arrive is not interpreted: the fields keep what they held.
    if (status != 0)
        return status < 0 ? status : -1;
    Identity.SettingsRecord = record;
    const std::span<const uint8_t> rec(record);

    Log(QStringLiteral("Check Firmware!"));
    // Two characters at offset 5. A blank or space-only code keeps the model code set by the
    // constructor.
    const QString code = QString::fromLatin1(reinterpret_cast<const char*>(&record[kRecModelCode]), 2);
    if (!code.trimmed().isEmpty())
        Identity.ModelCode = code;
    // Model code "13" selects the IMG_13V reference; every other code selects IMG_02V.
    const int32_t imageReference =
        Identity.ModelCode == QLatin1String("13") ? FirmwareReference.IMG_13V : FirmwareReference.IMG_02V;
    // Any one of the three mismatches sets the flag. Nothing in this method clears it again.
    if (wire::readLeI32(rec, kRecProgramVersion) != FirmwareReference.PXAV ||
        wire::readLe16(rec, kRecMemoryFpga) != FirmwareReference.MEMV ||
        wire::readLe16(rec, kRecImageFpga) != imageReference) {
        Log(QStringLiteral("Camera Needs Firmware Upgrade!"));
        NeedsFirmwareUpdate = true;
    }

    QByteArray modelText(reinterpret_cast<const char*>(&record[kRecModelText]), 5);
    // Up to five bytes are used, ending at the first NUL byte if there is one.
    modelText.truncate(static_cast<int>(qstrnlen(modelText.constData(), 5)));
    Log(QStringLiteral("Camera Model is : ") + QString::fromLatin1(modelText));
    Identity.IsColour = record[kRecColour] == 'C';
    // ForceCM 1 forces colour and 2 forces mono. Any other value keeps what the record says.
    if (Settings.ForceCM == 1)
        Identity.IsColour = true;
    if (Settings.ForceCM == 2)
        Identity.IsColour = false;
    Log(Identity.IsColour ? QStringLiteral("Camera  is : Colour") : QStringLiteral("Camera  is : Mono "));

    Log(QStringLiteral("Get Camera temperature THLDS...."));
    int32_t high = 0, fault = 0, highClear = 0, faultClear = 0, thresholdStatus = 0;
    Calls("VIRK_GetTempThresh");
    Driver->VIRK_GetTempThresh(cam(), &high, &fault, &highClear, &faultClear, &thresholdStatus);
    Log(QStringLiteral(" THLDS status : ") + Num(thresholdStatus));
    if (thresholdStatus == 0) {
        Status.TempHighThreshold = high;
        Status.TempFaultThreshold = fault;
        Status.TempHighClearThreshold = highClear;
        Status.TempFaultClearThreshold = faultClear;
    }

    const uint16_t memory = wire::readLe16(rec, kRecMemorySize);
    MemoryRatio = TMemoryRatio{memory, memory};
    // A single byte is read, so the stored percentage is in 0..255.
    Acquisition.TriggerPercent = record[kRecTriggerPercent];

    // These refreshes overwrite the cached values from the camera. Their failures are ignored, and
    // the method still returns 0.
    GetFps();
    GetShutter();
    GetGain();
    ReadDigitalShift();
    ReadSync();
    GetWaveInserter();
    GetDoubleExposure();
    return 0;
}

int32_t TVIRKCamera::SaveSettings() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("SaveCameraSettings"));
    int32_t status = 0;
    Calls("VIRK_SaveCurrentSettings");
    Driver->VIRK_SaveCurrentSettings(cam(), &status);
    Log(QStringLiteral("SaveCameraSettings Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::RestoreSettings() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("RestoreCameraSettings"));
    int32_t status = 0;
    Calls("VIRK_RestoreSavedSettings");
    Driver->VIRK_RestoreSavedSettings(cam(), &status);
    Log(QStringLiteral("RestoreCameraSettings Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::WriteSettings() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Writing EEPROM"));
    int32_t status = 0;
    Calls("VIRK_WriteEEPROM");
    // Writes the cached SettingsRecord, which is the record from the last successful ReadSettings
    // or the default one held before that.
    Driver->VIRK_WriteEprom(cam(), Identity.SettingsRecord.data(),
                            static_cast<int32_t>(Identity.SettingsRecord.size()), &status);
    Log(QStringLiteral("EEPROM Write Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::Disconnect() {
    if (Driver == nullptr)
        return -1;
    // The reader is reset before the disconnect because it talks to the driver. Driver itself is
    // not cleared here.
    liveReader_.reset();
    int32_t status = 0;
    Calls("VIRK_Disconnect");
    Driver->VIRK_Disconnect(cam(), &status);
    Log(QStringLiteral("Disconnect Status = ") + Num(status));
    return status;
}

int32_t TVIRKCamera::GetDoubleExposure() {
    if (Driver == nullptr)
        return -1;
    int32_t mode = 0;
    Calls("VIRK_GetDX Mode");
    Driver->VIRK_GetDoubleExposureMode(cam(), &mode);
    // A negative mode is an error and is returned without being stored.
    if (mode < 0)
        return mode;
    // Only mode 1 counts as double exposure, while HostData keeps the raw mode.
    Acquisition.DoubleExposure = mode == 1;
    HostData.DoubleExposure = mode;
    return 0;
}

// ---- state ------------------------------------------------------------------------------------

int32_t TVIRKCamera::GetStatus() {
    if (Driver == nullptr)
        return -1;
    int32_t state = 0;
    Calls("VIRK_GetStatus");
    Driver->VIRK_GetStatus(cam(), seg(), &state);
    int32_t temperature = 0, temperatureStatus = 0;
    Calls("VIRK_GetTemp");
    Driver->VIRK_GetTemp(cam(), &temperature, &temperatureStatus);
    // A failed poll is no state: the camera keeps the one it had.
    if (state >= 0) {
        UpdateState(state);
        ShowStatus();
    }
    if (temperatureStatus == 0)
        Status.Temperature = temperature;
    Log(QStringLiteral("Camera Status for Segment ") + Num(seg()) + QStringLiteral(" = ") + Num(state));
    // Returns the raw state code, which SoftwareTrigger compares with csArm.
    return state;
}

void TVIRKCamera::ShowStatus() {
    TAnyCamera::ShowStatus();
    // A recorded camera also refreshes its trigger time each time the status is shown.
    if (Status.State == csRecd)
        ReadTriggerTime();
}

int32_t TVIRKCamera::EnterView() {
    if (Driver == nullptr)
        return -1;
    ForgetLiveFrame();
    Log(QStringLiteral("Going To VIEW State"));
    int32_t status = 0;
    Calls("VIRK_EnterViewState");
    // The driver's status is logged, but the live-frame reset, the frame rate reference, the
    // waveform flag and the VIEW label are applied even on failure.
    Driver->VIRK_EnterViewState(cam(), seg(), &status);
    ForgetFrameRateReference();
    Waveform.WaveLoaded = false;
    Status.StateLabel = QStringLiteral("VIEW");
    Log(QStringLiteral("VIEW State Status = ") + Num(status));
    return status;
}

int32_t TVIRKCamera::EnterArm() {
    if (Driver == nullptr)
        return -1;
    ForgetLiveFrame();
    Log(QStringLiteral("Saving Current Settings"));
    int32_t saveStatus = 0;
    Calls("VIRK_SaveCurrentSettings");
    // The current settings are saved before arming, and that save's status is only held, not
    // checked.
    Driver->VIRK_SaveCurrentSettings(cam(), &saveStatus);
    Log(QStringLiteral("Going To Arm State"));
    int32_t status = 0;
    Calls("VIRK_EnterArmState");
    Driver->VIRK_EnterArmState(cam(), seg(), &status);
    Waveform.WaveLoaded = false;
    // The save range is taken from the frame range held at the moment of arming.
    Segment.SaveStart = Segment.FirstFrame;
    Segment.SaveEnd = Segment.LastFrame;
    Status.StateLabel = QStringLiteral("ARM");
    return status;
}

int32_t TVIRKCamera::ReturnToReady() {
    if (Driver == nullptr)
        return -1;
    ForgetLiveFrame();
    Log(QStringLiteral("Returning To Ready..."));
    int32_t status = 0;
    Calls("VIRK_ReturnToReady");
    Driver->VIRK_ReturnToReady(cam(), seg(), &status);
    Log(QStringLiteral("RTR Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::SoftwareTrigger() {
    if (Driver == nullptr)
        return -1;
    // Only an armed camera is triggered; anything else is no trigger and says so.
    if (GetStatus() != csArm)
        return -1;
    Log(QStringLiteral("Software Trigger Camera ") + Identity.Nickname);
    int32_t status = 0;
    Calls("VIRK_Trigger");
    Driver->VIRK_Trigger(cam(), &status);
    Log(QStringLiteral("Software Trigger Status is :  ") + Num(status));
    return status;
}

int32_t TVIRKCamera::Reboot() {
    if (Driver == nullptr)
        return -1;
    // The live reader ends before the reboot. The method returns 0 because the driver call reports
    // no status.
    liveReader_.reset();
    Calls("VIRK_Reboot");
    Driver->VIRK_Reboot(cam());
    return 0;
}

// ---- sync -------------------------------------------------------------------------------------

int32_t TVIRKCamera::SetSyncOut(int32_t mode) {
    if (Driver == nullptr)
        return -1;
    // The camera's code for the host's sync-out mode 2 is 4.
    const int32_t sent = mode == 2 ? 4 : mode;
    int32_t status = 0;
    Calls("VIRK_SetSyncOut");
    Driver->VIRK_SetSyncOut(cam(), sent, &status);
    // The host-side mode is stored even when the camera rejects it. ReadSync maps the camera's 4
    // back to 2.
    Acquisition.SyncOutMode = mode;
    Log(QStringLiteral("Set Sync OUT Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::SetSyncIn(int32_t mode) {
    if (Driver == nullptr)
        return -1;
    const bool viewing = Status.State == csView;
    if (viewing) {
        // The ReturnToReady status is not checked.
        ReturnToReady();
        // The camera needs a moment to leave live video before the timing changes.
        if (!WaitProcessingEvents(1000))
            return -1;
        // Driver is checked again because events were processed during the wait.
        if (Driver == nullptr)
            return -1;
    }
    int32_t status = 0;
    Calls("VIRK_SetExSyncMode");
    Driver->VIRK_SetExSyncMode(cam(), mode, &status);
    if (viewing)
        EnterView();
    // Stored whatever the driver returned. The list column is updated only on success and only for
    // modes 0..3.
    Acquisition.SyncInMode = mode;
    if (status == 0 && mode >= 0 && mode <= 3 && Windows.ListRow)
        Windows.ListRow(kModeColumn, QString::fromLatin1(kSyncInLetters[mode]));
    Log(QStringLiteral("Set ExSync  : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::ReadSync() {
    if (Driver == nullptr)
        return -1;
    Log(QStringLiteral("Getting ExSync"));
    int32_t syncIn = 0;
    Calls("VIRK_GetExSyncMode");
    Driver->VIRK_GetExSyncMode(cam(), &syncIn);
    Log(QStringLiteral("ExSync returns : ") + Num(syncIn));
    if (syncIn >= 0)
        Acquisition.SyncInMode = syncIn;

    Log(QStringLiteral("Getting Sync Out"));
    int32_t syncOut = 0;
    Calls("VIRK_GetSyncOut");
    Driver->VIRK_GetSyncOut(cam(), &syncOut);
    Log(QStringLiteral("Got Sync Out : ") + Num(syncOut));
    if (syncOut >= 0)
        Acquisition.SyncOutMode = syncOut == 4 ? 2 : syncOut;
    // A sync-out code above 3, including 4, makes the method re-apply Settings.SOUT and then read
    // the sync-in mode again. The method returns 0 in every case where a driver is present.
    if (syncOut > 3) {
        Log(QStringLiteral("Setting Sync OUT"));
        SetSyncOut(Settings.SOUT);
        Log(QStringLiteral("Getting Sync OUT"));
        int32_t again = 0;
        Calls("VIRK_GetExSyncMode");
        Driver->VIRK_GetExSyncMode(cam(), &again);
        if (again >= 0)
            Acquisition.SyncInMode = again;
    }
    return 0;
}

int32_t TVIRKCamera::ApplySyncSettings() {
    if (Driver == nullptr)
        return -1;
    int32_t status = 0;
    // 4 and 3 mean "leave the camera's own setting".
    if (Settings.SIN != 4) {
        Calls("VIRK_SetExSyncMode");
        Driver->VIRK_SetExSyncMode(cam(), Settings.SIN, &status);
        if (status == 0)
            Acquisition.SyncInMode = Settings.SIN;
    }
    if (Settings.SOUT != 3) {
        const int32_t outStatus = SetSyncOut(Settings.SOUT);
        // The first failure wins. The sync-out status is taken only when sync-in succeeded or was
        // skipped.
        if (status == 0)
            status = outStatus;
    }
    return status;
}

int32_t TVIRKCamera::SetTriggerArmMode(int32_t mode) {
    if (Driver == nullptr)
        return -1;
    // Only mode 2 is logged as Manual; any other value is logged as Automatic and still sent as
    // given.
    Log(QStringLiteral("Setting Trigger Arm Mode to : ") +
        (mode == 2 ? QStringLiteral("Manual") : QStringLiteral("Automatic")));
    int32_t status = 0;
    Calls("VIRK_SetTriggerArmMode");
    Driver->VIRK_SetTriggerArmMode(cam(), mode, &status);
    Log(QStringLiteral("Set Trigger Arm Mode Status = ") + Num(status));
    return status;
}

// ---- clock, video output, DACs, segments ------------------------------------------------------

int32_t TVIRKCamera::SetClock(const QDateTime& time) {
    if (Driver == nullptr)
        return -1;
    const QDate d = time.date();
    const QTime t = time.time();
    // Day of the week counts from Sunday = 0.
    const std::array<uint16_t, 4> date{static_cast<uint16_t>(d.year()), static_cast<uint16_t>(d.month()),
                                       static_cast<uint16_t>(d.dayOfWeek() % 7),
                                       static_cast<uint16_t>(d.day())};
    const std::array<uint16_t, 4> clock{static_cast<uint16_t>(t.hour()), static_cast<uint16_t>(t.minute()),
                                        static_cast<uint16_t>(t.second()), static_cast<uint16_t>(t.msec())};
    Log(QStringLiteral("Set Clock Time to : ") + t.toString(QStringLiteral("HH:mm:ss")));
    Log(QStringLiteral("Set Clock Time"));
    int32_t status = 0;
    Calls("VIRK_SetClock");
    Driver->VIRK_SetClock(cam(), date.data(), clock.data(), &status);
    Log(QStringLiteral("Set Clock Time Status : ") + Num(status));
    return status;
}

int32_t TVIRKCamera::SetVideoMode(int32_t mode) {
    if (Driver == nullptr)
        return -1;
    int32_t status = 0;
    Calls("VIRK_SetVideoMode");
    // The third driver argument is always 0.
    Driver->VIRK_SetVideoMode(cam(), mode, 0, &status);
    return status;
}

int32_t TVIRKCamera::SetDac(int32_t index, int32_t value) {
    if (Driver == nullptr)
        return -1;
    // Index -1 would make the driver send a whole 64-byte DAC table from this one value.
    if (index < 0)
        return -1;
    std::array<uint8_t, 4> bytes{};
    // The value is packed little-endian into four bytes and sent with the index as given.
    wire::writeLeI32(std::span<uint8_t>(bytes), 0, value);
    int32_t status = 0;
    Calls("VIRK_SetDacs");
    Driver->VIRK_SetDacs(cam(), bytes.data(), index, &status);
    return status;
}

int32_t TVIRKCamera::GetActiveSegment() {
    if (Driver == nullptr)
        return -1;
    int32_t active = 0;
    Calls("VIRK_GetActiveSegment");
    Driver->VIRK_GetActiveSegment(cam(), &active);
    // A zero or negative reply leaves SegmentId at 1, while the raw reply is still returned.
    Segment.SegmentId = active > 0 ? active : 1;
    return active;
}

int32_t TVIRKCamera::GetFpsList(QStringList& list) {
    // Needs no driver. Empty items are dropped, so "1000,,2000" gives two entries.
    list = Acquisition.FpsList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return 0;
}

// ---- operations other kinds of camera have ----------------------------------------------------

int32_t TVIRKCamera::WriteRecordingFile(const QString&) {
    // The driver writes a VIRK camera's recording files (SaveRecording).
    return Unsupported("WriteRecordingFile", "VIRK cameras");
}

int32_t TVIRKCamera::LoadWaveSummary() {
    // Returns whatever Unsupported returns for this operation.
    return Unsupported("LoadWaveSummary", "VIRK cameras");
}
