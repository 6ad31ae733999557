/*
 * Implements the kyf info and kyf frame commands on a KYF file alone, through KyfReader. Both open
 * the file with openKyf, which turns a missing or unparsable file into CliError. kyfInfo renders
 * the reader's KyfInfo as ordered JSON and fills a one-line problem when the file is damaged.
 * kyfFrameToPng reads one frame and first checks the checksums it depends on. It then chooses the
 * image size from the AOI or the sensor and saves the pixels after the frame header as a grey PNG.
 * segmentRecord decodes the segment control record only when the stored bytes have exactly the
 * record's size.
 */
#include "tools/virkctl/KyfCommands.h"

#include "common/kyf/KyfReader.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/FrameHeader.h"
#include "common/link/SegmentControlRecord.h"
#include "tools/virkctl/CliError.h"
#include "tools/virkctl/RecordText.h"

#include <QImage>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

namespace virkctl {

using kestryl::kyf::ChunkType;
using kestryl::kyf::KyfReader;

namespace {

// Any int may be cast to the enum; a value with no case leaves the switch and is shown as "unknown
// (N)" with its number.
std::string chunkTypeName(std::int32_t type) {
    switch (static_cast<ChunkType>(type)) {
    case ChunkType::FileHeader:
        return "file header";
    case ChunkType::Settings:
        return "settings";
    case ChunkType::Segment:
        return "segment";
    case ChunkType::BlackReference:
        return "black reference";
    case ChunkType::Frame:
        return "frame";
    case ChunkType::HostData:
        return "host data";
    }
    return "unknown (" + std::to_string(type) + ")";
}

// Existence is tested first so a missing path gets "no such file" rather than the reader's own
// message.
void openKyf(KyfReader& reader, const std::string& path) {
    if (!std::filesystem::exists(path)) {
        throw CliError(path + ": no such file");
    }
    if (!reader.open(path)) {
        throw CliError(path + " is not a readable KYF file: " + reader.error());
    }
}

// A record of any other length, an empty one included, gives nullopt instead of a span over too
// few bytes.
std::optional<kestryl::link::SegmentControlRecord> segmentRecord(const kestryl::kyf::KyfInfo& info) {
    if (info.segment.record.size() != kestryl::link::kSegmentControlRecordSize) {
        return std::nullopt;
    }
    return kestryl::link::SegmentControlRecord::fromBytes(
        std::span<const std::uint8_t, kestryl::link::kSegmentControlRecordSize>(
            info.segment.record.data(), kestryl::link::kSegmentControlRecordSize));
}

// The checksums of what a frame export relies on: the settings and segment records (they give
// the image size) and the frame's own chunk. Empty when they match; files whose writer stored
// no checksums have nothing to check.
std::string frameChecksumProblem(const KyfReader& reader, const std::string& path, std::int64_t frame,
                                 const std::vector<std::uint8_t>& frameBytes) {
    const kestryl::kyf::KyfInfo& info = reader.info();
    // Unchecksummed files pass at once, so their frames are exported with nothing checked.
    if (!info.checksummed) {
        return {};
    }
    // Only the settings and segment chunks are checked, because they fix the image size. Other
    // chunk types leave payload null and are skipped, and the first mismatch returns.
    for (const auto& chunk : info.leadingChunks) {
        const std::vector<std::uint8_t>* payload = nullptr;
        if (chunk.type == static_cast<std::int32_t>(ChunkType::Settings)) {
            payload = &info.settings;
        } else if (chunk.type == static_cast<std::int32_t>(ChunkType::Segment)) {
            payload = &info.segment.record; // the checksum covers the record, not its prefix
        }
        if (payload != nullptr && kestryl::kyf::payloadChecksum(*payload) != chunk.check) {
            return path + ": the " + chunkTypeName(chunk.type) +
                   " chunk fails its checksum, so the frame size it " + "gives cannot be trusted";
        }
    }
    // The frame chunk's header, for its stored check value.
    std::string error;
    // A separate source opened on the same path reads the raw chunk header, which KyfReader's
    // frame read does not hand back.
    const auto source = kestryl::kyf::openFileSource(path, error);
    // Frames lie back to back from framesBase, each a chunk header plus frameSize bytes, indexed
    // from firstFrame. With firstFrame -100, frame -98 lies at framesBase + 2 × (frameSize +
    // kChunkHeaderSize).
    const std::uint64_t offset =
        info.framesBase + static_cast<std::uint64_t>(frame - info.segment.firstFrame) *
                              (std::uint64_t{info.frameSize} + kestryl::kyf::kChunkHeaderSize);
    kestryl::kyf::ChunkHeaderBytes header{};
    // source is empty when the open failed, and error may then carry the reason.
    if (!source || !source->readAt(offset, header.data(), header.size())) {
        return path + ": cannot read the header of frame " + std::to_string(frame) + " to check it" +
               (error.empty() ? std::string() : ": " + error);
    }
    if (kestryl::kyf::payloadChecksum(frameBytes) != kestryl::kyf::decodeChunkHeader(header).check) {
        return path + ": frame " + std::to_string(frame) + " fails its checksum, so its pixels are damaged";
    }
    return {};
}

} // namespace

nlohmann::ordered_json kyfInfo(const std::string& path, std::string& problem) {
    KyfReader reader;
    openKyf(reader, path);
    const kestryl::kyf::KyfInfo& info = reader.info();

    nlohmann::ordered_json result;
    result["file"] = path;
    result["bytes"] = std::filesystem::file_size(path);

    nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
    for (const auto& chunk : info.leadingChunks) {
        chunks.push_back({{"type", chunk.type},
                          {"name", chunkTypeName(chunk.type)},
                          {"offset", chunk.headerOffset},
                          {"size", chunk.size},
                          {"check", chunk.check}});
    }
    result["chunks"] = chunks;

    // The camera block appears only when the settings record has its exact size; otherwise the key
    // is absent.
    if (info.settings.size() == kestryl::link::kCameraSettingsRecordSize) {
        const auto settings = kestryl::link::CameraSettingsRecord::fromBytes(
            std::span<const std::uint8_t, kestryl::link::kCameraSettingsRecordSize>(
                info.settings.data(), kestryl::link::kCameraSettingsRecordSize));
        result["camera"] = {
            {"model", modelName(settings)},
            {"serial", printableText(settings.serialNumber)},
            {"part_number", printableText(settings.partNumber)},
            {"program_version", settings.programVersion},
            {"sensor", std::to_string(info.sensorWidth) + "x" + std::to_string(info.sensorHeight)}};
    }
    nlohmann::ordered_json segment;
    segment["number"] = info.segment.segment;
    segment["first_frame"] = info.segment.firstFrame;
    segment["last_frame"] = info.segment.lastFrame;
    // The AOI, fps, shutter, gain and trigger time all come from the segment record. Without a
    // decodable record, trigger_time is null and segment keeps only its number and frame bounds.
    if (const auto record = segmentRecord(info)) {
        segment["aoi"] = {{"top", record->aoiTop},
                          {"left", record->aoiLeft},
                          {"bottom", record->aoiBottom},
                          {"right", record->aoiRight}};
        segment["fps"] = record->fps;
        segment["shutter"] = record->shutter;
        segment["gain"] = record->gain;
        result["trigger_time"] = formatDateTime(record->triggerTime);
        result["trigger_microseconds"] = record->triggerMicroseconds;
    } else {
        result["trigger_time"] = nullptr; // records of early firmware carry none
    }
    result["segment"] = segment;
    result["black_reference_bytes"] = info.blackSize;
    result["host_data_bytes"] = info.hostData.size();

    nlohmann::ordered_json frames;
    frames["count"] = info.frameCount;
    frames["expected"] = info.expectedFrameCount;
    frames["bytes_each"] = info.frameSize;
    // first and last are given only when frames exist: first -50 with 200 frames gives last 149.
    if (info.frameCount > 0) {
        frames["first"] = info.segment.firstFrame;
        frames["last"] = info.segment.firstFrame + info.frameCount - 1;
    }
    frames["trailing_bytes"] = info.trailingBytes;
    result["frames"] = frames;

    nlohmann::ordered_json integrity;
    integrity["checksummed"] = info.checksummed;
    bool checksumsOk = true;
    std::string checksumError;
    // Checksums are verified only for checksummed files; unchecksummed files count as ok.
    if (info.checksummed) {
        checksumsOk = reader.verifyChecksums();
        checksumError = checksumsOk ? std::string() : reader.error();
    }
    integrity["checksums_ok"] = checksumsOk;
    // The count is ok only when the frame count is exact and there are no trailing bytes.
    const bool countOk = info.frameCount == info.expectedFrameCount && info.trailingBytes == 0;
    integrity["frame_count_ok"] = countOk;
    result["integrity"] = integrity;

    // Only one problem is reported, in this priority: checksum mismatch, then fewer frames than
    // announced, then more frames than announced or stray bytes after a full set. A sound file
    // leaves problem untouched.
    if (!checksumsOk) {
        problem = path + ": checksum mismatch: " + checksumError;
    } else if (info.frameCount < info.expectedFrameCount) {
        problem = path + " is truncated: " + std::to_string(info.frameCount) + " of " +
                  std::to_string(info.expectedFrameCount) + " frames" +
                  (info.trailingBytes > 0
                       ? " and " + std::to_string(info.trailingBytes) + " bytes of a partial frame"
                       : std::string());
    } else if (!countOk) {
        problem = path + " holds " + std::to_string(info.frameCount) +
                  " frames where its segment chunk announces " + std::to_string(info.expectedFrameCount) +
                  (info.trailingBytes > 0
                       ? ", and " + std::to_string(info.trailingBytes) + " stray bytes at the end"
                       : std::string());
    }
    return result;
}

nlohmann::ordered_json kyfFrameToPng(const std::string& path, std::int64_t frame, const std::string& pngPath,
                                     bool ignoreChecksum) {
    KyfReader reader;
    openKyf(reader, path);
    const kestryl::kyf::KyfInfo& info = reader.info();
    // An empty file is refused here, because first:last would otherwise be an empty range with
    // last below first.
    if (info.frameCount == 0) {
        throw CliError(path + " holds no frames");
    }
    const std::int64_t first = info.segment.firstFrame;
    const std::int64_t last = first + info.frameCount - 1;
    // Frames are numbered from firstFrame: first -10 with 100 frames accepts -10 to 89.
    if (frame < first || frame > last) {
        throw CliError("frame " + std::to_string(frame) + " is not in " + path + " (frames " +
                       std::to_string(first) + " to " + std::to_string(last) + ")");
    }
    std::vector<std::uint8_t> bytes;
    if (!reader.readFrame(frame, bytes)) {
        throw CliError("cannot read frame " + std::to_string(frame) + " of " + path + ": " + reader.error());
    }
    // The checksums are tested before the sizes, so records that fail them are refused before
    // their AOI is trusted.
    const std::string checksumProblem = frameChecksumProblem(reader, path, frame, bytes);
    if (!checksumProblem.empty()) {
        if (!ignoreChecksum) {
            throw CliError(checksumProblem + " (--ignore-checksum exports it anyway)");
        }
        std::cerr << "virkctl: warning: " << checksumProblem << "; exported anyway as asked\n";
    }
    if (bytes.size() < kestryl::link::kFrameHeaderSize) {
        throw CliError("frame " + std::to_string(frame) + " of " + path +
                       " is shorter than its 384-byte header");
    }
    // The rest after the header is taken as one byte per pixel.
    const std::size_t pixels = bytes.size() - kestryl::link::kFrameHeaderSize;

    // The image size is the recorded AOI (bottom and right inclusive); a frame of the whole
    // sensor is accepted when the record does not match.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The AOI is inclusive and worked out in 64 bits: left 0 and right 639 give a width of 640.
    if (const auto record = segmentRecord(info)) {
        width = std::int64_t{record->aoiRight} - record->aoiLeft + 1;
        height = std::int64_t{record->aoiBottom} - record->aoiTop + 1;
    }
    // The sensor size is used when there is no record, when the AOI is not positive, or when its
    // area differs from the pixel bytes. Example: AOI 640x480 (307200) against 1310720 bytes falls
    // back to a 1280x1024 sensor.
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width * height) != pixels) {
        width = info.sensorWidth;
        height = info.sensorHeight;
    }
    // If the sensor size does not match either, the frame is refused rather than guessed.
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width * height) != pixels) {
        throw CliError("frame " + std::to_string(frame) + " of " + path + " has " + std::to_string(pixels) +
                       " pixels, which matches neither its AOI nor its sensor size");
    }

    // isNull means Qt could not allocate the image.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_Grayscale8);
    if (image.isNull()) {
        throw CliError("no memory for a " + std::to_string(width) + "x" + std::to_string(height) + " image");
    }
    const std::uint8_t* source = bytes.data() + kestryl::link::kFrameHeaderSize;
    // The copy goes row by row because QImage scanlines are padded to 4-byte multiples while
    // source rows are packed: width 641 means 644-byte scanlines fed from 641-byte rows.
    for (int row = 0; row < image.height(); ++row) {
        std::memcpy(image.scanLine(row),
                    source + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(width));
    }
    // The format is given explicitly, so the extension of pngPath does not choose it.
    if (!image.save(QString::fromStdString(pngPath), "PNG")) {
        throw CliError("cannot write " + pngPath);
    }
    nlohmann::ordered_json result;
    result["file"] = path;
    result["frame"] = frame;
    result["width"] = width;
    result["height"] = height;
    result["png"] = pngPath;
    // "mismatch ignored" is reached only with ignoreChecksum and any checksum problem, a failed
    // header read included.
    result["checksum"] = !reader.info().checksummed ? "none stored"
                         : checksumProblem.empty()  ? "ok"
                                                    : "mismatch ignored";
    return result;
}

} // namespace virkctl
