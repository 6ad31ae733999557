// The libusb transport's logic against scripted libusb results: which devices count as cameras,
// how a camera is opened, the pipe time-outs, and the retry policies of command writes and reply
// reads (through the camera link, as the driver uses them).
#include "FakeUsbApi.h"

#include "common/link/CommandPacket.h"
#include "common/link/ReplyPacket.h"
#include "vidhost/CameraLink.h"
#include "vidhost/UsbTransport.h"

#include <gtest/gtest.h>

using namespace vidhost;
using namespace vidhost::test;
using kestryl::link::CommandPacket;
using kestryl::link::LinkCommand;
using kestryl::link::PacketBytes;

namespace {

// Words are little-endian: word 0 is the marker, word 1 the command and word 2 the status, and
// every other byte is zero. Status 7 puts 07 00 00 00 at offsets 8 to 11.
std::vector<std::uint8_t> replyTo(LinkCommand command, std::int32_t status, std::int32_t marker = 1) {
    PacketBytes bytes{};
    auto put = [&](std::size_t word, std::int32_t value) {
        for (int b = 0; b < 4; ++b) {
            bytes[word * 4 + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * b));
        }
    };
    put(0, marker);
    put(1, static_cast<std::int32_t>(command));
    put(2, status);
    return {bytes.begin(), bytes.end()};
}

// api keeps a raw pointer to the fake after ownership moves into the transport; it stays valid
// only while transport lives.
struct Fixture {
    FakeUsbApi* api = nullptr;
    std::unique_ptr<UsbTransport> transport;

    explicit Fixture(std::vector<FakeDevice> devices) {
        auto fake = std::make_unique<FakeUsbApi>();
        fake->devices = std::move(devices);
        api = fake.get();
        transport = std::make_unique<UsbTransport>(std::move(fake));
    }
};

} // namespace

// Five of the seven devices share the camera identity, and all of them count; otherProduct and
// otherVendor do not. In list order the countable ones are addresses 5, 8, 9, 10 and 11, so index
// 0 is the only usable layout.
TEST(UsbTransport, CountsOnlyDevicesWithTheCameraIdentityAndValidatesEndpoints) {
    FakeDevice camera = cameraDevice(5);
    FakeDevice otherProduct = cameraDevice(6);
    otherProduct.info.productId = 0x1016;
    FakeDevice otherVendor = cameraDevice(7);
    otherVendor.info.vendorId = 0x0559;
    FakeDevice wrongOrder = cameraDevice(8);
    std::swap(wrongOrder.info.endpoints[1], wrongOrder.info.endpoints[2]);
    FakeDevice interruptPipe = cameraDevice(9);
    interruptPipe.info.endpoints[2].attributes = 3;
    FakeDevice extraPipe = cameraDevice(10);
    extraPipe.info.endpoints.push_back({0x88, 2, 512});
    FakeDevice noInterface = cameraDevice(11);
    noInterface.info.endpoints.clear();

    Fixture f({otherProduct, camera, otherVendor, wrongOrder, interruptPipe, extraPipe, noInterface});
    // Identity alone makes a device count; the endpoint layout decides whether it can be used.
    EXPECT_EQ(f.transport->countDevices(), 5);
    // Index 0 skips otherProduct, which comes first in the list; the key joins bus 1 and address
    // 5.
    auto opened = f.transport->openCamera(0);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->deviceKey(), "usb:1-5");
    EXPECT_EQ(opened->identificationText(), "3 12 Kestryl USB");
    // Indices 1 to 4 are refused on their endpoint layout before any open, which the single open
    // call below confirms.
    for (int index = 1; index <= 4; ++index) {
        EXPECT_EQ(f.transport->openCamera(index), nullptr) << "camera index " << index;
    }
    // Devices that are not cameras are never opened.
    EXPECT_EQ(f.api->callsStartingWith("open").size(), 1u);
}

// Index 2 with two cameras and index -1 are both rejected before any open or control request.
TEST(UsbTransport, OpenBeyondTheCountFailsWithoutTouchingTheDevices) {
    Fixture f({cameraDevice(1), cameraDevice(2)});
    EXPECT_EQ(f.transport->openCamera(2), nullptr);
    EXPECT_EQ(f.transport->openCamera(-1), nullptr);
    EXPECT_TRUE(f.api->callsStartingWith("open").empty());
    EXPECT_TRUE(f.api->callsStartingWith("control").empty());
}

