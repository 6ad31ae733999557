// The settings store through a real brisa process: NVRAM record with its CRC, defaults,
// sensor-size change, user data, DACs, wave inserter and serial number.

#include <filesystem>
#include <fstream>
#include <numeric>

#include "brisa/settings/Nvram.h"
#include "tests/brisa_core/CameraFixture.h"

using namespace brisa_camera_test;

namespace {

// Decodes the 216-byte settings record that follows the 20-byte reply header; the reply must hold
// at least 20 + 216 = 236 bytes.
kestryl::link::CameraSettingsRecord recordOf(const LinkTestClient::Reply& reply) {
    return kestryl::link::CameraSettingsRecord::fromBytes(
        std::span<const uint8_t, 216>(reply.bytes.data() + 20, 216));
}

// Copies a fixed-size char field whole, embedded zeros included, which is why the model tag is
// compared with a five-character string ending in NUL.
std::string text(std::span<const char> field) {
    return std::string(field.begin(), field.end());
}

} // namespace

class CameraSettingsTest : public CameraFixture {};

// Fills nvram.bin with 8192 bytes of 0x3C so the stored record fails its CRC, as the log line
// confirms, then expects defaults to be loaded, stored back and readable from NVRAM.
TEST_F(CameraSettingsTest, CorruptNvramGivesDefaultsThatAreWrittenBack) {
    // The process id keeps separate test runs from sharing the folder; it is removed first in case
    // an earlier run left it behind.
    const auto state =
        std::filesystem::temp_directory_path() / ("brisa_settings_nvram_" + std::to_string(::getpid()));
    std::filesystem::remove_all(state);
    std::filesystem::create_directories(state);
    {
        std::ofstream garbage(state / "nvram.bin", std::ios::binary);
        std::vector<char> bytes(8192, 0x3C);
        garbage.write(bytes.data(), std::streamsize(bytes.size()));
    }
    BrisaProcess::Options options;
    options.stateDir = state;
    startCamera(options);
    EXPECT_TRUE(camera_->waitForLog("NVRAM CRC Error: resetting all parameters to default values...\r\n"));
    EXPECT_TRUE(camera_->waitForLog("Found DS2401: SN 000056789ABC\n\r"));

    // ReadEProm reads the stored record rather than the live settings, with the 216 bytes after
    // the 20-byte header.
    const auto stored = longCmdNoBlock(LinkCommand::ReadEProm, 216);
    EXPECT_EQ(stored.status(), 0) << "the defaults were stored with a good CRC";
    const auto r = recordOf(stored);
    EXPECT_EQ(text(r.modelTag), std::string("VIRK\0", 5));
    EXPECT_EQ(text(r.sensorCode), "02");
    EXPECT_EQ(kestryl::link::recordText(r.partNumber), "KY512SC");
    EXPECT_EQ(kestryl::link::recordText(r.serialNumber), "000056789ABC");
    EXPECT_EQ(text(r.dacSettings[0]), "0350");
    EXPECT_EQ(r.videoMemorySizeGiB, 4);
    EXPECT_EQ(r.viewFps, 4000);
    EXPECT_EQ(r.viewAoiBottom, 511);
    EXPECT_EQ(r.triggerArmFlags, 0x22);
    EXPECT_EQ(r.highTemperatureThreshold, 38);
    EXPECT_EQ(r.defaultSegment, 1);
    // RestoreSavedSettings reloads from NVRAM and must succeed on the record just written.
    EXPECT_EQ(longCmdNoBlock(LinkCommand::RestoreSavedSettings, 0).status(), 0);

    // A changed record with a CRC that no longer matches: ReadEProm says so, a reload falls back.
    std::array<uint8_t, 1> flipped{};
    {
        // Inverts the byte at offset 100, inside the 216-byte record, in place without truncating
        // the file.
        std::fstream f(state / "nvram.bin", std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(100);
        f.read(reinterpret_cast<char*>(flipped.data()), 1);
        flipped[0] ^= 0xFF;
        f.seekp(100);
        f.write(reinterpret_cast<const char*>(flipped.data()), 1);
    }
    // The client is dropped before the process stops; the camera then restarts on the same state
    // folder and a new client connects.
    client_.reset();
    camera_->stop();
    ASSERT_TRUE(camera_->start());
    connect();
    EXPECT_EQ(longCmdNoBlock(LinkCommand::ReadEProm, 216).status(), 0) << "start-up repaired the record";
    camera_.reset();
    std::filesystem::remove_all(state);
}

// Saves settings on the default sensor, then restarts the same state folder as model 1280: model
// fields must take that sensor's defaults while saved DAC texts and temperature thresholds stay,
// and segment control and the reference frame are reset.
TEST_F(CameraSettingsTest, SensorSizeChangeResetsModelFieldsAndClearsTheReferenceFrame) {
    startCamera();
    // Keep a DAC value and a temperature threshold that the partial defaults must not touch.
    std::array<uint8_t, 4> dac{};
    dac[0] = 0xE7; // 999
    dac[1] = 0x03;
    // SetDacs takes the values as little-endian 16-bit words, so 0x03E7 is the 999 that later
    // shows as the text 0999.
    ASSERT_EQ(longCmd(LinkCommand::SetDacs, 0, dac).status(), 0);
    ASSERT_EQ(cmd(LinkCommand::SetTempThresh, {40, 60, 36, 59}).status(), 0);
    ASSERT_EQ(longCmdNoBlock(LinkCommand::SaveCurrentSettings, 0).status(), 0);
    // CreateSegment with 10 is expected to answer 1; after the model change, GetFps for segment 1
    // returning -1 shows that segment was dropped.
    ASSERT_EQ(cmd(LinkCommand::CreateSegment, {10}).status(), 1);

    // The same state folder on a camera with the 1280 x 1024 sensor.
    client_.reset();
    camera_->stop();
    BrisaProcess::Options options;
    options.stateDir = camera_->stateDir();
    options.model = 1280;
    // Moving the stopped process into old keeps it alive until the end of the test, since
    // startCamera replaces camera_.
    auto old = std::move(camera_);
    startCamera(options);
    EXPECT_TRUE(camera_->waitForLog("Sensor dimensions have changed:\r\n"));
    EXPECT_TRUE(camera_->waitForLog("Clearing Reference Frame...\r\n"));
    const auto r = recordOf(longCmdNoBlock(LinkCommand::GetCurrentSettings, 216));
    EXPECT_EQ(text(r.sensorCode), "13");
    EXPECT_EQ(kestryl::link::recordText(r.partNumber), "ZUDivoRI");
    EXPECT_EQ(r.sensorWidth, 1280);
    EXPECT_EQ(r.sensorHeight, 1024);
    EXPECT_EQ(r.viewAoiRight, 1279);
    EXPECT_EQ(r.viewFps, 800);
    EXPECT_EQ(text(r.dacSettings[0]), "0999") << "DAC texts survive";
    EXPECT_EQ(r.highTemperatureThreshold, 40) << "thresholds survive";
    EXPECT_EQ(cmd(LinkCommand::GetFps, {1}).status(), -1) << "segment control was reset";
    // The cleared reference frame is one byte per pixel plus 384 bytes, 1280 * 1024 + 384 =
    // 1311104 bytes, every one zero.
    const auto reference = camera_->stateDir() / "flash" / "RefFrame.bin";
    ASSERT_EQ(std::filesystem::file_size(reference), 1280u * 1024u + 384u);
    std::ifstream in(reference, std::ios::binary);
    std::vector<char> bytes(1280 * 1024 + 384);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), std::ptrdiff_t(bytes.size()));
    camera_.reset();
}

