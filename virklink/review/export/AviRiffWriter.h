#pragma once
// The AVI container of exported videos, written by us because the exported file carries our own
// "qrvc" chunk. Layout of the first RIFF: hdrl (avih, strl with strh, strf and the OpenDML super
// index "indx", odml with dmlh), the "qrvc" chunk, movi (frame chunks, then the standard index
// "ix00" of that RIFF), idx1. Each further gigabyte goes into an "AVIX" RIFF with its own movi
// and ix00, so files of any length stay readable (OpenDML, AVI 2.0); players without OpenDML
// support still see the first RIFF through idx1.
//
// Close() finalises headers and indexes; it runs on every path (destructor included), so an
// aborted or failed export leaves a playable file holding every frame written completely.

#include <cstdint>
#include <string>
#include <vector>

namespace review {

// Stream description: becomes strh and strf (BITMAPINFOHEADER, palette or codec data).
struct AviStreamFormat {
    int width = 0;
    int height = 0;
    int bitCount = 24;
    uint32_t handler = 0;     // strh fccHandler, e.g. "MJPG"
    uint32_t compression = 0; // biCompression: 0 for uncompressed bitmaps, else the FourCC
    uint32_t quality = 0;     // 0..10000
    uint32_t framesPerSecond = 25;
    uint32_t imageBytes = 0;        // biSizeImage
    std::vector<uint8_t> palette;   // RGBQUAD entries for 8-bit bitmaps
    std::vector<uint8_t> codecData; // follows the BITMAPINFOHEADER (biSize counts it)
};

uint32_t FourCC(const char (&code)[5]);
uint32_t FourCC(const std::string& code); // shorter codes are padded with spaces

class AviRiffWriter {
public:
    // Largest RIFF before the writer starts the next one.
    static constexpr int64_t kRiffLimit = int64_t{1} << 30;
    // Super index entries reserved in the header: one per RIFF, so 1 TiB of video.
    static constexpr int kSuperIndexEntries = 1024;

    AviRiffWriter() = default;
    AviRiffWriter(const AviRiffWriter&) = delete;
    AviRiffWriter& operator=(const AviRiffWriter&) = delete;
    ~AviRiffWriter();

    // Creates (truncates) the file and writes the headers and the info chunk.
    bool Open(const std::string& path, const AviStreamFormat& format, const std::vector<uint8_t>& infoChunk,
              const char (&infoChunkId)[5]);
    // Appends one frame. A failure keeps the file closable with the frames before it.
    bool WriteFrame(const uint8_t* data, std::size_t size, bool keyFrame);
    // Writes indexes and final headers and closes the file; true when all of that succeeded.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    int64_t FramesWritten() const { return totalFrames_; }
    // The last failure: what failed, the system's message and the path.
    const std::string& Error() const { return error_; }

private:
    struct IndexEntry {
        uint32_t offset; // of the chunk header, from the start of the current RIFF's movi list
        uint32_t size;   // data bytes
        bool keyFrame;
    };
    struct SuperIndexEntry {
        uint64_t offset;
        uint32_t size;
        uint32_t duration;
    };

    std::vector<uint8_t> BuildHeader() const;
    bool StartRiff(bool first);
    bool FinishRiff();
    bool WriteAt(int64_t offset, const void* data, std::size_t size);
    bool Append(const std::vector<uint8_t>& bytes);
    void Fail(const std::string& what);

    int fd_ = -1;
    std::string path_;
    std::string error_;
    AviStreamFormat format_;
    std::vector<uint8_t> infoChunk_;
    uint32_t infoChunkId_ = 0;
    uint32_t frameChunkId_ = 0;
    int64_t end_ = 0;       // end of the last complete chunk
    int64_t riffStart_ = 0; // current RIFF header
    int64_t moviStart_ = 0; // current movi LIST header
    bool firstRiff_ = true;
    bool riffOpen_ = false; // a RIFF whose movi list takes frames
    int64_t totalFrames_ = 0;
    int64_t firstRiffFrames_ = 0;
    uint32_t maxChunkBytes_ = 0;
    std::vector<IndexEntry> riffIndex_;
    std::vector<SuperIndexEntry> superIndex_;
};

} // namespace review
