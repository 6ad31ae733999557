/*
 * Keeps one full-sensor reference frame, served either from the in-memory image_ or from the flash
 * file, and fromFile_ decides which one copyTo reads. allocate() sets up a zeroed image and picks
 * the file when one exists. takeFromVideoMemory switches to the memory image. clear() and a
 * finished upload store bytes through writeFile, which switches back to the file on success.
 * Upload chunks collect in upload_ between a start call and an end call, capped at one frame.
 */
#include "brisa/vmmgr/ReferenceFrame.h"

#include <algorithm>
#include <cstdio>

#include "brisa/services/DebugOutput.h"
#include "brisa/vmmgr/VideoMemoryReadPort.h"
#include "common/link/FrameHeader.h"

namespace brisa {

ReferenceFrame::ReferenceFrame(ICameraBoard& board, DebugOutput& debug, const HardwareOptions& options)
    : board_(board), debug_(debug), options_(options) {}

void ReferenceFrame::log(const char* text) {
    debug_.print("%s", text);
}

// One byte per pixel plus the header: a 1024×1024 sensor gives 1,048,576 bytes plus
// kFrameHeaderSize.
uint32_t ReferenceFrame::frameSize() const {
    return uint32_t(options_.sensorWidth) * uint32_t(options_.sensorHeight) +
           uint32_t(kestryl::link::kFrameHeaderSize);
}

std::filesystem::path ReferenceFrame::filePath() const {
    return board_.flashFolder() / "RefFrame.bin";
}

void ReferenceFrame::allocate() {
    image_.assign(frameSize(), 0);
    // A camera that never stored a reference frame serves the cleared in-memory image; only a
    // stored file that later goes missing or is short is a fault worth a message.
    std::error_code error;
    // The error_code overload turns a filesystem error into false instead of a throw, so the
    // cleared memory image is served.
    fromFile_ = std::filesystem::exists(filePath(), error);
}

void ReferenceFrame::copyTo(std::span<uint8_t> out) {
    // `out` must hold at least frameSize() bytes, because the memory branch copies all of image_
    // without checking its length.
    if (fromFile_)
        loadFile(out);
    else
        std::copy(image_.begin(), image_.end(), out.begin());
}

int32_t ReferenceFrame::takeFromVideoMemory(uint64_t address) {
    // A separate buffer means a failed read leaves image_ and fromFile_ exactly as they were.
    std::vector<uint8_t> image(frameSize());
    for (uint32_t done = 0; done < image.size(); done += kReadPortChunk) {
        // Every chunk but the last is kReadPortChunk bytes; the last one takes the remainder of
        // the frame.
        const uint32_t chunk = std::min<uint32_t>(kReadPortChunk, uint32_t(image.size()) - done);
        if (readVideoMemoryChunk(board_, address + done, std::span(image).subspan(done, chunk)) != 0) {
            debug_.print("CVmMgr::CaptureReferenceFrame: video memory could not be read at 0x%llX\r\n",
                         static_cast<unsigned long long>(address + done));
            return -1;
        }
    }
    image_ = std::move(image);
    // A capture takes precedence over a stored file until clear() or an upload writes a new file.
    fromFile_ = false;
    return 0;
}

void ReferenceFrame::clear() {
    image_.assign(frameSize(), 0);
    // writeFile sets fromFile_ only on success; if the write fails, whichever source was in use
    // before stays in use.
    writeFile(image_);
}

int32_t ReferenceFrame::uploadChunk(int32_t offset, std::span<const uint8_t> block) {
    // Offset 0 with bytes starts an upload and discards any partial one that came before.
    if (offset == 0 && !block.empty()) {
        upload_.clear();
        upload_.reserve(frameSize());
        upload_.insert(upload_.end(), block.begin(), block.end());
        uploading_ = true;
        log("Reference Image Update Start...\r\n");
        return 0;
    }
    // The offset only tells a start apart from a continuation; bytes are appended in the order
    // they arrive, not placed at the offset.
    if (offset != 0) {
        if (!uploading_)
            return -1; // a chunk without a start has nowhere to go
        // Never grow beyond one reference frame, whatever the host sends.
        const size_t room = frameSize() - std::min<size_t>(upload_.size(), frameSize());
        upload_.insert(upload_.end(), block.begin(),
                       block.begin() + std::ptrdiff_t(std::min(room, block.size())));
        return 0;
    }
    // End of the upload.
    const bool any = uploading_ && !upload_.empty();
    int32_t status = -1;
    if (any && writeFile(upload_) == 0) {
        debug_.print("Reference Image Update End: %d total bytes\r\n", int(upload_.size()));
        status = 0;
    }
    // The buffer is released in every end case, whether it succeeded or not.
    upload_.clear();
    upload_.shrink_to_fit();
    uploading_ = false;
    return status;
}

int32_t ReferenceFrame::writeFile(std::span<const uint8_t> bytes) {
    const auto path = filePath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log("CVmMgr::VmUpdateReferenceFrame: The file could not be created\n\r");
        return -1;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Both a full write and a clean close are required; on failure fromFile_ keeps its previous
    // value.
    const bool ok = std::fclose(f) == 0 && written == bytes.size();
    if (!ok) {
        debug_.print(
            "CVmMgr::VmUpdateReferenceFrame: The file could not be written err=%d bytes=%d addr=%x\n\r", -1,
            int(written), 0u);
        return -1;
    }
    debug_.print("CVmMgr::VmUpdateReferenceFrame: wrote %d bytes, addr=%x\n\r", int(written), 0u);
    fromFile_ = true;
    return 0;
}

int32_t ReferenceFrame::loadFile(std::span<uint8_t> out) {
    // Zeroing first means a missing file yields all zeros, and a short file yields its bytes
    // followed by zeros.
    std::fill(out.begin(), out.end(), uint8_t(0));
    const auto path = filePath();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        log("CVmMgr::VmLoadReferenceFrame: The file does not exist\n\r");
        return -1;
    }
    const size_t got = std::fread(out.data(), 1, out.size(), f);
    std::fclose(f);
    if (got != out.size()) {
        debug_.print("CVmMgr::VmLoadReferenceFrame: file read failed %d %d %d\n\r", int(got), int(out.size()),
                     0);
        return -1;
    }
    return 0;
}

} // namespace brisa
