#pragma once
// The four updatable parts of a VIRK camera as the firmware windows name them, the operator texts
// of each, and the host's check of a chosen file before anything is sent: a file that is not an
// image of its part's kind never reaches the camera.
//
// Threading: plain functions and constant tables; any thread.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Update targets as the camera numbers them.
enum class TFirmwarePart : int32_t { Pxa = 0, Cpu = 1, Mem = 2, Img = 3 };

struct TFirmwarePartTexts {
    const char* Name;          // "PXA"
    const char* RowCaption;    // "Upgrade PXA-270 Firmware"
    const char* DialogTitle;   // "PXA Firmware Upgrade (Brisa-xxxx.exe)"
    const char* DialogFilter;  // Qt filter of the file dialog
    const char* Extension;     // default extension
    const char* ManualWarning; // the confirmation of the manual window
    const char* UpToDate;
    const char* NotFound; // empty for CPU: the search never looks for it
    const char* Ready;
    const char* Writing;
    const char* Completed;
};

const TFirmwarePartTexts& PartTexts(TFirmwarePart part);

// Progress values the camera reports (event kind 3) and the one set before a send.
namespace FirmwareProgress {
constexpr int32_t Sending = 98;
constexpr int32_t Starting = 99;
constexpr int32_t Busy = 16;   // + target
constexpr int32_t Done = 32;   // + target
constexpr int32_t Failed = 64; // + target
} // namespace FirmwareProgress

// From this camera program version on the camera reports FPGA update progress.
inline constexpr int32_t kProgressReportingVersion = 8056;

// Largest images the camera takes: a program image and an FPGA configuration flash.
inline constexpr int64_t kMaxProgramImageBytes = 64LL * 1024 * 1024;
inline constexpr int64_t kMaxFpgaImageBytes = 1024LL * 1024;

// Empty when `image` can be sent to `part`; otherwise the reason, for the operator. The camera
// checks the image thoroughly itself; this only keeps obviously wrong files (another part's
// image, a text file, an empty or oversized file) away from it.
QString FirmwareFileProblem(TFirmwarePart part, const QByteArray& image);

inline constexpr const char* kFirmwareFailedText =
    "Firmware Update FAILED!\r\nContact your Supplier Immediatly";
