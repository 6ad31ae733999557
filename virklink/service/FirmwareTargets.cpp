/*
 * Holds the operator texts of the four firmware targets in one constant table indexed by the
 * part's number, and checks a chosen file's first bytes and size before it is sent.
 * FirmwareFileProblem reads its part's row through PartTexts, so the part name and the expected
 * file pattern in its messages come from the same row as the window captions.
 */
#include "virklink/service/FirmwareTargets.h"

#include <array>

namespace {

// Adjacent string literals join at compile time, so each row's warning is a single literal that
// begins with its part's name; KY_WARNING("MEM") gives "MEM Firmware Upgrade" followed by the
// shared lines.
#define KY_WARNING(part)                                                                                     \
    part " Firmware Upgrade\n\rSECURE POWER TO CAMERA\n\rWAIT FOR UPGRADE INDICATORS TO FINISH\n\rARE YOU "  \
         "SURE?????"

// Rows follow TFirmwarePart's numbering (PXA 0, CPU 1, MEM 2, IMG 3) because PartTexts indexes
// this array directly with that number.
const std::array<TFirmwarePartTexts, 4> kParts{{
    {"PXA", "Upgrade PXA-270 Firmware", "PXA Firmware Upgrade (Brisa-xxxx.exe)",
     "Brisa-xxxx.exe (Brisa*.exe)", "exe", KY_WARNING("PXA"), "PXA Firmware is Up to Date",
     "PXA Firmware is not Found", "PXA Firmware is READY",
     "Writing PXA Firmware : WAIT FOR Camera Indicators", " PXA Firmware Completed"},
    {"CPU", "Upgrade CPU Firmware", "CPU Firmware Upgrade (cpufpga-****.bit)",
     "cpufpga-xxxx.bit (cpufpga*.bit)", "bit", KY_WARNING("CPU"), "CPU Firmware is Up to Date", "", "", "",
     ""},
    {"MEM", "Upgrade MEM Firmware", "MEM Firmware Upgrade (memfpga-****.bit)",
     "memfpga-xxxx.bit (memfpga*.bit)", "bit", KY_WARNING("MEM"), "MEM Firmware is Up to Date",
     "MEM Firmware is not Found", "MEM Firmware is READY",
     "Writing MEM Firmware : WAIT FOR Camera Indicators", "MEM Firmware Completed"},
    {"IMG", "Upgrade IMG Firmware", "IMG Firmware Upgrade (imgfpga-****.bit)",
     "imgfpga-xxxx.bit (imgfpga*.bit)", "bit", KY_WARNING("IMG"), "IMG Firmware is Up to Date",
     "IMG Firmware is not Found", "IMG Firmware is READY",
     "Writing IMG Firmware : WAIT FOR Camera Indicators", "IMG Firmware Completed"},
}};

#undef KY_WARNING

} // namespace

const TFirmwarePartTexts& PartTexts(TFirmwarePart part) {
    return kParts[static_cast<std::size_t>(part)];
}

// The checks run in order: empty file, then the header of the part's kind, then the size limit. An
// oversized file of the wrong kind is therefore reported as the wrong kind.
QString FirmwareFileProblem(TFirmwarePart part, const QByteArray& image) {
    const QString name = QString::fromLatin1(PartTexts(part).Name);
    if (image.isEmpty())
        return QStringLiteral("The %1 firmware file is empty").arg(name);
    if (part == TFirmwarePart::Pxa) {
        // A camera program is an executable: it starts with the "MZ" signature.
        if (image.size() < 64 || !image.startsWith("MZ"))
            return QStringLiteral("The file is not a PXA firmware image (Brisa-xxxx.exe)");
        if (image.size() > kMaxProgramImageBytes)
            return QStringLiteral("The PXA firmware file is larger than the camera can store");
        return {};
    }
    // A bitstream starts with 0xFF 0x00 and its header text.
    if (image.size() < 48 || static_cast<uint8_t>(image[0]) != 0xFF || image[1] != '\0')
        return QStringLiteral("The file is not a bitstream for the %1 FPGA (%2)")
            .arg(name,
                 QString::fromLatin1(PartTexts(part).DialogTitle).section(QLatin1Char('('), 1).chopped(1));
    if (image.size() > kMaxFpgaImageBytes)
        return QStringLiteral("The %1 firmware file is larger than the FPGA flash").arg(name);
    return {};
}
