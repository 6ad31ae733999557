#pragma once
// The reference frame served as frame 0 of segment 0: one full-sensor frame, either captured
// into processor memory or stored on flash (RefFrame.bin) when it is cleared or uploaded by the
// host. The file, once there, is what the camera serves until a new capture replaces it.
//
// Threading: main thread only.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "brisa/HardwareOptions.h"
#include "brisa/board/ICameraBoard.h"

namespace brisa {

class DebugOutput;

class ReferenceFrame {
public:
    // Every reference outlives this object; `options` is only read once the start-up has filled it.
    ReferenceFrame(ICameraBoard& board, DebugOutput& debug, const HardwareOptions& options);

    // One full-sensor frame with its header, in bytes.
    uint32_t frameSize() const;
    // Start-up: a cleared image in memory, and whether a stored file is to be served instead.
    void allocate();
    // Writes the reference in use into `out` (one frame size): the stored file when there is one
    // (zeros and a message when it has gone missing or is short), otherwise the image in memory.
    void copyTo(std::span<uint8_t> out);
    // Takes the frame just captured at byte `address` of video memory as the reference; -1
    // (logged) when the memory cannot give it, and the reference in use stays.
    int32_t takeFromVideoMemory(uint64_t address);
    // Clears the image and stores the cleared image on flash.
    void clear();
    // Host upload: a first chunk (offset 0), further chunks, then the end (offset 0, no bytes),
    // which stores what arrived. 0, or -1 for a chunk without a start or a failed end.
    int32_t uploadChunk(int32_t offset, std::span<const uint8_t> block);

private:
    std::filesystem::path filePath() const;
    int32_t loadFile(std::span<uint8_t> out);
    int32_t writeFile(std::span<const uint8_t> bytes);
    void log(const char* text);

    ICameraBoard& board_;
    DebugOutput& debug_;
    const HardwareOptions& options_;
    std::vector<uint8_t> image_;
    bool fromFile_ = true;
    std::vector<uint8_t> upload_;
    bool uploading_ = false;
};

} // namespace brisa
