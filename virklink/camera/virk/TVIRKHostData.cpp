// TVIRKCamera: the host's own block in the camera's user-data area (nickname, caption, display
// settings) and the settings that are kept in it.
#include "virklink/camera/virk/TVIRKCamera.h"

#include "virklink/camera/virk/TCKyDrv.h"
#include "virklink/settings/LogHelpers.h"

#include <array>

namespace {

QString Num(int64_t n) {
    return QString::number(n);
}

// The setting Chroma is a position in the colour list (0 "0%" .. 8 "200%"); the camera keeps
// percent.
int32_t ChromaPercent(int32_t listIndex) {
    // Example: list position 4 gives 100 percent and 8 gives 200. Any position outside 0..8 falls
    // back to 100.
    return listIndex >= 0 && listIndex <= 8 ? listIndex * 25 : 100;
}

bool ValidRotation(int32_t degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// Block versions (major and minor read as one decimal number) this host understands.
constexpr int kVersion69 = 69;
constexpr int kVersion70 = 70;
constexpr int kVersion71 = 71;
// From this layout level on the block carries the caption.
constexpr int32_t kCaptionLevel = 1073;

} // namespace

// Fills Display and Identity from the camera's block, with the block's version deciding which
// fields count. Out-of-range values fall back to Settings. After a successful read the block is
// always written back in the current layout, so an older or foreign block is replaced on its first
// read. Returns the read status, or -1 without a driver.
int32_t TVIRKCamera::ReadHostData() {
    if (Driver == nullptr)
        return -1;
    // Only version 71 sets the rotation, so every other path, a failed read included, leaves 0.
    Display.Rotation = 0;
    std::array<uint8_t, HostDataBlock::kSize> block{};
    int32_t status = 0;
    Calls("VIRK_GetUserData");
    Driver->VIRK_GetUserData(cam(), block.data(), 0, static_cast<int32_t>(block.size()), &status);

    // Used where the block holds no display values: version 69, a foreign block, or a failed read.
    // The settings keep Chroma as a list position, so it is converted to percent here.
    const auto registryDisplay = [this] {
        Display.WhiteBalanceMode = Settings.WBMode;
        Display.Chroma = ChromaPercent(Settings.Chroma);
        Display.Gamma = Settings.Gamma;
        Display.Enhance = Settings.Enhance;
    };
    // A block that could not be read is neither interpreted nor written back over the camera's.
    if (status != 0) {
        Log(QStringLiteral("Get User Data Status : ") + Num(status));
        // 0 matches none of the known versions, so later checks treat the block as unknown.
        readHostVersion_ = 0;
        registryDisplay();
        Display.WbTablesValid = false;
        return status;
    }

    HostData = HostDataBlock::Decode(block);
    readHostVersion_ = HostData.VersionNumber();
    const QString storedNickname = QString::fromLatin1(HostData.Nickname.c_str());
    const auto blockDisplay = [this] {
        Display.WhiteBalanceMode = HostData.WhiteBalanceMode;
        Display.Chroma = HostData.Chroma;
        Display.Gamma = HostData.Gamma;
        Display.Enhance = HostData.Enhance;
    };
    // Version 69 supplies only the nickname. Version 70 adds the four display values. Version 71
    // adds subtract-black and rotation, and a rotation other than 0, 90, 180 or 270 reads as 0.
    switch (readHostVersion_) {
    case kVersion69:
        Identity.Nickname = storedNickname;
        registryDisplay();
        Display.SubtractBlack = false;
        break;
    case kVersion70:
        Identity.Nickname = storedNickname;
        blockDisplay();
        Display.SubtractBlack = false;
        break;
    case kVersion71:
        Identity.Nickname = storedNickname;
        blockDisplay();
        Display.SubtractBlack = HostData.SubtractBlack();
        Display.Rotation = ValidRotation(HostData.Rotation) ? HostData.Rotation : 0;
        break;
    default:
        // Not a block of this host: none of its bytes mean anything here.
        HostData = HostDataBlock{};
        Identity.Nickname = QStringLiteral("Kestryl SC");
        registryDisplay();
        break;
    }
    // The comparison is strictly greater: a block at exactly kCaptionLevel or below leaves
    // Identity.Caption as it was.
    if (HostData.LayoutLevel > kCaptionLevel)
        Identity.Caption = QString::fromLatin1(HostData.Caption.c_str());
    // These checks cover values taken from the block and from Settings alike. For example, a
    // stored Enhance of 12 is replaced by Settings.Enhance, and that fallback is not checked
    // again.
    if (Display.Enhance < 0 || Display.Enhance > 10)
        Display.Enhance = Settings.Enhance;
    if (Display.Chroma < 0 || Display.Chroma > 200)
        Display.Chroma = ChromaPercent(Settings.Chroma);
    // The display pipeline indexes its tables with these two.
    if (Display.Gamma < 0 || Display.Gamma > 3)
        Display.Gamma = Settings.Gamma;
    if (Display.WhiteBalanceMode < 0 || Display.WhiteBalanceMode > 5)
        Display.WhiteBalanceMode = Settings.WBMode;
    Display.WbTablesValid = false;

    // WriteHostData does not set BayerPhase, so zeroing it here makes the written block carry
    // phase 0 whatever was read.
    HostData.BayerPhase = 0;
    // The write's status is ignored: once the read succeeded, ReadHostData returns 0.
    WriteHostData();
    return 0;
}

// Rebuilds the block from the current Display, Identity and Waveform values, under the current
// version and layout level, and writes it from offset 0. HostData fields not assigned here, such
// as DoubleExposure and BayerPhase, keep their last read or set value. Returns the write status,
// or -1 without a driver.
int32_t TVIRKCamera::WriteHostData() {
    if (Driver == nullptr)
        return -1;
    int32_t userSize = 0;
    Calls("VIRK_GetMaxUserSize");
    Driver->VIRK_GetMaxUserSize(cam(), &userSize);

    HostData.VersionMajor = HostDataBlock::kCurrentMajor;
    HostData.VersionMinor = HostDataBlock::kCurrentMinor;
    // Texts are cut to kTextChars characters before the Latin-1 conversion. Characters outside
    // Latin-1 become '?'.
    HostData.Nickname = Identity.Nickname.left(HostDataBlock::kTextChars).toLatin1().toStdString();
    HostData.Chroma = Display.Chroma;
    HostData.Gamma = Display.Gamma;
    HostData.WhiteBalanceMode = Display.WhiteBalanceMode;
    HostData.Enhance = Display.Enhance;
    HostData.LayoutLevel = HostDataBlock::kCurrentLayoutLevel;
    HostData.WaveChannels = Waveform.WaveChannels;
    HostData.WaveRange = Waveform.WaveRange;
    HostData.SubtractBlackWord = Display.SubtractBlack ? HostDataBlock::kSubtractBlackOn : 0;
    HostData.Rotation = Display.Rotation;
    HostData.Caption = Identity.Caption.left(HostDataBlock::kTextChars).toLatin1().toStdString();
    const std::array<uint8_t, HostDataBlock::kSize> block = HostData.Encode();

    int32_t status = 0;
    Calls("VIRK_SetUserData");
    Driver->VIRK_SetUserData(cam(), block.data(), 0, static_cast<int32_t>(block.size()), &status);
    return status;
}

// A successful read of a known version keeps the stored nickname. Otherwise the model's default
// nickname is used. When the read itself worked but the block was foreign, the block is written
// again, replacing the name ReadHostData just wrote back.
void TVIRKCamera::LoadIdentity() {
    if (Driver == nullptr)
        return;
    const int32_t status = ReadHostData();
    const bool known =
        readHostVersion_ == kVersion69 || readHostVersion_ == kVersion70 || readHostVersion_ == kVersion71;
    if (status == 0 && known)
        return;
    Identity.Nickname = QString::fromLatin1(model_.DefaultNickname);
    if (status == 0)
        WriteHostData();
}

// ---- settings persisted in the block ----------------------------------------------------------

int32_t TVIRKCamera::SetWhiteBalance(int32_t mode) {
    // Each setter lets the base class apply the value and rewrites the block only on success. It
    // returns the write's status.
    if (const int32_t status = TAnyCamera::SetWhiteBalance(mode); status != 0)
        return status;
    return WriteHostData();
}

int32_t TVIRKCamera::SetGamma(int32_t gamma) {
    if (const int32_t status = TAnyCamera::SetGamma(gamma); status != 0)
        return status;
    return WriteHostData();
}

int32_t TVIRKCamera::SetChroma(int32_t percent) {
    if (const int32_t status = TAnyCamera::SetChroma(percent); status != 0)
        return status;
    return WriteHostData();
}

int32_t TVIRKCamera::SetRotation(int32_t degrees) {
    if (const int32_t status = TAnyCamera::SetRotation(degrees); status != 0)
        return status;
    return WriteHostData();
}

int32_t TVIRKCamera::SetEnhance(int32_t level) {
    if (const int32_t status = TAnyCamera::SetEnhance(level); status != 0)
        return status;
    return WriteHostData();
}

// There is no base-class step here: the caption is always taken and written.
int32_t TVIRKCamera::SetCaption(const QString& caption) {
    Identity.Caption = caption;
    return WriteHostData();
}

// The camera must accept the mode first. Only then do Acquisition and the block change and the
// block get written.
int32_t TVIRKCamera::SetDoubleExposure(bool on) {
    if (Driver == nullptr)
        return -1;
    int32_t status = 0;
    Calls("VIRK_SetDoubleExposureMode");
    Driver->VIRK_SetDoubleExposureMode(cam(), on ? 1 : 0, &status);
    if (status != 0)
        return status;
    Acquisition.DoubleExposure = on;
    HostData.DoubleExposure = on ? 1 : 0;
    return WriteHostData();
}
