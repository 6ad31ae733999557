#pragma once
// Helpers of the export tests: test photographs, a temporary folder, the output of the
// independent reader programs, and a plain walk over the top-level chunks of a RIFF file.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace exporttest {

// A photograph of tests/data as Format_BGR888, optionally cut to width x height.
QImage LoadPhoto(const std::string& name, int width = 0, int height = 0);
// The photograph shifted by `frame` pixels, so that every frame of a video differs.
QImage MovingFrame(const QImage& photo, int frame);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs a shell command; returns its standard output (standard error is dropped).
std::string RunCommand(const std::string& command);
// ffprobe's value of one stream entry (e.g. "codec_name", "nb_read_frames") of the first video stream.
std::string ProbeStream(const std::string& file, const std::string& entry, bool countFrames = false);
// All frames of a video decoded by ffmpeg as raw "bgr24" or "gray" bytes.
std::vector<uint8_t> DecodeAll(const std::string& file, const std::string& pixelFormat);

struct RiffChunk {
    std::string id;  // chunk id, or the list type for RIFF and LIST
    uint64_t offset; // of the chunk header
    uint32_t size;
};
// Top-level RIFFs of the file and, inside each, its first-level chunks.
std::vector<RiffChunk> RiffTopLevel(const std::string& file);
std::vector<RiffChunk> ChunksOfRiff(const std::string& file, const RiffChunk& riff);
std::vector<uint8_t> ReadBytes(const std::string& file, uint64_t offset, std::size_t size);

// Raw bytes of a Format_BGR888 image without row padding; "gray" takes the green byte.
std::vector<uint8_t> PackedBytes(const QImage& image, bool grey);

} // namespace exporttest
