// Settings store commands: the stored and current settings record, user data, defaults, DACs,
// default segment, serial number, video mode, double exposure and the wave inserter.
// The store is brisa/settings/CSettingsStore.

#include <algorithm>
#include <cstring>

#include "brisa/CameraControl.h"
#include "brisa/Dispatcher.h"
#include "brisa/IViewSegment.h"
#include "brisa/handlers/Handlers.h"
#include "brisa/settings/CSettingsStore.h"
#include "common/link/LinkCommand.h"
#include "common/link/LinkStatus.h"

namespace brisa {

using kestryl::link::LinkCommand;
using kestryl::link::toId;
namespace status = kestryl::link;

namespace {

// Largest piece of user data that one GetUserData or SetUserData command may move; it also sizes
// the local read buffer.
constexpr int32_t kUserPieceMax = 128;

// The serialised record is copied to the start of the reply block, which must be at least as long
// as the record, and its length goes in result 1.
void putRecord(CommandBuffer& b, const CSettingsStore::Record& record) {
    const auto bytes = record.toBytes();
    std::copy(bytes.begin(), bytes.end(), b.block().begin());
    b.setResult(1, int32_t(bytes.size()));
}

// Reads the 32-bit word at the given index in little-endian order, so bytes 01 00 00 00 at index 0
// give 1.
int32_t getWord(std::span<const uint8_t> bytes, size_t index) {
    const size_t at = index * 4;
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

// Writes the value as four little-endian bytes at the given word index, so -1 becomes FF FF FF FF.
void putWord(std::span<uint8_t> bytes, size_t index, int32_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes[index * 4 + i] = uint8_t(uint32_t(value) >> (8 * i));
}

} // namespace

void registerSettingsHandlers(Dispatcher& d, const CameraControl& control, CSettingsStore& store,
                              IViewSegment& vm) {
    // Shared by every handler below that must answer LINK_BUSY while the camera is in ARM.
    const auto armed = [&control] { return control.state() == kArm; };

    d.add(toId(LinkCommand::ReadEProm), [&store](CommandBuffer& b) {
        CSettingsStore::Record stored{};
        // The record is sent even when the read fails, and only the status tells the host. A
        // nonzero serial number has its text put into the copy before sending.
        const int32_t result = store.readStoredRecord(stored);
        if (store.serialNumber() != 0)
            setSerialText(stored, store.serialText());
        putRecord(b, stored);
        b.setStatus(result == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::WriteEprom), [&store](CommandBuffer& b) {
        const auto block = b.block();
        // The first kCameraSettingsRecordSize bytes of the command block are taken as the record.
        const auto record = CSettingsStore::Record::fromBytes(
            std::span<const uint8_t, kestryl::link::kCameraSettingsRecordSize>(
                block.data(), kestryl::link::kCameraSettingsRecordSize));
        b.setStatus(store.writeRecord(record) == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::SetVideoMode), [armed, &store, &vm](CommandBuffer& b) {
        if (armed()) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        const int32_t mode = b.param(1);
        // Modes outside 0 to 2 fall back to 0. The chosen mode is stored in the current settings
        // and applied at once, so 5 stores and applies 0.
        const int m = (mode >= 0 && mode <= 2) ? mode : 0;
        store.current().videoMode = uint8_t(m);
        vm.applyVideoMode(m);
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetVideoMode), [&vm](CommandBuffer& b) { b.setStatus(vm.videoMode()); });
    d.add(toId(LinkCommand::GetCurrentSettings), [&store](CommandBuffer& b) {
        putRecord(b, store.refreshedCopy());
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::SaveCurrentSettings), [&store](CommandBuffer& b) {
        b.setStatus(store.saveCurrentSettings() == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::RestoreSavedSettings), [armed, &store](CommandBuffer& b) {
        if (armed()) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        b.setStatus(store.loadSettings(false) == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetMaxUserSize),
          [](CommandBuffer& b) { b.setStatus(int32_t(Nvram::kUserDataBytes)); });
    d.add(toId(LinkCommand::GetUserData), [&store](CommandBuffer& b) {
        const int32_t offset = b.param(1), length = b.param(2);
        // The offset is checked here only for sign, and the length must be between 0 and 128.
        if (offset < 0 || length < 0 || length > kUserPieceMax) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        std::array<uint8_t, kUserPieceMax> piece{};
        const int32_t result =
            store.readUserData(uint32_t(offset), std::span<uint8_t>(piece.data(), size_t(length)));
        // The whole block is zeroed before the piece is copied, so bytes past the length read as
        // zero. Result 1 echoes the length even when the read failed.
        std::fill(b.block().begin(), b.block().end(), uint8_t(0));
        std::copy_n(piece.begin(), length, b.block().begin());
        b.setResult(1, length);
        b.setStatus(result == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::SetUserData), [&store](CommandBuffer& b) {
        const int32_t offset = b.param(1), length = b.param(2);
        if (offset < 0 || length < 0 || length > kUserPieceMax) {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        // The data is the first length bytes of the command block.
        const int32_t result = store.writeUserData(uint32_t(offset), b.block().first(size_t(length)));
        b.setStatus(result == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::RestoreDefaultSettings), [armed, &store](CommandBuffer& b) {
        if (armed()) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        b.setStatus(store.restoreDefaults() == 0 ? status::LINK_OK : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetDacs), [&store](CommandBuffer& b) {
        const int32_t index = b.param(1);
        auto block = b.block();
        std::fill(block.begin(), block.end(), uint8_t(0));
        // Index -1 sends the whole DAC table at 4 bytes per entry, 4 × kDacCount bytes in all. A
        // valid single index sends one word of 4 bytes.
        if (index == -1) {
            for (int i = 0; i < kDacCount; ++i)
                putWord(block, size_t(i), store.dacTable()[size_t(i)]);
            b.setResult(1, 4 * kDacCount);
        } else if (index >= 0 && index < kDacCount) {
            putWord(block, 0, store.dacTable()[size_t(index)]);
            b.setResult(1, 4);
        } else {
            // An out-of-range index answers LINK_FAILED with the block already zeroed.
            b.setStatus(status::LINK_FAILED);
            return;
        }
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::SetDacs), [armed, &store](CommandBuffer& b) {
        if (armed()) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        const int32_t index = b.param(1);
        const auto block = b.block();
        // Index -1 takes kDacCount words from the block, stores them all and programs them
        // together. A single index must be below kDacChannels, and only that DAC is stored and
        // programmed.
        if (index == -1) {
            for (int i = 0; i < kDacCount; ++i)
                store.setDac(i, getWord(block, size_t(i)));
            store.programDacs();
        } else if (index >= 0 && index < kDacChannels) {
            store.setDac(index, getWord(block, 0));
            store.programDac(index);
        } else {
            b.setStatus(status::LINK_FAILED);
            return;
        }
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::SetDefaultSegment), [&store](CommandBuffer& b) {
        // The parameter is cut to 16 bits, so 65537 stores 1. This command and the segment size
        // command have no ARM check.
        store.current().defaultSegment = uint16_t(b.param(1));
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::SetDefaultSegSize), [&store](CommandBuffer& b) {
        store.current().defaultSegmentSize = b.param(1);
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetSerialNumber), [&store](CommandBuffer& b) {
        // At most 16 characters are sent. The block is zeroed first, so shorter text is followed
        // by zero bytes, and result 1 gives the text length.
        const std::string text = store.serialText().substr(0, 16);
        auto block = b.block();
        std::fill(block.begin(), block.end(), uint8_t(0));
        std::copy(text.begin(), text.end(), block.begin());
        b.setResult(1, int32_t(text.size()));
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::SetDoubleExposureMode), [armed, &store](CommandBuffer& b) {
        if (armed()) {
            b.setStatus(status::LINK_BUSY);
            return;
        }
        // Any nonzero parameter turns double exposure on.
        store.setDoubleExposure(b.param(1) != 0);
        b.setStatus(status::LINK_OK);
    });
    d.add(toId(LinkCommand::GetDoubleExposureMode),
          [&store](CommandBuffer& b) { b.setStatus(store.doubleExposure() ? 1 : 0); });
    d.add(toId(LinkCommand::SetWaveInserterMode), [&store](CommandBuffer& b) {
        // The store's own result decides the status, so a missing wave inserter or a rejected mode
        // shows as LINK_FAILED.
        b.setStatus(store.setWaveInserterMode(b.param(1), b.param(2)) == 0 ? status::LINK_OK
                                                                           : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetWaveInserterMode), [&store](CommandBuffer& b) {
        const bool present = store.waveInserterPresent();
        b.setStatus(present ? status::LINK_OK : status::LINK_FAILED);
        // When no wave inserter is present, the status is LINK_FAILED and both results are 0.
        b.setResult(1, present ? store.current().waveInserterMode : 0);
        b.setResult(2, present ? store.current().waveInserterSamples : 0);
    });
    d.add(toId(LinkCommand::SetWaveInserterAnalogRange), [&store](CommandBuffer& b) {
        b.setStatus(store.setWaveInserterAnalogRange(b.param(1)) == 0 ? status::LINK_OK
                                                                      : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetWaveInserterAnalogRange), [&store](CommandBuffer& b) {
        const bool present = store.waveInserterPresent();
        b.setStatus(present ? status::LINK_OK : status::LINK_FAILED);
        b.setResult(1, present ? store.current().waveInserterAnalogRange : 0);
    });
    d.add(toId(LinkCommand::SetWaveInserterDigitalControl), [&store](CommandBuffer& b) {
        b.setStatus(store.setWaveInserterDigitalControl(b.param(1)) == 0 ? status::LINK_OK
                                                                         : status::LINK_FAILED);
    });
    d.add(toId(LinkCommand::GetWaveInserterDigitalControl), [&store](CommandBuffer& b) {
        const bool present = store.waveInserterPresent();
        b.setStatus(present ? status::LINK_OK : status::LINK_FAILED);
        // The high control value is shifted into bits 8 and up, so 3 gives 0x300, and the low byte
        // of result 1 is always 0.
        b.setResult(1, present ? int32_t(store.current().waveInserterDigitalControlHigh) << 8 : 0);
    });
}

} // namespace brisa
