#pragma once

// Command identifiers of the camera link. An identifier means the same operation on both ends.
// Values that are not listed here may still arrive on the wire (the camera answers them with
// LINK_UNKNOWN_COMMAND), so code that receives a command must use isKnownLinkCommand().

#include <cstdint>
#include <string_view>

namespace kestryl::link {

enum class LinkCommand : std::int32_t {
    Connect = 1,
    Disconnect = 2,
    SetAoi = 3,
    GetAoi = 4,
    GetStatus = 5,
    GetFps = 6,
    SetFps = 7,
    GetShutter = 8,
    SetShutter = 9,
    CreateSegment = 10,
    SetTriggerArmMode = 11,
    SetTriggerValP = 12,
    SetTriggerValB = 13,
    GetVoutStatus = 14,
    SetVout = 15,
    Trigger = 16,
    SetExSyncMode = 17,
    GetExSyncMode = 18,
    SetSyncOut = 19,
    GetSyncOut = 20,
    ReadEProm = 21,
    WriteEprom = 22,
    GetFrameRange = 23,
    GetTriggerTime = 24,
    SetClock = 25,
    GetClockTime = 26,
    SetDigShift = 28,
    GetDigShift = 29,
    SetGain = 30,
    GetGain = 31,
    GetFrameSize = 32,
    GetImage = 33,
    SetVideoMode = 34,
    GetVideoMode = 35,
    ShowVideoOverlay = 42, // sent by the driver, not handled by the camera (-99)
    GenerateTestData = 43,
    GetCurrentSettings = 47,
    SaveCurrentSettings = 48,
    RestoreSavedSettings = 49,
    GetMaxUserSize = 50,
    GetUserData = 51,
    SetUserData = 52,
    MaintainCamera = 54, // sent by the driver, not handled by the camera (-99)
    CaptureReferenceFrame = 55,
    EnterViewState = 56,
    EnterArmState = 57,
    TestHardware = 58,
    UpdateFirmware = 59,
    ResetSegmentControl = 61,
    ReturnToReady = 62,
    GetTempThresh = 64,
    SetTempThresh = 65,
    GetTemp = 66,
    RestoreDefaultSettings = 67,
    ReadFrames = 68,
    Reboot = 69,
    GetSegmentControlRecord = 70,
    GetDacs = 71,
    SetDacs = 72,
    SetDefaultSegment = 73,
    SetDefaultSegSize = 74,
    GetSerialNumber = 75,
    SetReferenceFrame = 76,
    GetActiveSegment = 77,
    SaveSegmentControl = 78,
    GetFpgaStatus = 79,
    SetDoubleExposureMode = 80,
    GetDoubleExposureMode = 81,
    SetWaveInserterMode = 82,
    GetWaveInserterMode = 83,
    SetWaveInserterAnalogRange = 84,
    GetWaveInserterAnalogRange = 85,
    SetWaveInserterDigitalControl = 86,
    GetWaveInserterDigitalControl = 87,
};

inline constexpr std::int32_t kFirstLinkCommandId = 1;
inline constexpr std::int32_t kLastLinkCommandId = 87;

// True when the id is one of the enumerators above (ids 27, 36..41, 44..46, 53, 60, 63 are unused).
bool isKnownLinkCommand(std::int32_t id);
inline bool isKnownLinkCommand(LinkCommand command) {
    return isKnownLinkCommand(static_cast<std::int32_t>(command));
}

// The command's name ("GetStatus"); "Unknown" for ids that are not commands.
std::string_view linkCommandName(LinkCommand command);

constexpr std::int32_t toId(LinkCommand command) {
    return static_cast<std::int32_t>(command);
}

// Commands whose request uses the long form (a block of bytes after p1 and p2).
bool usesLongRequest(LinkCommand command);

// Commands answered with a long reply (block at offset 20).
bool usesLongReply(LinkCommand command);

// Trigger is the only command the camera never answers.
constexpr bool expectsReply(LinkCommand command) {
    return command != LinkCommand::Trigger;
}

// Commands the camera serves even while a firmware image is being written.
constexpr bool isServedDuringFirmwareWrite(LinkCommand command) {
    return command == LinkCommand::GetStatus || command == LinkCommand::GetTemp ||
           command == LinkCommand::GetFpgaStatus;
}

// Commands the driver sends while the camera is not marked connected.
constexpr bool isAllowedBeforeConnect(LinkCommand command) {
    return command == LinkCommand::Connect || command == LinkCommand::GetSerialNumber;
}

} // namespace kestryl::link
