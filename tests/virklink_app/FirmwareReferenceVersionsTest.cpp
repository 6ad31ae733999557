// Firmware reference versions from "virk.ini": the old profile-file rules, defaults for what is
// missing or not a number, and the settings folder as the second place to look.

#include "virklink/settings/FirmwareReferenceVersions.h"

#include "tests/support/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace {

using Versions = std::array<int32_t, 5>; // PXAV, IMG_02V, IMG_13V, MEMV, CPUV
// Every value falls back to these when absent or unreadable, in the order Of uses.
const Versions kDefaults = {8054, 24890, 24890, 29253, 16528};

// Packs the five fields into one array, so a single EXPECT_EQ compares them all and prints all
// five on failure.
Versions Of(const TFirmwareReferenceVersions& v) {
    return {v.PXAV, v.IMG_02V, v.IMG_13V, v.MEMV, v.CPUV};
}

class VirkIni : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
    }
    // Creates any missing parent folders, so nested names such as "user/orv/virk.ini" work; an
    // existing file is overwritten.
    QString Write(const QString& name, const QByteArray& text) const {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QTemporaryDir dir_;
};

// In the hexadecimal case, 0x613B reads as 6*4096 + 256 + 3*16 + 11 = 24891. The negative, empty
// and "12x" values keep their defaults. The commented-out CPUV line is not read.
TEST_F(VirkIni, ReadsTheFirmwareSectionWithDefaultsForTheRest) {
    const struct {
        const char* what;
        QByteArray text;
        Versions expected;
    } cases[] = {
        {"all five",
         "[FIRMWARE]\nPXAV=8061\nIMG_02V=24891\nIMG_13V=24892\nMEMV=29254\nCPUV=16529\n",
         {8061, 24891, 24892, 29254, 16529}},
        {"names in any case, spaces, CRLF, byte order mark, comments, quotes",
         "\xEF\xBB\xBF; reference versions\r\n[ firmware ]\r\n  pxav = 8062 \r\n# "
         "CPUV=1\r\nImg_13v=\"24899\"\r\n",
         {8062, 24890, 24899, 29253, 16528}},
        {"not numbers keep the default", "[FIRMWARE]\nPXAV=abc\nMEMV=-5\nCPUV=\nIMG_02V=12x\n", kDefaults},
        {"hexadecimal", "[FIRMWARE]\nIMG_02V=0x613B\n", {8054, 24891, 24890, 29253, 16528}},
        {"the first of two entries wins",
         "[FIRMWARE]\nPXAV=8060\nPXAV=9000\n",
         {8060, 24890, 24890, 29253, 16528}},
        {"other sections are not read",
         "[PROGRAM]\nPXAV=1\n[FIRMWARE]\nMEMV=29300\n[FILES]\nCPUV=2\nPXA=virk.exe\n",
         {8054, 24890, 24890, 29300, 16528}},
        {"no section", "PXAV=8061\n", kDefaults},
        {"empty file", "", kDefaults},
    };
    // Each case rewrites the same virk.ini, so no earlier case can leak into a later one.
    for (const auto& c : cases) {
        const QString path = Write("virk.ini", c.text);
        const TFirmwareReferenceVersions v = TFirmwareReferenceVersions::FromFile(path);
        EXPECT_EQ(Of(v), c.expected) << c.what;
        EXPECT_EQ(v.sourceFile, path) << c.what;
    }

    // A missing file gives all defaults and an empty sourceFile.
    const TFirmwareReferenceVersions missing =
        TFirmwareReferenceVersions::FromFile(dir_.filePath("none.ini"));
    EXPECT_EQ(Of(missing), kDefaults);
    EXPECT_TRUE(missing.sourceFile.isEmpty());
    // The section name is matched regardless of case, and the surrounding quotes are removed while
    // the inner space is kept.
    EXPECT_EQ(
        ReadIniSection(Write("virk.ini", "[FIRMWARE]\nPXA=\"virk upd.bin\"\n"), "Firmware").value("PXA"),
        "virk upd.bin");
}

TEST_F(VirkIni, FoundInTheSettingsFolderWhenNotBesideTheProgram) {
    // Points user-scope settings into the temporary folder, so the second place searched is under
    // dir_/user.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
    // The test depends on there being no virk.ini beside the test program; otherwise that copy
    // would be found first.
    ASSERT_FALSE(QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("virk.ini")));
    EXPECT_TRUE(LocateVirkIni().isEmpty());
    EXPECT_EQ(Of(TFirmwareReferenceVersions::Load()), kDefaults);

    const QString path = Write("user/orv/virk.ini", "[FIRMWARE]\nCPUV=17000\n");
    EXPECT_EQ(QFileInfo(LocateVirkIni()).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    EXPECT_EQ(TFirmwareReferenceVersions::Load().CPUV, 17000);
    // The program's own folder is the first one searched.
    EXPECT_EQ(VirkIniFolders().value(0), QCoreApplication::applicationDirPath());
}

} // namespace
