/*
 * Test helpers that load photographs, build distinct video frames, manage a throwaway folder, run
 * ffprobe and ffmpeg through a shell pipe, and walk RIFF chunk headers straight from the file
 * bytes. ProbeStream and DecodeAll both go through RunCommand, so they see only standard output.
 * RiffTopLevel and ChunksOfRiff share one walker, which reads each header with ReadBytes and
 * relies on its short read at end of file to stop.
 */
#include "ExportTestTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace exporttest {

QImage LoadPhoto(const std::string& name, int width, int height) {
    QImage image(QString::fromStdString(std::string(KESTRYL_TESTDATA_DIR) + "/" + name));
    EXPECT_FALSE(image.isNull()) << name;
    // Converting every photo to three-byte pixels lets MovingFrame and PackedBytes index bytes as
    // 3 * x + c.
    image = image.convertToFormat(QImage::Format_BGR888);
    if (width > 0 && height > 0)
        image = image.copy(0, 0, width, height);
    return image;
}

QImage MovingFrame(const QImage& photo, int frame) {
    QImage moved(photo.size(), QImage::Format_BGR888);
    // Each frame rotates the rows left by 7 pixels more than the frame before, wrapping at the
    // width: frame 2 of a 333-wide photo gives shift 14, so output x 320 reads source x 1.
    const int shift = (frame * 7) % photo.width();
    for (int y = 0; y < photo.height(); ++y) {
        const uchar* src = photo.constScanLine(y);
        uchar* dst = moved.scanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            const int from = (x + shift) % photo.width();
            for (int c = 0; c < 3; ++c)
                dst[3 * x + c] = src[3 * from + c];
        }
    }
    return moved;
}

TempFolder::TempFolder() {
    std::random_device random;
    // Two random numbers in the name keep test runs that happen at the same time in separate
    // folders.
    path_ = std::filesystem::temp_directory_path() /
            ("virklink_export_" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string RunCommand(const std::string& command) {
    std::string output;
    // Standard error goes to /dev/null so only the program's result reaches the caller; a failed
    // popen yields an empty string.
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

std::string ProbeStream(const std::string& file, const std::string& entry, bool countFrames) {
    std::string value = RunCommand("ffprobe -v error " + std::string(countFrames ? "-count_frames " : "") +
                                   "-select_streams v:0 -show_entries stream=" + entry +
                                   " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
    // Trailing line ends are removed so the value compares equal to plain strings such as a frame
    // count or codec name.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

std::vector<uint8_t> DecodeAll(const std::string& file, const std::string& pixelFormat) {
    const std::string raw =
        RunCommand("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt " + pixelFormat + " -");
    return {raw.begin(), raw.end()};
}

std::vector<uint8_t> ReadBytes(const std::string& file, uint64_t offset, std::size_t size) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // Shrinking to the count actually read makes a read past end of file return fewer bytes, which
    // Walk uses to stop.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

namespace {

uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) {
    // Little-endian; the top byte is widened first so shifting it by 24 cannot overflow a signed
    // int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<RiffChunk> Walk(const std::string& file, uint64_t from, uint64_t to) {
    std::vector<RiffChunk> chunks;
    uint64_t at = from;
    while (at + 8 <= to) {
        const std::vector<uint8_t> header = ReadBytes(file, at, 12);
        if (header.size() < 8)
            break;
        std::string id(header.begin(), header.begin() + 4);
        const uint32_t size = U32(header, 4);
        // For RIFF and LIST the four bytes after the size are the list type, which replaces the
        // id.
        if ((id == "RIFF" || id == "LIST") && header.size() == 12)
            id = std::string(header.begin() + 8, header.end());
        chunks.push_back({id, at, size});
        // Chunk data is padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return chunks;
}

} // namespace

std::vector<RiffChunk> RiffTopLevel(const std::string& file) {
    return Walk(file, 0, std::filesystem::file_size(file));
}

std::vector<RiffChunk> ChunksOfRiff(const std::string& file, const RiffChunk& riff) {
    // Children start after the 8-byte header and the 4-byte list type, and end where the parent's
    // size says.
    return Walk(file, riff.offset + 12, riff.offset + 8 + riff.size);
}

std::vector<uint8_t> PackedBytes(const QImage& image, bool grey) {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            // Bytes are copied pixel by pixel, which skips any padding at the end of each
            // scanline; grey keeps the middle byte of each pixel.
            if (grey)
                bytes.push_back(row[3 * x + 1]);
            else
                bytes.insert(bytes.end(), row + 3 * x, row + 3 * x + 3);
        }
    }
    return bytes;
}

} // namespace exporttest
