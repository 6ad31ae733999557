// Driver methods whose wire traffic must be exact, checked over the USB transport with scripted
// libusb results: firmware blocks, HRESULTs of the methods without camera traffic, hardware test 12.
#include "FakeUsbApi.h"

#include "common/link/FirmwareBlock.h"
#include "vidhost/CKyDrv.h"
#include "vidhost/UsbTransport.h"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace vidhost;
using namespace vidhost::test;
using kestryl::link::LinkCommand;

namespace {

// Builds a 512-byte little-endian reply: word 0 is 1, word 1 the command id, word 2 the status,
// results from word 3, and block bytes from byte 20. Example: status 1002 (0x3EA) fills bytes 8 to
// 11 with EA 03 00 00.
std::vector<std::uint8_t> reply(LinkCommand command, std::int32_t status,
                                std::vector<std::int32_t> results = {},
                                std::vector<std::uint8_t> block = {}) {
    std::vector<std::uint8_t> bytes(512, 0);
    auto put = [&](std::size_t word, std::int32_t value) {
        for (int b = 0; b < 4; ++b) {
            bytes[word * 4 + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
        }
    };
    put(0, 1);
    put(1, static_cast<std::int32_t>(command));
    put(2, status);
    for (std::size_t i = 0; i < results.size(); ++i) {
        put(3 + i, results[i]);
    }
    std::copy(block.begin(), block.end(), bytes.begin() + 20);
    return bytes;
}

// One fake USB camera with hotplug, wrapped in a UsbTransport inside a CKyDrv and connected in
// SetUp.
class DriverOverFakeUsb : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeUsbApi>();
        FakeDevice device = cameraDevice(1);
        device.identification = "7x42 controller";
        fake->devices = {device};
        fake->hotplug = true;
        // Ownership of the fake moves into the transport, so api_ is a plain pointer that stays
        // valid while driver_ lives.
        api_ = fake.get();
        std::vector<std::unique_ptr<ITransport>> transports;
        transports.push_back(std::make_unique<UsbTransport>(std::move(fake)));
        driver_ = std::make_unique<CKyDrv>(std::move(transports));
        EXPECT_EQ(driver_->VIRK_InitSys(), S_FALSE);

        // A 216-byte settings record: program version 8074 (0x1F8A) as 8A 1F at bytes 128 and 129,
        // and 512 (0x0200) as 16-bit values at bytes 162 and 198.
        std::vector<std::uint8_t> settings(216, 0);
        settings[128] = 8074 & 0xFF;
        settings[129] = 8074 >> 8;
        settings[162] = 0x00; // 512 x 512
        settings[163] = 0x02;
        settings[198] = 0x00;
        settings[199] = 0x02;
        // Scripted results for the writes of Connect and GetCurrentSettings, whose replies are
        // queued on 0x84 in the same order; the first field is the transfer result, 0 here and
        // negative in the failure cases below.
        for (int i = 0; i < 2; ++i) {
            api_->bulkScript[0x02].push_back({0, {}, -1});
        }
        api_->bulkScript[0x84].push_back({0, reply(LinkCommand::Connect, 0), -1});
        api_->bulkScript[0x84].push_back({0, reply(LinkCommand::GetCurrentSettings, 0, {216}, settings), -1});
        // 99 shows whether Connect wrote a status at all.
        std::int32_t status = 99;
        driver_->VIRK_Connect(0, &status);
        ASSERT_EQ(status, 0);
        // Cleared so each test sees only its own traffic.
        api_->written.clear();
    }

    FakeUsbApi* api_ = nullptr;
    std::unique_ptr<CKyDrv> driver_;
};

} // namespace

