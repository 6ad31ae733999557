/*
 * Builds the fixed-size byte records that the application writes into its own KYF files: settings
 * records for Genie and Optronis cameras, a segment record, host data blocks and the black
 * reference chunk. Each builder starts from a zero-filled array and writes only its own fields at
 * fixed byte offsets, little-endian through the link helpers, so every byte it does not touch
 * stays zero. The builders share no state and can be called in any order.
 */
#include "virklink/camera/file/ApplicationKyfRecords.h"

#include "common/link/ByteOrder.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace application_kyf {
namespace {

namespace link = kestryl::link;

constexpr std::size_t kSetColourCode = 7;
constexpr std::size_t kSetModelCode = 5;
constexpr std::size_t kSetProgramVersion = 128;
constexpr std::size_t kSetSyncIn = 160;
constexpr std::size_t kSetSensorWidth = 162;
constexpr std::size_t kSetSensorHeight = 198;
constexpr std::size_t kSetSegmentCount = 208;

// Layout levels written at HostDataBlock::kLayoutLevel, one value for each camera family's host
// data block.
constexpr int32_t kGenieLayoutLevel = 1076;
constexpr int32_t kOptronisLayoutLevel = 1075;

// Width and height are stored as 16-bit values, so anything outside 0..65535 wraps.
void WriteSensor(SettingsBytes& record, int32_t width, int32_t height) {
    link::writeLe16(record, kSetSensorWidth, static_cast<uint16_t>(width));
    link::writeLe16(record, kSetSensorHeight, static_cast<uint16_t>(height));
}

// Treats `days` as a day count from 1899-12-30, with the fraction as the time of day. For example,
// 1.5 becomes 1899-12-31 12:00:00.000. The added 0.5 ms rounds positive values to the nearest
// millisecond, and exactly 0.0 returns the default record.
link::LinkDateTime DateTimeOf(double days) {
    link::LinkDateTime t;
    if (days == 0.0)
        return t; // unknown: no date
    const QDateTime when =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(static_cast<qint64>(days * 86400000.0 + 0.5));
    t.year = static_cast<uint16_t>(when.date().year());
    t.month = static_cast<uint16_t>(when.date().month());
    // Qt numbers the weekdays from Monday 1 to Sunday 7. The modulo turns Sunday into 0 and keeps
    // Monday to Saturday as 1 to 6.
    t.dayOfWeek = static_cast<uint16_t>(when.date().dayOfWeek() % 7);
    t.day = static_cast<uint16_t>(when.date().day());
    t.hour = static_cast<uint16_t>(when.time().hour());
    t.minute = static_cast<uint16_t>(when.time().minute());
    t.second = static_cast<uint16_t>(when.time().second());
    t.millisecond = static_cast<uint16_t>(when.time().msec());
    return t;
}

} // namespace

SettingsBytes GenieSettings(const QString& modelCode, int32_t sensorWidth, int32_t sensorHeight,
                            uint8_t syncMode) {
    SettingsBytes record{};
    // At most two Latin-1 bytes are copied to byte 5. A shorter code leaves the remaining byte
    // zero.
    const QByteArray code = modelCode.toLatin1().left(2);
    std::memcpy(record.data() + kSetModelCode, code.constData(), static_cast<std::size_t>(code.size()));
    link::writeLeI32(record, kSetProgramVersion, kProgramVersion);
    record[kSetSyncIn] = syncMode;
    WriteSensor(record, sensorWidth, sensorHeight);
    link::writeLeI32(record, kSetSegmentCount, 1);
    return record;
}

SettingsBytes OptronisSettings(bool isColour, int32_t sensorWidth, int32_t sensorHeight) {
    SettingsBytes record{};
    record[0] = 'C';
    record[1] = 'C';
    record[kSetColourCode] = isColour ? 'C' : 'M';
    link::writeLeI32(record, kSetProgramVersion, kProgramVersion);
    WriteSensor(record, sensorWidth, sensorHeight);
    return record;
}

std::array<uint8_t, kestryl::kyf::kSegmentRecordSize>
SegmentRecord(const TAoi& aoi, int32_t fps, int32_t shutterUs, int32_t gain, double triggerTime, bool genie) {
    kestryl::kyf::ApplicationSegment segment;
    segment.aoiTop = aoi.top;
    segment.aoiLeft = aoi.left;
    // Each edge checks its own start. For example, a Genie AOI with top 8 and bottom 488 stores
    // bottom 487, while top 0 keeps 488. Non-Genie records store the AOI unchanged.
    segment.aoiBottom = genie && aoi.top != 0 ? aoi.bottom - 1 : aoi.bottom;
    segment.aoiRight = genie && aoi.left != 0 ? aoi.right - 1 : aoi.right;
    segment.fps = fps;
    segment.shutter = shutterUs;
    segment.gain = gain;
    segment.triggerTime = DateTimeOf(triggerTime);
    return kestryl::kyf::buildApplicationSegmentRecord(segment);
}

HostBytes GenieHostData(int32_t outputSize) {
    HostBytes block{};
    link::writeLeI32(block, HostDataBlock::kLayoutLevel, kGenieLayoutLevel);
    link::writeLeI32(block, HostDataBlock::kOutputSize, outputSize);
    return block;
}

HostBytes OptronisHostData(int32_t bayerPhase, int32_t outputSize) {
    HostBytes block{};
    block[HostDataBlock::kVersionMajor] = 7;
    block[HostDataBlock::kVersionMinor] = 2;
    link::writeLeI32(block, HostDataBlock::kLayoutLevel, kOptronisLayoutLevel);
    link::writeLeI32(block, HostDataBlock::kSubtractBlack, HostDataBlock::kSubtractBlackOn);
    link::writeLeI32(block, HostDataBlock::kBayerPhase, bayerPhase);
    link::writeLeI32(block, HostDataBlock::kOutputSize, outputSize);
    return block;
}

// The chunk is FrameHeader::kSize bytes followed by one byte per sensor pixel, and negative sizes
// count as 0. With no usable image, the whole chunk stays zero.
std::vector<uint8_t> BlackReference(int32_t sensorWidth, int32_t sensorHeight, const QImage* hostBlack) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(sensorWidth, 0)) *
                               static_cast<std::size_t>(std::max(sensorHeight, 0));
    std::vector<uint8_t> chunk(FrameHeader::kSize + pixels, 0);
    if (hostBlack == nullptr || hostBlack->isNull())
        return chunk;
    const QImage image = hostBlack->convertToFormat(kCameraImageFormat);
    std::size_t at = FrameHeader::kSize;
    // `at` advances for every sensor column, even those the image lacks, so row y starts at the
    // header size plus y times sensorWidth. For example, with a sensor 640 wide and an image 600
    // wide, columns 600 to 639 stay zero. Rows beyond the image height also stay zero.
    for (int y = 0; y < std::min(image.height(), sensorHeight); ++y) {
        const uint8_t* row = image.constScanLine(y);
        for (int x = 0; x < sensorWidth; ++x, ++at)
            if (x < image.width())
                chunk[at] = row[x * 3]; // blue is the first byte
    }
    return chunk;
}

} // namespace application_kyf
