/*
 * Builds a KYF recording file from the test's fields: a camera settings record, an application
 * segment record, a black reference, host data, and one frame per number from firstFrame to
 * lastFrame. Pixels gives each frame's pixel pattern and TimeStamp gives its time stamp. Write
 * picks one of two paths by segmentRecordSize. If it differs from kSegmentRecordSize, a low-level
 * KyfWriter writes each chunk itself with a shortened segment record. Otherwise
 * KyfApplicationWriter writes the leading chunks, then each frame, then flushes. Both paths return
 * an empty string on success, else the failing writer's error text.
 */
#include "tests/virklink_camera_file/KyfTestFile.h"

#include "common/link/ByteOrder.h"

#include <algorithm>
#include <cstring>

std::vector<uint8_t> KyfTestFile::Pixels(int32_t frame) const {
    // One byte per AOI pixel: value = i*7 + frame*13 + 40, truncated to 8 bits. For frame 0 the
    // bytes start 40, 47, 54; for frame 1 they start 53, 60, 67.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(aoiWidth) * static_cast<std::size_t>(aoiHeight));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7 + static_cast<std::size_t>(frame) * 13 + 40);
    return pixels;
}

int32_t KyfTestFile::TimeStamp(int32_t frame) const {
    // The index counts from firstFrame. An index inside timeStamps takes the given value, else the
    // stamp is computed.
    const auto index = static_cast<std::size_t>(frame - firstFrame);
    if (index < timeStamps.size())
        return timeStamps[index];
    // The computed stamp starts at 5000 and adds 1000000/fps per frame, with fps clamped to at
    // least 1. At 1000 fps, frame firstFrame+2 gets 5000 + 2*1000 = 7000.
    return 5000 + static_cast<int32_t>(index) * (1000000 / std::max(fps, 1));
}

std::vector<uint8_t> KyfTestFile::SettingsBytes() const {
    kestryl::link::CameraSettingsRecord settings;
    // Copies five bytes of the literal, so its terminating zero is copied too.
    std::memcpy(settings.modelTag.data(), "VIRK", 5);
    std::copy_n(modelCode.begin(), 2, settings.sensorCode.begin());
    settings.colourFilterCode = colourCode;
    settings.programVersion = programVersion;
    settings.sensorWidth = sensorWidth;
    settings.sensorHeight = sensorHeight;
    settings.segmentCount = 1;
    const auto bytes = settings.toBytes();
    return {bytes.begin(), bytes.end()};
}

std::string KyfTestFile::Write(const std::string& path) const {
    namespace kyf = kestryl::kyf;
    kyf::ApplicationSegment segment;
    segment.aoiTop = 0;
    segment.aoiLeft = 0;
    segment.aoiBottom = aoiHeight - 1;
    segment.aoiRight = aoiWidth - 1;
    segment.fps = fps;
    segment.shutter = shutter;
    segment.triggerTime = triggerTime;
    auto record = kyf::buildApplicationSegmentRecord(segment);
    // Overwrites byte offset 84 of the built record with triggerMicroseconds, after
    // buildApplicationSegmentRecord has filled it.
    kestryl::link::writeLeI32(record, 84, triggerMicroseconds);
    const std::vector<uint8_t> settings = SettingsBytes();
    // Model code "02" uses a fixed 512x512 sensor size. Any other code uses the width and height
    // fields, which both default to 0.
    const int32_t sensorPixels = modelCode == "02" ? 512 * 512 : sensorWidth * sensorHeight;
    // The black reference has a 384-byte zeroed lead, then one blackValue byte per sensor pixel.
    std::vector<uint8_t> black(384 + static_cast<std::size_t>(sensorPixels), blackValue);
    std::fill_n(black.begin(), 384, 0);

    kyf::KyfApplicationWriter writer;
    if (segmentRecordSize != kyf::kSegmentRecordSize) {
        // Early firmware: a shorter segment record, written chunk by chunk.
        kyf::KyfWriter raw;
        const bool ok = raw.create(path) && raw.writeFileHeader(kyf::kNoChecksum) &&
                        raw.writeChunkWithCheck(kyf::ChunkType::Settings, settings, kyf::kNoChecksum) &&
                        raw.writeSegmentWithCheck(1, firstFrame, lastFrame,
                                                  std::span<const uint8_t>(record).first(segmentRecordSize),
                                                  kyf::kNoChecksum) &&
                        raw.writeChunkWithCheck(kyf::ChunkType::BlackReference, black, kyf::kNoChecksum) &&
                        raw.writeChunkWithCheck(kyf::ChunkType::HostData, hostData, kyf::kNoChecksum);
        if (!ok)
            return raw.error();
        for (int32_t f = firstFrame; f <= lastFrame; ++f) {
            // In the chunk-by-chunk path, each frame payload is a 384-byte zeroed block with the
            // time stamp as a little-endian int32 at offset 0, followed by the frame's pixels.
            std::vector<uint8_t> payload(384, 0);
            kestryl::link::writeLeI32(payload, 0, TimeStamp(f));
            const std::vector<uint8_t> pixels = Pixels(f);
            payload.insert(payload.end(), pixels.begin(), pixels.end());
            if (!raw.writeChunkWithCheck(kyf::ChunkType::Frame, payload, kyf::kNoChecksum))
                return raw.error();
        }
        return raw.close() ? std::string() : raw.error();
    }
    if (!writer.create(path) ||
        !writer.writeLeading({settings, firstFrame, lastFrame, record, black, hostData})) {
        return writer.error();
    }
    for (int32_t f = firstFrame; f <= lastFrame; ++f) {
        const auto header = kyf::buildApplicationFrameHeader(TimeStamp(f), 0.0f, fps);
        if (!writer.writeFrame(header, Pixels(f)))
            return writer.error();
    }
    // The application writer is flushed before close. Either step can fail and return the error.
    if (!writer.flush())
        return writer.error();
    return writer.close() ? std::string() : writer.error();
}