TEST_F(DriverOverFakeUsb, FirmwareImageGoesOutAsFullBlocksAndOneLastBlock) {
    struct Case {
        std::int32_t size;
        std::vector<std::uint16_t> counts; // data bytes per block; the last one is the last block
    };
    // A block carries up to 500 data bytes and a last block always closes the image: 1000 gives
    // 500, 500 and an empty last block; 1001 gives 500, 500, 1; 0 gives a single empty last block.
    const Case cases[] = {
        {500, {500, 0}}, {1000, {500, 500, 0}}, {1001, {500, 500, 1}}, {0, {0}}, {499, {499}}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image(static_cast<std::size_t>(c.size));
        for (std::size_t i = 0; i < image.size(); ++i) {
            // A position-dependent pattern, so misplaced or reordered bytes fail the comparison.
            image[i] = static_cast<std::uint8_t>(i * 13 + 1);
        }
        api_->written.clear();
        api_->bulkScript[0x02].push_back({0, {}, -1}); // the command
        api_->bulkScript[0x02].push_back({0, {}, -1}); // the blocks, in one transfer
        api_->bulkScript[0x84].push_back({0, reply(LinkCommand::UpdateFirmware, 1002), -1});
        std::int32_t status = 0;
        driver_->VIRK_UpdateFirmware(0, 0, c.size, image.data(), &status);
        EXPECT_EQ(status, 1002) << c.size;
        ASSERT_EQ(api_->written.size(), 2u) << c.size;
        const auto& blocks = api_->written[1];
        // All blocks go out back to back as 512-byte packets in the second write.
        ASSERT_EQ(blocks.size(), 512 * c.counts.size()) << c.size;
        std::vector<std::uint8_t> received;
        for (std::size_t b = 0; b < c.counts.size(); ++b) {
            kestryl::link::PacketBytes packet{};
            std::copy_n(blocks.begin() + static_cast<std::ptrdiff_t>(512 * b), 512, packet.begin());
            const auto block = kestryl::link::FirmwareBlock::fromBytes(packet);
            ASSERT_TRUE(block.has_value());
            EXPECT_EQ(block->isLast(), b + 1 == c.counts.size()) << c.size << " block " << b;
            // Block indexes count from 0 in sending order.
            EXPECT_EQ(block->index(), b);
            EXPECT_EQ(block->data().size(), c.counts[b]) << c.size << " block " << b;
            EXPECT_TRUE(block->checksumMatches());
            received.insert(received.end(), block->data().begin(), block->data().end());
        }
        EXPECT_EQ(received, image) << c.size;
    }

    // A refusal is the result and no block is sent; a lost block write fails the update.
    api_->written.clear();
    // The command write succeeds but the reply refuses with 6, so only the command is written and
    // 6 is the result.
    api_->bulkScript[0x02].push_back({0, {}, -1});
    api_->bulkScript[0x84].push_back({0, reply(LinkCommand::UpdateFirmware, 6), -1});
    std::vector<std::uint8_t> image(700, 1);
    std::int32_t status = 0;
    driver_->VIRK_UpdateFirmware(0, 0, 700, image.data(), &status);
    EXPECT_EQ(status, 6);
    EXPECT_EQ(api_->written.size(), 1u);

    // The command write succeeds and the following writes fail, so the caller gets -101 rather
    // than the scripted 1003.
    api_->bulkScript[0x02].push_back({0, {}, -1});
    api_->bulkScript[0x02].push_back({-1, {}, -1});
    api_->bulkScript[0x02].push_back({-1, {}, -1});
    api_->bulkScript[0x84].push_back({0, reply(LinkCommand::UpdateFirmware, 1003), -1});
    driver_->VIRK_UpdateFirmware(0, 1, 700, image.data(), &status);
    EXPECT_EQ(status, -101);
}

