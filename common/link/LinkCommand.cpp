/*
 * Maps link command ids to their names and tells which commands use the long request or long reply
 * layout. One constant table pairs each enumerator with its name. A linear search over it serves
 * both the id check on received values and the name lookup. Adding a command therefore means
 * adding an enumerator and a table row, then updating the size check. The two long-form predicates
 * are separate switch statements, and any command they do not list uses the short form.
 */
#include "common/link/LinkCommand.h"

#include <array>
#include <utility>

namespace kestryl::link {

namespace {

// name views a string literal, so it stays valid for the program's lifetime and linkCommandName
// can return it directly.
struct CommandEntry {
    LinkCommand command;
    std::string_view name;
};

// Rows are in ascending id order. The size check below catches a missing or extra row, but not a
// wrong name, or a duplicate row standing in for a missing one.
constexpr std::array kCommands = {
    CommandEntry{LinkCommand::Connect, "Connect"},
    CommandEntry{LinkCommand::Disconnect, "Disconnect"},
    CommandEntry{LinkCommand::SetAoi, "SetAoi"},
    CommandEntry{LinkCommand::GetAoi, "GetAoi"},
    CommandEntry{LinkCommand::GetStatus, "GetStatus"},
    CommandEntry{LinkCommand::GetFps, "GetFps"},
    CommandEntry{LinkCommand::SetFps, "SetFps"},
    CommandEntry{LinkCommand::GetShutter, "GetShutter"},
    CommandEntry{LinkCommand::SetShutter, "SetShutter"},
    CommandEntry{LinkCommand::CreateSegment, "CreateSegment"},
    CommandEntry{LinkCommand::SetTriggerArmMode, "SetTriggerArmMode"},
    CommandEntry{LinkCommand::SetTriggerValP, "SetTriggerValP"},
    CommandEntry{LinkCommand::SetTriggerValB, "SetTriggerValB"},
    CommandEntry{LinkCommand::GetVoutStatus, "GetVoutStatus"},
    CommandEntry{LinkCommand::SetVout, "SetVout"},
    CommandEntry{LinkCommand::Trigger, "Trigger"},
    CommandEntry{LinkCommand::SetExSyncMode, "SetExSyncMode"},
    CommandEntry{LinkCommand::GetExSyncMode, "GetExSyncMode"},
    CommandEntry{LinkCommand::SetSyncOut, "SetSyncOut"},
    CommandEntry{LinkCommand::GetSyncOut, "GetSyncOut"},
    CommandEntry{LinkCommand::ReadEProm, "ReadEProm"},
    CommandEntry{LinkCommand::WriteEprom, "WriteEprom"},
    CommandEntry{LinkCommand::GetFrameRange, "GetFrameRange"},
    CommandEntry{LinkCommand::GetTriggerTime, "GetTriggerTime"},
    CommandEntry{LinkCommand::SetClock, "SetClock"},
    CommandEntry{LinkCommand::GetClockTime, "GetClockTime"},
    CommandEntry{LinkCommand::SetDigShift, "SetDigShift"},
    CommandEntry{LinkCommand::GetDigShift, "GetDigShift"},
    CommandEntry{LinkCommand::SetGain, "SetGain"},
    CommandEntry{LinkCommand::GetGain, "GetGain"},
    CommandEntry{LinkCommand::GetFrameSize, "GetFrameSize"},
    CommandEntry{LinkCommand::GetImage, "GetImage"},
    CommandEntry{LinkCommand::SetVideoMode, "SetVideoMode"},
    CommandEntry{LinkCommand::GetVideoMode, "GetVideoMode"},
    CommandEntry{LinkCommand::ShowVideoOverlay, "ShowVideoOverlay"},
    CommandEntry{LinkCommand::GenerateTestData, "GenerateTestData"},
    CommandEntry{LinkCommand::GetCurrentSettings, "GetCurrentSettings"},
    CommandEntry{LinkCommand::SaveCurrentSettings, "SaveCurrentSettings"},
    CommandEntry{LinkCommand::RestoreSavedSettings, "RestoreSavedSettings"},
    CommandEntry{LinkCommand::GetMaxUserSize, "GetMaxUserSize"},
    CommandEntry{LinkCommand::GetUserData, "GetUserData"},
    CommandEntry{LinkCommand::SetUserData, "SetUserData"},
    CommandEntry{LinkCommand::MaintainCamera, "MaintainCamera"},
    CommandEntry{LinkCommand::CaptureReferenceFrame, "CaptureReferenceFrame"},
    CommandEntry{LinkCommand::EnterViewState, "EnterViewState"},
    CommandEntry{LinkCommand::EnterArmState, "EnterArmState"},
    CommandEntry{LinkCommand::TestHardware, "TestHardware"},
    CommandEntry{LinkCommand::UpdateFirmware, "UpdateFirmware"},
    CommandEntry{LinkCommand::ResetSegmentControl, "ResetSegmentControl"},
    CommandEntry{LinkCommand::ReturnToReady, "ReturnToReady"},
    CommandEntry{LinkCommand::GetTempThresh, "GetTempThresh"},
    CommandEntry{LinkCommand::SetTempThresh, "SetTempThresh"},
    CommandEntry{LinkCommand::GetTemp, "GetTemp"},
    CommandEntry{LinkCommand::RestoreDefaultSettings, "RestoreDefaultSettings"},
    CommandEntry{LinkCommand::ReadFrames, "ReadFrames"},
    CommandEntry{LinkCommand::Reboot, "Reboot"},
    CommandEntry{LinkCommand::GetSegmentControlRecord, "GetSegmentControlRecord"},
    CommandEntry{LinkCommand::GetDacs, "GetDacs"},
    CommandEntry{LinkCommand::SetDacs, "SetDacs"},
    CommandEntry{LinkCommand::SetDefaultSegment, "SetDefaultSegment"},
    CommandEntry{LinkCommand::SetDefaultSegSize, "SetDefaultSegSize"},
    CommandEntry{LinkCommand::GetSerialNumber, "GetSerialNumber"},
    CommandEntry{LinkCommand::SetReferenceFrame, "SetReferenceFrame"},
    CommandEntry{LinkCommand::GetActiveSegment, "GetActiveSegment"},
    CommandEntry{LinkCommand::SaveSegmentControl, "SaveSegmentControl"},
    CommandEntry{LinkCommand::GetFpgaStatus, "GetFpgaStatus"},
    CommandEntry{LinkCommand::SetDoubleExposureMode, "SetDoubleExposureMode"},
    CommandEntry{LinkCommand::GetDoubleExposureMode, "GetDoubleExposureMode"},
    CommandEntry{LinkCommand::SetWaveInserterMode, "SetWaveInserterMode"},
    CommandEntry{LinkCommand::GetWaveInserterMode, "GetWaveInserterMode"},
    CommandEntry{LinkCommand::SetWaveInserterAnalogRange, "SetWaveInserterAnalogRange"},
    CommandEntry{LinkCommand::GetWaveInserterAnalogRange, "GetWaveInserterAnalogRange"},
    CommandEntry{LinkCommand::SetWaveInserterDigitalControl, "SetWaveInserterDigitalControl"},
    CommandEntry{LinkCommand::GetWaveInserterDigitalControl, "GetWaveInserterDigitalControl"},
};

// 87 ids minus the 13 unused ones (27, 36..41, 44..46, 53, 60, 63).
static_assert(kCommands.size() == 74);

// Returns the first matching row, so for a duplicated id the first row wins. An absent id, such as
// 27 or 88, gives nullptr.
const CommandEntry* findCommand(std::int32_t id) {
    for (const CommandEntry& entry : kCommands) {
        if (static_cast<std::int32_t>(entry.command) == id) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

// Any int32 is accepted; negative ids and ids above 87 are simply not in the table and give false.
bool isKnownLinkCommand(std::int32_t id) {
    return findCommand(id) != nullptr;
}

// Looks the value up by its id, so an enum value made from an unlisted integer, such as
// static_cast<LinkCommand>(40), yields "Unknown".
std::string_view linkCommandName(LinkCommand command) {
    const CommandEntry* entry = findCommand(static_cast<std::int32_t>(command));
    return entry != nullptr ? entry->name : std::string_view("Unknown");
}

// A new long-request command must be added here too, because the default case sends every other
// command in the short form.
bool usesLongRequest(LinkCommand command) {
    switch (command) {
    case LinkCommand::WriteEprom:
    case LinkCommand::GetUserData:
    case LinkCommand::SetUserData:
    case LinkCommand::GetDacs:
    case LinkCommand::SetDacs:
    case LinkCommand::GetSerialNumber:
    case LinkCommand::SetReferenceFrame:
        return true;
    // Unlisted commands, including unknown ids cast to LinkCommand, use the short request.
    default:
        return false;
    }
}

// Every long-request command except SetUserData is also here; SetUserData sends a long request but
// gets a short reply.
bool usesLongReply(LinkCommand command) {
    switch (command) {
    // ReadEProm and the settings commands send a short request yet receive a long reply.
    case LinkCommand::ReadEProm:
    case LinkCommand::WriteEprom:
    case LinkCommand::GetCurrentSettings:
    case LinkCommand::SaveCurrentSettings:
    case LinkCommand::RestoreSavedSettings:
    case LinkCommand::GetUserData:
    case LinkCommand::RestoreDefaultSettings:
    case LinkCommand::GetSegmentControlRecord:
    case LinkCommand::GetDacs:
    case LinkCommand::SetDacs:
    case LinkCommand::GetSerialNumber:
    case LinkCommand::SetReferenceFrame:
        return true;
    default:
        return false;
    }
}

} // namespace kestryl::link
