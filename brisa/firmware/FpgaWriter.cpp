/*
 * Writes an FPGA bitstream to its configuration flash on a worker thread, reporting through debug
 * output, panel lamps, beeps and the status word. start sets the busy status and launches run,
 * which calls write and then finish to set the done or failed status. write checks the image and
 * probes the bridge. It then proves erase and program on a test sector, erases the whole chip,
 * programs it page by page and verifies the result. start refuses while busy, so only one write
 * runs at a time.
 */
#include "brisa/firmware/FpgaWriter.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "brisa/board/BoardWiring.h"
#include "brisa/board/FirmwareImageFormat.h"
#include "brisa/board/FlashPortRegisters.h"
#include "brisa/firmware/ConfigFlashPort.h"
#include "brisa/firmware/ImageDigest.h"
#include "brisa/firmware/SerialFlash.h"
#include "brisa/services/DebugOutput.h"
#include "brisa/services/FirmwareUpdateStatus.h"
#include "brisa/services/FrontPanel.h"

namespace brisa::firmware {

namespace sf = brisa::spiflash;

namespace {
constexpr int kBeepComplete = 2;
constexpr int kBeepError = 1;
constexpr uint32_t kProgressCycleMs = 1000;
// Verification reads back at most this many bytes per flash read.
constexpr size_t kVerifyChunk = 4096;
} // namespace

FpgaWriter::FpgaWriter(ICameraBoard& board, DebugOutput& debug, FrontPanel& panel,
                       FirmwareUpdateStatus& status)
    : board_(board), debug_(debug), panel_(panel), status_(status) {}

FpgaWriter::~FpgaWriter() {
    // Destruction blocks until a running write finishes.
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool FpgaWriter::start(int target, std::vector<uint8_t> image) {
    if (status_.busy()) {
        return false;
    }
    if (thread_.joinable()) {
        // Join is only reached when status is not busy, so the previous thread has already
        // finished.
        thread_.join(); // the previous write has finished (status no longer busy)
    }
    // Busy is set before the thread starts, so a second start sees it at once.
    status_.setWord(target + FirmwareUpdateStatus::kBusy);
    thread_ =
        std::thread([this, target, owned = std::move(image)]() mutable { run(target, std::move(owned)); });
    return true;
}

void FpgaWriter::reportFailure(int target) {
    // Used for images that never arrived: the same ending as a failed write, but without a thread.
    finish(target, false);
}

void FpgaWriter::run(int target, std::vector<uint8_t> image) {
    const bool ok = write(static_cast<Fpga>(target), image);
    image.clear();
    image.shrink_to_fit(); // the buffer is freed before the status says done
    finish(target, ok);
}

void FpgaWriter::finish(int target, bool ok) {
    if (ok) {
        debug_.print("FIRMWARE UPGRADE COMPLETE\r\n");
        panel_.beep(kBeepComplete);
    } else {
        debug_.print("FIRMWARE UPGRADE ERROR\r\n");
        panel_.beep(kBeepError);
    }
    // The status word combines the target with the outcome code.
    status_.setWord(target + (ok ? FirmwareUpdateStatus::kDone : FirmwareUpdateStatus::kFailed));
}

void FpgaWriter::showProgress() {
    // 0-250 ms both off, 250-500 ARM, 500-750 both, 750-1000 REC.
    const uint32_t phase = ((board_.milliseconds() - progressStartMs_) % kProgressCycleMs) / 250;
    panel_.setLamp(gpio::kLampArm, phase == 1 || phase == 2);
    panel_.setLamp(gpio::kLampRec, phase == 2 || phase == 3);
}

void FpgaWriter::showResult(bool ok) {
    // Both lamps stay lit after a failure and go dark after success.
    panel_.setLamp(gpio::kLampArm, !ok);
    panel_.setLamp(gpio::kLampRec, !ok);
}

bool FpgaWriter::verify(SerialFlash& flash, uint32_t address, const uint8_t* expected, size_t length) {
    debug_.print("Verifying\r\n");
    // A zero length gives an empty buffer, so the loop is skipped and verification passes.
    std::vector<uint8_t> readBack(std::min(length, kVerifyChunk));
    bool ok = true;
    // The loop stops at the first mismatching chunk; the last chunk may be shorter than the
    // buffer.
    for (size_t done = 0; done < length && ok; done += readBack.size()) {
        const size_t n = std::min(readBack.size(), length - done);
        flash.read(static_cast<uint32_t>(address + done), std::span(readBack).first(n));
        ok = std::equal(readBack.begin(), readBack.begin() + static_cast<std::ptrdiff_t>(n), expected + done);
        showProgress();
    }
    showResult(ok);
    return ok;
}

bool FpgaWriter::write(Fpga fpga, const std::vector<uint8_t>& image) {
    if (!imageformat::hasBitstreamSignature(image)) {
        debug_.print("Invalid bitstream\r\n");
        return false;
    }
    if (image.size() > sf::kBytes) {
        debug_.print("Bitstream larger than the configuration flash\r\n");
        return false;
    }

    ConfigFlashPort port(board_, fpga);
    // The probe result, kept in the port, decides how every later byte is exchanged.
    port.probeBridge();
    debug_.print("MD5: %s\r\n", md5Hex(image).c_str());

    // Lamp phases are measured from this moment.
    progressStartMs_ = board_.milliseconds();
    // SerialFlash receives the lamp animation as its callback.
    SerialFlash flash(port, [this] { showProgress(); });
    // A failed wait is logged as Timeout, and the result passes through unchanged.
    const auto waited = [this](bool ready) {
        if (!ready) {
            debug_.print("Timeout\r\n");
        }
        return ready;
    };

    // The top sector proves that erase and program work before the chip is wiped.
    std::array<uint8_t, sf::kPageBytes> page{};
    debug_.print("Erasing\r\n");
    if (!waited(flash.sectorErase(kTestSectorAddress))) {
        return false;
    }
    // An erased page must read back as all 0xFF.
    page.fill(0xFF);
    if (!verify(flash, kTestPageAddress, page.data(), page.size())) {
        return false;
    }
    // The counting pattern 0, 1, 2 and so on wraps at 256.
    std::iota(page.begin(), page.end(), uint8_t{0});
    if (!waited(flash.pageProgram(kTestPageAddress, page)) ||
        !verify(flash, kTestPageAddress, page.data(), page.size())) {
        return false;
    }

    debug_.print("Erasing\r\n");
    if (!waited(flash.chipErase())) {
        return false;
    }

    // Full pages go straight from the image; the last partial page goes
    // through the page buffer, whose test pattern fills it up.
    for (size_t offset = 0; offset < image.size(); offset += sf::kPageBytes) {
        if (offset == 0) {
            debug_.print("Writing pages\r\n");
        }
        // For an image 10 bytes over one page, the second pass gets n = 10.
        const size_t n = std::min(sf::kPageBytes, image.size() - offset);
        std::span<const uint8_t> source = std::span(image).subspan(offset, n);
        // The rest of the buffer still holds the counting pattern, so the last page is padded with
        // it; only the image bytes are verified.
        if (n < sf::kPageBytes) {
            std::copy(source.begin(), source.end(), page.begin());
            source = page;
        }
        if (!waited(flash.pageProgram(static_cast<uint32_t>(offset), source))) {
            return false;
        }
        showProgress();
    }
    // The final check compares the whole image from address 0.
    return verify(flash, 0, image.data(), image.size());
}

} // namespace brisa::firmware