TEST_F(DriverOverFakeUsb, MethodsWithoutCameraTrafficKeepTheirResults) {
    std::int32_t status = 77;
    std::int32_t a = 77;
    std::int32_t b = 77;
    // Each call here must leave status and the other outputs untouched and send nothing, which the
    // empty written list checks.
    EXPECT_EQ(driver_->VIRK_PlayVideo(0, 1, 0, &status), E_NOTIMPL);
    EXPECT_EQ(driver_->VIRK_SetRange(0, 1, 0, 5, &status), E_NOTIMPL);
    EXPECT_EQ(driver_->VIRK_Stop(0, 1, &status), E_NOTIMPL);
    EXPECT_EQ(driver_->VIRK_Seek(0, 1, 3, 0, &status), E_NOTIMPL);
    EXPECT_EQ(driver_->VIRK_Loop(0, 1, 0, &status), E_NOTIMPL);
    EXPECT_EQ(driver_->VIRK_GetCurrentFrame(0, &a, &b, &status), S_OK);
    char text[8] = "keep";
    EXPECT_EQ(driver_->VIRK_GetLastErrorString(text, sizeof text, &status), S_OK);
    EXPECT_EQ(status, 77);
    EXPECT_EQ(a, 77);
    EXPECT_EQ(std::string(text), "keep");
    EXPECT_TRUE(api_->written.empty());

    // Hardware test 12 is answered from the controller's identification text "7x42...".
    std::int32_t arg2 = 0, arg3 = 0, arg4 = 0, arg5 = 0;
    // Test 12 comes from the identification text "7x42 controller", giving 7 and 42 without any
    // bus traffic.
    driver_->VIRK_TestHardware(0, 12, &arg2, &arg3, &arg4, &arg5, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(arg2, 7);
    EXPECT_EQ(arg3, 42);
    EXPECT_TRUE(api_->written.empty());
}

namespace {

// Records each post under mutex_ and wakes waiters, so the test thread can wait for posts made on
// the driver's own threads.
class Sink final : public INotifySink {
public:
    void post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard lock(mutex_);
        events_.push_back({message, wParam, lParam});
        changed_.notify_all();
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate also covers events posted before the wait began; after 30 s without enough
        // events it returns false.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
    }
    std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>> events_;
};

} // namespace

TEST_F(DriverOverFakeUsb, UnpluggedCameraLosesItsSlotAndTheHostHearsOfItAndOfArrivals) {
    Sink sink;
    driver_->VIRK_SetNotify(&sink, 1125);
    std::int32_t status = 0;
    // Camera 0 (bus 1, address 1) is connected. Another device arrives, then camera 0 goes.
    api_->devices.push_back(cameraDevice(2));
    // Arrival of the device at address 2 is posted as {1125, 1, 0}.
    api_->plug(true, 2);
    ASSERT_TRUE(sink.waitForCount(1));
    std::int32_t ids[3] = {};
    driver_->VIRK_GetAvailableCameras(ids, 3, &status);
    // The list holds 0 and 1, and -1 fills the unused entry.
    EXPECT_EQ(std::vector<std::int32_t>(ids, ids + 3), (std::vector<std::int32_t>{0, 1, -1}));

    // The removed camera gets a Disconnect attempt; the unplugged device fails it.
    api_->bulkScript[0x02].push_back({-4, {}, -1});
    api_->devices.erase(api_->devices.begin());
    api_->plug(false, 1);
    ASSERT_TRUE(sink.waitForCount(2));
    // Arrival has wParam 1, removal wParam 0, and both have lParam 0.
    EXPECT_EQ(sink.events(), (std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>>{
                                 {1125, 1, 0}, {1125, 0, 0}}));
    driver_->VIRK_GetAvailableCameras(ids, 3, &status);
    EXPECT_EQ(std::vector<std::int32_t>(ids, ids + 3), (std::vector<std::int32_t>{0, -1, -1}));

    // The slot was closed: the next call for id 0 opens whatever camera is first now (address 2),
    // which has not been connected yet.
    api_->calls.clear();
    driver_->VIRK_GetGain(0, 0, &status);
    EXPECT_EQ(status, 0) << "A pattern: not sent";
    // Exactly one open and no bulk transfer: the camera now first in line is opened but gets no
    // command, because it was never connected.
    EXPECT_EQ(api_->callsStartingWith("open"), (std::vector<std::string>{"open 0"}));
    EXPECT_TRUE(api_->callsStartingWith("bulk").empty());
}