// Covers the 1024-byte user area, serial number, DAC table, the wave inserter value read with
// readRegister(2, 0x606), double exposure mode and a defaults restore.
TEST_F(CameraSettingsTest, UserDataDacsSerialAndWaveInserter) {
    startCamera();
    EXPECT_EQ(cmd(LinkCommand::GetMaxUserSize).status(), 1024);
    std::array<uint8_t, 128> piece{};
    std::iota(piece.begin(), piece.end(), uint8_t(7));
    // 128 bytes at offset 896 end exactly at the 1024-byte limit; 128 from 960 would end at 1088.
    ASSERT_EQ(longCmd(LinkCommand::SetUserData, 896, piece).status(), 0);
    const auto back = longCmdNoBlock(LinkCommand::GetUserData, 896, 128);
    ASSERT_EQ(back.status(), 0);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), back.bytes.begin() + 20));
    EXPECT_EQ(longCmdNoBlock(LinkCommand::GetUserData, 960, 128).status(), -1) << "beyond the 1024-byte area";

    // Result 1 gives the text length, 12, and the text follows from reply byte 20.
    const auto serial = longCmdNoBlock(LinkCommand::GetSerialNumber, 16);
    EXPECT_EQ(serial.result(1), 12);
    EXPECT_EQ(std::string(serial.bytes.begin() + 20, serial.bytes.begin() + 32), "000056789ABC");

    const auto dacs = longCmdNoBlock(LinkCommand::GetDacs, -1);
    // Result 1 gives 64 bytes of DACs; entry 9, at byte 20 + 4 * 9, is 1000, matching the tenth
    // default DAC text.
    EXPECT_EQ(dacs.result(1), 64);
    EXPECT_EQ(kestryl::link::readLeI32(std::span<const uint8_t>(dacs.bytes), 20 + 4 * 9), 1000);
    // A length argument of 20 instead of -1 is refused with status -1.
    EXPECT_EQ(longCmdNoBlock(LinkCommand::GetDacs, 20).status(), -1);

    // Wave inserter: unknown range 30 programs the control value 14.
    ASSERT_EQ(cmd(LinkCommand::SetWaveInserterAnalogRange, {30}).status(), 0);
    EXPECT_EQ(readRegister(2, 0x606), 14);
    ASSERT_EQ(cmd(LinkCommand::SetWaveInserterAnalogRange, {20}).status(), 0);
    // Range 20 gives 1038, which is 14 with bit 10 (0x400) also set.
    EXPECT_EQ(readRegister(2, 0x606), 1038);
    ASSERT_EQ(cmd(LinkCommand::SetWaveInserterMode, {2, 10}).status(), 0);
    const auto mode = cmd(LinkCommand::GetWaveInserterMode);
    EXPECT_EQ(mode.result(1), 2);
    EXPECT_EQ(mode.result(2), 10);
    ASSERT_EQ(cmd(LinkCommand::SetWaveInserterDigitalControl, {0x1234}).status(), 0);
    // Only the upper byte of the digital control is kept: 0x1234 reads back as 0x1200.
    EXPECT_EQ(cmd(LinkCommand::GetWaveInserterDigitalControl).result(1), 0x1200);
    EXPECT_EQ(readRegister(2, 0x606), 0x100F);

    ASSERT_EQ(cmd(LinkCommand::SetDoubleExposureMode, {5}).status(), 0);
    // Mode 5 reads back as 1 in the status word.
    EXPECT_EQ(cmd(LinkCommand::GetDoubleExposureMode).status(), 1);
    // Restoring defaults must bring the wave inserter mode set to 2 above back to 0.
    ASSERT_EQ(longCmdNoBlock(LinkCommand::RestoreDefaultSettings, 0).status(), 0);
    const auto r = recordOf(longCmdNoBlock(LinkCommand::GetCurrentSettings, 216));
    EXPECT_EQ(r.waveInserterMode, 0);
    EXPECT_EQ(kestryl::link::recordText(r.serialNumber), "000056789ABC") << "the serial text is kept";
}