// Open fails with -3 once and then succeeds, so exactly two open calls are made.
TEST(UsbTransport, OpenSendsTheTwoVendorRequestsAndRetriesAFailedOpenOnce) {
    FakeDevice settling = cameraDevice(3);
    settling.openResults = {-3 /* access */, 0};
    Fixture f({settling});
    auto camera = f.transport->openCamera(0);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(f.api->callsStartingWith("open").size(), 2u);
    // 0xF0: vendor, device to host, 22 bytes; then 0xF8: host to device, wIndex 1, no data.
    EXPECT_EQ(f.api->callsStartingWith("control"),
              (std::vector<std::string>{"control C0 F0 0 0 22", "control 40 F8 0 1 0"}));

    // Two failures end the attempt; no third open is made.
    FakeDevice refusing = cameraDevice(4);
    refusing.openResults = {-3, -3};
    Fixture g({refusing});
    EXPECT_EQ(g.transport->openCamera(0), nullptr);
    EXPECT_EQ(g.api->callsStartingWith("open").size(), 2u);

    // A controller that does not answer its identification request is not used.
    FakeDevice mute = cameraDevice(5);
    // The handle is already open when identification fails, so it is closed exactly once.
    mute.identificationRc = -9;
    Fixture h({mute});
    EXPECT_EQ(h.transport->openCamera(0), nullptr);
    EXPECT_EQ(h.api->callsStartingWith("close").size(), 1u);
}

// A non-zero length with a null buffer is refused before any call; length 0 with a null buffer is
// allowed and makes one control call.
TEST(UsbTransport, VendorRequestWithLengthButNoBufferFailsWithoutATransfer) {
    FakeUsbApi api;
    EXPECT_FALSE(usbVendorRequest(api, 1, true, 0xF0, 0, 0, nullptr, 22));
    EXPECT_TRUE(api.calls.empty());
    EXPECT_TRUE(usbVendorRequest(api, 1, false, 0xF8, 0, 1, nullptr, 0));
    EXPECT_EQ(api.calls.size(), 1u);
}

