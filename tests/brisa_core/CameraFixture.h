/*
 * A gtest fixture that runs the camera program as a BrisaProcess and talks to it through a
 * LinkTestClient on its socket. startCamera must run first, because every other helper
 * dereferences camera_ and client_. The helpers send short and long commands and expect a reply.
 * They also poll a segment's state, fetch a frame of a segment by DMA, and read the frame number
 * and little-endian words out of frame bytes. restartCamera drops the client before restarting the
 * process and reconnecting.
 */
#pragma once
// A real brisa process and a host connection to it, with the few commands the camera program's
// end-to-end tests use (video memory manager, settings store, simulated board).

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "brisa/board/sim/sensor/SimScene.h"
#include "common/link/ByteOrder.h"
#include "common/link/CameraSettingsRecord.h"
#include "common/link/CommandPacket.h"
#include "common/link/LinkCommand.h"
#include "common/link/SegmentControlRecord.h"
#include "tests/support/BrisaProcess.h"
#include "tests/support/LinkTestClient.h"

namespace brisa_camera_test {

using kestryl::link::CommandPacket;
using kestryl::link::LinkCommand;
using kestryl::link::ShortParams;
using kestryl::test::BrisaProcess;
using kestryl::test::LinkTestClient;

class CameraFixture : public testing::Test {
protected:
    void startCamera(BrisaProcess::Options options = {}) {
        // An empty serial is replaced by a fixed default one, so every started camera has a
        // serial.
        options.serial = options.serial.empty() ? "123456789ABC" : options.serial;
        camera_ = std::make_unique<BrisaProcess>(options);
        // A failed ASSERT here returns only from this helper, and gtest records the failure for
        // the test.
        ASSERT_TRUE(camera_->start());
        connect();
    }
    void connect() {
        client_ = std::make_unique<LinkTestClient>();
        ASSERT_EQ(client_->open(camera_->socketPath()), kestryl::simlink::SimStatus::Ok);
        // The session counts as open only when Connect replies with status 0.
        ASSERT_EQ(cmd(LinkCommand::Connect).status(), 0);
    }
    void restartCamera() {
        // The old connection is closed before the process restarts, and a fresh client then
        // connects.
        client_.reset();
        ASSERT_TRUE(camera_->restart());
        connect();
    }

    LinkTestClient::Reply cmd(LinkCommand c, ShortParams p = {}) {
        auto reply = client_->command(c, p);
        // EXPECT rather than ASSERT, so the reply is still returned to the caller after a failure.
        EXPECT_TRUE(reply.ok()) << "no reply to command " << int(c);
        return reply;
    }
    LinkTestClient::Reply longCmd(LinkCommand c, int32_t p1, std::span<const uint8_t> block) {
        auto reply = client_->exchange(CommandPacket::makeLong(c, p1, block).bytes());
        EXPECT_TRUE(reply.ok());
        return reply;
    }
    LinkTestClient::Reply longCmdNoBlock(LinkCommand c, int32_t p1, int32_t p2 = 0) {
        auto reply = client_->exchange(CommandPacket::makeLongWithoutBlock(c, p1, p2).bytes());
        EXPECT_TRUE(reply.ok());
        return reply;
    }
    int32_t setAoi(int seg, int top, int left, int bottom, int right) {
        return cmd(LinkCommand::SetAoi, {top, left, bottom, right, seg}).status();
    }
    // Hardware test 2: a 16-bit register of FPGA 1 (CPU), 2 (memory) or 3 (image).
    int32_t readRegister(int fpga, uint32_t offset) {
        // The selector packs the offset above bit 4 and the FPGA number into bits 1-3. FPGA 2 at
        // offset 0x608 gives 0x608 << 4 | 2 << 1 = 0x6084, and the value comes back in result 2.
        return cmd(LinkCommand::TestHardware, {2, int32_t(offset << 4 | uint32_t(fpga) << 1)}).result(2);
    }
    bool waitForState(int seg, int state, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // GetStatus is repeated until the segment reports `state` or the timeout passes. The
        // timeout defaults to 20 seconds.
        return BrisaProcess::waitUntil([&] { return cmd(LinkCommand::GetStatus, {seg}).status() == state; },
                                       timeout);
    }
    // One frame of a segment by DMA: its bytes (header + pixels).
    std::vector<uint8_t> frame(int seg, int32_t number) {
        const auto reply = cmd(LinkCommand::GetImage, {seg, number, 0, 0});
        // Status 1006 announces a data stream whose length is in result 2. Any other status
        // returns an empty frame without reading.
        EXPECT_EQ(reply.status(), 1006) << "frame " << number;
        if (reply.status() != 1006)
            return {};
        return client_->readData(size_t(reply.result(2)));
    }
    // Arms `seg`, triggers it and waits for RECD; the frame number of its trigger frame.
    uint32_t record(int seg) {
        EXPECT_EQ(cmd(LinkCommand::EnterArmState, {seg}).status(), 0);
        // Trigger is sent without waiting for a reply, and recording is then confirmed by polling
        // for state 4.
        EXPECT_EQ(client_->send(LinkCommand::Trigger), kestryl::simlink::SimStatus::Ok);
        EXPECT_TRUE(waitForState(seg, 4));
        return frameNumber(frame(seg, 0));
    }
    static uint32_t frameNumber(const std::vector<uint8_t>& f) {
        uint32_t number = 0;
        // A frame needs more than 384 header bytes plus 64, because the frame code is decoded from
        // offset 384. A shorter frame yields number 0.
        EXPECT_GT(f.size(), 384u + 64u);
        if (f.size() > 448) {
            EXPECT_TRUE(brisa::sim::decodeFrameCode(f.data() + 384, f.size() - 384, number));
        }
        return number;
    }
    static uint32_t headerWord(const std::vector<uint8_t>& f, size_t offset) {
        // Reads the little-endian 32-bit word at byte offset `offset` of the frame.
        return uint32_t(kestryl::link::readLeI32(std::span<const uint8_t>(f), offset));
    }

    std::unique_ptr<BrisaProcess> camera_;
    std::unique_ptr<LinkTestClient> client_;
};

} // namespace brisa_camera_test