// One transfer per pipe fixes the order of bulkTimeouts: command 0x02, reply 0x84, data 0x86, in
// milliseconds.
TEST(UsbTransport, PipeTimeOutsAre90SecondsForCommandsAndReplies100ForData) {
    Fixture f({cameraDevice(1)});
    auto camera = f.transport->openCamera(0);
    ASSERT_NE(camera, nullptr);
    std::uint8_t buffer[1024] = {};
    std::size_t got = 0;
    f.api->bulkScript[0x02].push_back({0, {}, -1});
    f.api->bulkScript[0x84].push_back({0, std::vector<std::uint8_t>(512, 1), -1});
    f.api->bulkScript[0x86].push_back({0, std::vector<std::uint8_t>(1024, 2), -1});
    EXPECT_TRUE(camera->write(LinkPipe::Command, buffer, 512));
    EXPECT_TRUE(camera->read(LinkPipe::Reply, buffer, 512, got));
    EXPECT_TRUE(camera->read(LinkPipe::Data, buffer, 1024, got));
    EXPECT_EQ(got, 1024u);
    EXPECT_EQ(f.api->bulkTimeouts, (std::vector<std::pair<std::uint8_t, unsigned>>{
                                       {0x02, 90'000}, {0x84, 90'000}, {0x86, 100'000}}));
    // A short write is a failed write.
    f.api->bulkScript[0x02].push_back({0, {}, 100});
    EXPECT_FALSE(camera->write(LinkPipe::Command, buffer, 512));
    // An unplugged device is reported as gone.
    EXPECT_FALSE(camera->isGone());
    // rc -4 on the reply read is what turns isGone true; the earlier short write did not.
    f.api->bulkScript[0x84].push_back({-4, {}, -1});
    EXPECT_FALSE(camera->read(LinkPipe::Reply, buffer, 512, got));
    EXPECT_TRUE(camera->isGone());
}

// The camera link over the USB transport: one connected camera whose transfers are scripted.
class UsbLinkTest : public ::testing::Test {
protected:
    // validate(0) opens camera 0 through the fake, and setConnected lets exchange send to it;
    // clearing calls leaves each test only its own traffic.
    void SetUp() override {
        auto fake = std::make_unique<FakeUsbApi>();
        fake->devices = {cameraDevice(1)};
        api_ = fake.get();
        std::vector<std::unique_ptr<ITransport>> transports;
        transports.push_back(std::make_unique<UsbTransport>(std::move(fake)));
        link_ = std::make_unique<CameraLink>(std::move(transports), notifier_);
        link_->resetSlots();
        ASSERT_TRUE(link_->validate(0));
        link_->setConnected(0, true);
        api_->calls.clear();
    }

    Exchange send(LinkCommand command) { return link_->exchange(0, CommandPacket::makeShort(command)); }

    Notifier notifier_;
    FakeUsbApi* api_ = nullptr;
    std::unique_ptr<CameraLink> link_;
};

// A failed 512-byte write on 0x02 is followed by clear-halt 02 and one retry. After a second
// failure the pipe is cleared again and no reply read is made, so the outcome is NotSent.
TEST_F(UsbLinkTest, FailedCommandWriteIsRetriedOnceAfterAbortAndReset) {
    struct Case {
        const char* name;
        std::vector<ScriptedTransfer> writes;
        ExchangeOutcome outcome;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"first write succeeds", {{0, {}, -1}}, ExchangeOutcome::Replied, {"bulk 02 512", "bulk 84 512"}},
        {"second write succeeds",
         {{-7, {}, -1}, {0, {}, -1}},
         ExchangeOutcome::Replied,
         {"bulk 02 512", "clear-halt 02", "bulk 02 512", "bulk 84 512"}},
        {"both writes fail: pipe reset, nothing read",
         {{-9, {}, -1}, {-7, {}, -1}},
         ExchangeOutcome::NotSent,
         {"bulk 02 512", "clear-halt 02", "bulk 02 512", "clear-halt 02"}},
    };
    for (const Case& c : cases) {
        api_->calls.clear();
        // The script is cleared per case so unconsumed steps from one case cannot feed the next.
        api_->bulkScript.clear();
        for (const auto& w : c.writes) {
            api_->bulkScript[0x02].push_back(w);
        }
        // The reply is queued in every case, and in the last case it stays unread, as its call
        // list shows.
        api_->bulkScript[0x84].push_back({0, replyTo(LinkCommand::GetGain, 7), -1});
        const Exchange exchange = send(LinkCommand::GetGain);
        EXPECT_EQ(exchange.outcome, c.outcome) << c.name;
        EXPECT_EQ(api_->calls, c.calls) << c.name;
    }
}

// A reply gets up to two read attempts. A 100-byte packet counts as a failed transfer even with rc
// 0, while a reply naming another command or marker fails at once with no second read.
TEST_F(UsbLinkTest, ReplyReadGetsTwoAttemptsAndMustNameTheCommand) {
    struct Case {
        const char* name;
        std::vector<ScriptedTransfer> reads;
        ExchangeOutcome outcome;
        std::size_t replyReads;
    };
    const Case cases[] = {
        {"valid reply", {{0, replyTo(LinkCommand::GetGain, 7), -1}}, ExchangeOutcome::Replied, 1},
        {"time-out then reply",
         {{-7, {}, -1}, {0, replyTo(LinkCommand::GetGain, 7), -1}},
         ExchangeOutcome::Replied,
         2},
        {"two time-outs", {{-7, {}, -1}, {-7, {}, -1}}, ExchangeOutcome::ReplyTransferFailed, 2},
        {"short packet counts as failed",
         {{0, std::vector<std::uint8_t>(100, 0), -1}, {-7, {}, -1}},
         ExchangeOutcome::ReplyTransferFailed,
         2},
        {"reply to another command",
         {{0, replyTo(LinkCommand::GetFps, 7), -1}},
         ExchangeOutcome::ReplyMismatch,
         1},
        {"wrong marker", {{0, replyTo(LinkCommand::GetGain, 7, 6), -1}}, ExchangeOutcome::ReplyMismatch, 1},
    };
    for (const Case& c : cases) {
        api_->calls.clear();
        api_->bulkScript.clear();
        api_->bulkScript[0x02].push_back({0, {}, -1});
        for (const auto& r : c.reads) {
            api_->bulkScript[0x84].push_back(r);
        }
        const Exchange exchange = send(LinkCommand::GetGain);
        EXPECT_EQ(exchange.outcome, c.outcome) << c.name;
        EXPECT_EQ(api_->callsStartingWith("bulk 84").size(), c.replyReads) << c.name;
        // A failed attempt is followed by a reset of the reply pipe before the next one.
        EXPECT_EQ(api_->callsStartingWith("clear-halt 84").size(), c.replyReads - 1) << c.name;
        if (c.outcome == ExchangeOutcome::Replied) {
            EXPECT_EQ(exchange.reply.status(), 7) << c.name;
        }
    }
}

TEST_F(UsbLinkTest, TriggerReadsNoReplyAndUnconnectedCamerasGetNothing) {
    api_->bulkScript[0x02].push_back({0, {}, -1});
    // Trigger counts as Replied after the write alone, with no read on 0x84.
    EXPECT_EQ(send(LinkCommand::Trigger).outcome, ExchangeOutcome::Replied);
    EXPECT_TRUE(api_->callsStartingWith("bulk 84").empty());

    // Once disconnected, GetGain is refused without any USB call.
    link_->setConnected(0, false);
    api_->calls.clear();
    EXPECT_EQ(send(LinkCommand::GetGain).outcome, ExchangeOutcome::NotSent);
    EXPECT_TRUE(api_->calls.empty());
    // Connect is the one command a camera gets before it is connected.
    api_->bulkScript[0x02].push_back({0, {}, -1});
    api_->bulkScript[0x84].push_back({0, replyTo(LinkCommand::Connect, 0), -1});
    EXPECT_EQ(send(LinkCommand::Connect).outcome, ExchangeOutcome::Replied);
}

TEST_F(UsbLinkTest, DataStreamsAreReadWholeDrainedWhenRefusedAndShortOnesFail) {
    std::vector<std::uint8_t> buffer(2000, 0xEE);
    // n = 513: two packets on the wire, the first 513 bytes kept.
    std::vector<std::uint8_t> wire(1024);
    for (std::size_t i = 0; i < wire.size(); ++i) {
        wire[i] = static_cast<std::uint8_t>(i);
    }
    api_->bulkScript[0x86].push_back({0, wire, -1});
    // The 513 requested bytes are read as whole 512-byte packets, one 1024-byte transfer, and only
    // 513 are copied, so byte 513 keeps 0xEE.
    ASSERT_TRUE(link_->readStream(0, 513, buffer.data(), buffer.size(), false));
    EXPECT_EQ(api_->callsStartingWith("bulk 86"), (std::vector<std::string>{"bulk 86 1024"}));
    EXPECT_TRUE(std::equal(wire.begin(), wire.begin() + 513, buffer.begin()));
    EXPECT_EQ(buffer[513], 0xEE);

    // A buffer too small for an image: the stream is still taken off the pipe, and refused.
    api_->calls.clear();
    api_->bulkScript[0x86].push_back({0, wire, -1});
    // 1000 bytes do not fit the 600-byte buffer given, yet the full 1024-byte step is still
    // consumed before the read is refused.
    EXPECT_FALSE(link_->readStream(0, 1000, buffer.data(), 600, false));
    EXPECT_EQ(api_->callsStartingWith("bulk 86"), (std::vector<std::string>{"bulk 86 1024"}));
    EXPECT_TRUE(api_->bulkScript[0x86].empty());

    // A stream that ends before its announced size is a failure, never short data.
    api_->bulkScript[0x86].push_back({0, std::vector<std::uint8_t>(512, 1), -1});
    api_->bulkScript[0x86].push_back({0, {}, -1});
    EXPECT_FALSE(link_->readStream(0, 1000, buffer.data(), buffer.size(), false));
}
