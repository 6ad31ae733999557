// The settings record against a real QSettings store redirected into a temporary folder.

#include "virklink/settings/TVIRKRegistry.h"

#include "tests/support/QtTestApp.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// clang-format off
#define KY_INT_FIELDS(X) \
    X(OverCS) X(WBMode) X(Gamma) X(LiveVidMode) X(Chroma) X(Enhance) X(DTRIG) X(DSHUTT) X(DGain) \
    X(DefDShift) X(DFPS) X(FINFOON) X(CodecFCC) X(CodecQual) X(DebugON) X(OverwriteLog) \
    X(DebugFileOn) X(DebugTempFileOn) X(Backcolor) X(ForceCM) X(SOUT) X(SIN) X(TX) X(LiveArm) \
    X(fontsize) X(LowLight) X(AutoConnect) X(DefPlayS) X(ARSF) X(AREF) X(BulkCam) X(AllCamDown) \
    X(DefDownSF) X(DefDownEF) X(DefDown) X(GbufferCount) X(GMaxBuffers) X(E64Mode) X(E64XRT) \
    X(E64XRTA) X(E64SUI) X(E10264)
// Listed flags are stored as integers but held as bool. The integer and text lists below are used
// with them to fill and compare every field.
#define KY_FLAG_FIELDS(X) \
    X(ARAllSegs) X(IncludeE) X(KYFStream) X(IgnoreUpscaling) X(Downgrade1280) X(IsKYV) X(IncludeCC)
// The values in these text fields are compared as exact strings, and some of them are folders.
#define KY_TEXT_FIELDS(X) \
    X(CodecName) X(DebugPath) X(savepath) X(OpenPath) X(ARSaveName) X(ARSavePath) X(EScratchFile) \
    X(KYFStreamFile) X(StreamFile)
// clang-format on

// Every stored value with the spelling the writer must use.
const char* const kWrittenAs[] = {"OverCS",
                                  "WBMode",
                                  "Gamma",
                                  "LiveVidMode",
                                  "Chroma",
                                  "Enhance",
                                  "DTRIG",
                                  "DSHUTT",
                                  "DGain",
                                  "DefDShift",
                                  "DFPS",
                                  "FINFOON",
                                  "codecName",
                                  "CodecFCC",
                                  "codecQual",
                                  "Debugpath",
                                  "debugon",
                                  "OverwriteLog",
                                  "debugfileon",
                                  "debugtempfileon",
                                  "Savepath",
                                  "Openpath",
                                  "backcolor",
                                  "ForceCM",
                                  "SOUT",
                                  "SIN",
                                  "TX",
                                  "LiveArm",
                                  "fontsize",
                                  "lowlight",
                                  "AutoConnect",
                                  "DefPlayS",
                                  "ARSF",
                                  "AREF",
                                  "ARSaveName",
                                  "ARSavePath",
                                  "ARAllSegs",
                                  "ARActive",
                                  "BulkCam",
                                  "AllCamDown",
                                  "DefDownSF",
                                  "DefDownEF",
                                  "DefDown",
                                  "Gbuffercount",
                                  "GMaxBuffers",
                                  "IncludeE",
                                  "E64Mode",
                                  "E64XRT",
                                  "EScratchFile",
                                  "E64XRTA",
                                  "E64SUI",
                                  "KYFStreamFile",
                                  "KYFStream",
                                  "IgnoreUpscaling",
                                  "Downgrade1280",
                                  "E10264",
                                  "GenieAddress",
                                  "KYV/IsKYV",
                                  "KYV/StreamFile",
                                  "CC/IncludeCC",
                                  "CC/CCLibrary"};

// Each test gets its own temporary folder behind QSettings and the standard paths, so nothing
// touches the real user or machine settings.
class ShellRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // Test mode makes QStandardPaths return test locations instead of the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir_.isValid());
        // The user and machine scopes are pointed at separate subfolders. A later test swaps the
        // user path to write the machine store.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir_.filePath("system"));
        // This data folder is passed to Load and is where the default folders and files are
        // expected to appear.
        dataFolder_ = dir_.filePath("data") + "/";
    }

    // A raw view of the same organization and application that the record uses, for reading or
    // damaging keys directly.
    static std::unique_ptr<QSettings> Store(QSettings::Scope scope) {
        auto s = std::make_unique<QSettings>(scope, "orv", "VIRK");
        // With fallbacks disabled, a user-scope view does not also see machine-scope values, so
        // allKeys lists only that scope.
        s->setFallbacksEnabled(false);
        return s;
    }

    // A record with a distinct value in every field.
    static TVIRKRegistry Distinct() {
        // Counting up from 11 gives each integer field a different value, so a value read into the
        // wrong field shows up.
        TVIRKRegistry r;
        int n = 11;
// Each integer field takes the next number in the count.
#define X(f) r.f = n++;
        KY_INT_FIELDS(X)
#undef X
#define X(f) r.f = true;
        KY_FLAG_FIELDS(X)
#undef X
#define X(f) r.f = QStringLiteral("/srv/" #f "/");
        KY_TEXT_FIELDS(X)
#undef X
        r.ARActive = true;
        // The text values end with "/", so the trailing slash that Load adds to folders leaves
        // them unchanged. ARActive is set even though it is not in the lists, so the round trip
        // can show that loading clears it.
        return r;
    }

    static void ExpectSameStoredValues(const TVIRKRegistry& a, const TVIRKRegistry& b) {
// Only the listed fields are compared. ARActive and Transparent are left out because they do not
// survive a save and load unchanged.
#define X(f) EXPECT_EQ(a.f, b.f) << #f;
        KY_INT_FIELDS(X)
        KY_FLAG_FIELDS(X)
        KY_TEXT_FIELDS(X)
#undef X
    }

    QTemporaryDir dir_;
    QString dataFolder_;
};

TEST_F(ShellRegistry, FirstStartWritesAndUsesWorkingDefaults) {
    TVIRKRegistry r;
    // An empty store leads Load into the first-start path.
    const TVIRKRegistry::Result result = r.Load(dataFolder_);
    EXPECT_TRUE(result.ok) << result.messages.join("|").toStdString();
    EXPECT_TRUE(result.firstStart);
    EXPECT_TRUE(result.messages.isEmpty());

    // These are the working defaults that a first start must use.
    EXPECT_EQ(r.DFPS, 1000);
    EXPECT_EQ(r.WBMode, 0);
    EXPECT_EQ(r.Gamma, 0);
    EXPECT_EQ(r.DSHUTT, 1000);
    EXPECT_EQ(r.DGain, 6);
    EXPECT_EQ(r.fontsize, 8);
    EXPECT_EQ(r.DefPlayS, 5);
    EXPECT_EQ(r.ARSaveName, "KYAutoRun");
    EXPECT_EQ(r.GbufferCount, 3100);
    EXPECT_EQ(r.GMaxBuffers, 9999);
    EXPECT_EQ(r.E64XRT, 65);
    EXPECT_EQ(r.E64SUI, 15);
    EXPECT_TRUE(r.IncludeCC);
    EXPECT_FALSE(r.ARActive);
    // Each default folder lies under the data folder, ends with "/" and uses only forward slashes.
    for (const QString& folder : {r.savepath, r.OpenPath, r.DebugPath, r.ARSavePath}) {
        EXPECT_TRUE(folder.startsWith(dataFolder_)) << folder.toStdString();
        EXPECT_TRUE(folder.endsWith('/')) << folder.toStdString();
        EXPECT_FALSE(folder.contains('\\')) << folder.toStdString();
    }
    EXPECT_EQ(r.EScratchFile, dataFolder_ + "KYScratch.kye");
    // The stream files are built from the default save folder.
    EXPECT_EQ(r.KYFStreamFile, r.savepath + "KY_E_STREAM.KYF");
    EXPECT_EQ(r.StreamFile, r.savepath + "KY_E_STREAM.BIN");
    EXPECT_TRUE(QDir(r.savepath).exists());
    EXPECT_TRUE(QDir(r.DebugPath).exists());

    // The defaults were stored: the next start reads them back without the first-start path.
    const QStringList stored = Store(QSettings::UserScope)->allKeys();
    // The first start saved every value, each under its written spelling.
    for (const char* key : kWrittenAs)
        EXPECT_TRUE(stored.contains(key)) << key;
    TVIRKRegistry again;
    const TVIRKRegistry::Result second = again.Load(dataFolder_);
    EXPECT_TRUE(second.ok);
    // The second load reads the stored values and is no longer a first start.
    EXPECT_FALSE(second.firstStart);
    ExpectSameStoredValues(r, again);
}

TEST_F(ShellRegistry, RoundTripUsesWrittenAsSpellingsAndClearsArActive) {
    const TVIRKRegistry written = Distinct();
    // The record is saved through the record's own Save, and the raw store is inspected next.
    ASSERT_TRUE(written.Save().ok);

    auto raw = Store(QSettings::UserScope);
    QStringList keys = raw->allKeys();
    for (const char* key : kWrittenAs)
        EXPECT_TRUE(keys.contains(key)) << key;
    // The key count must equal the list, so Save writes no key outside kWrittenAs.
    EXPECT_EQ(keys.size(), static_cast<int>(std::size(kWrittenAs)));
    // ARActive is stored as 1 but reads back false, as checked after loading.
    EXPECT_EQ(raw->value("ARActive").toInt(), 1);
    EXPECT_EQ(raw->value("KYV/IsKYV").toInt(), 1); // flags are stored as integers
    EXPECT_FALSE(keys.contains("Transparent"));

    TVIRKRegistry read;
    // Transparent is set before Load and must still be set afterwards, because it is neither
    // stored nor reset by loading.
    read.Transparent = true; // a run-time value survives loading and is never stored
    const TVIRKRegistry::Result result = read.Load(dataFolder_);
    EXPECT_TRUE(result.ok) << result.messages.join("|").toStdString();
    ExpectSameStoredValues(written, read);
    EXPECT_FALSE(read.ARActive);
    EXPECT_TRUE(read.Transparent);
}

TEST_F(ShellRegistry, ReadsNamesWithoutRegardToCaseAndSaveLeavesOneSpelling) {
    // The test starts from the installation defaults and then replaces several keys with other
    // letter cases.
    ASSERT_TRUE(TVIRKRegistry::InstallationDefaults(dataFolder_).Save().ok);
    {
        auto raw = Store(QSettings::UserScope);
        raw->remove("DFPS");
        raw->setValue("dfps", 250);
        raw->remove("Savepath");
        raw->setValue("SAVEPATH", "/media/rec");
        raw->remove("debugon");
        raw->setValue("DebugON", 1);
        // Removing "KYV" removes the whole group, and two of its values are then written with
        // other cases.
        raw->remove("KYV");
        raw->setValue("kyv/iskyv", 1);
        raw->setValue("kyv/STREAMFILE", "/tmp/s.bin");
    }
    TVIRKRegistry r;
    // Load matches key names without regard to case, and a folder read this way gains its trailing
    // "/".
    const TVIRKRegistry::Result result = r.Load(dataFolder_);
    EXPECT_TRUE(result.ok) << result.messages.join("|").toStdString();
    EXPECT_EQ(r.DFPS, 250);
    EXPECT_EQ(r.savepath, "/media/rec/"); // folders always end with "/"
    EXPECT_EQ(r.DebugON, 1);
    EXPECT_TRUE(r.IsKYV);
    EXPECT_EQ(r.StreamFile, "/tmp/s.bin");

    // Saving again must leave only the written spelling of each key and drop the other-case
    // copies.
    ASSERT_TRUE(r.Save().ok);
    const QStringList keys = Store(QSettings::UserScope)->allKeys();
    EXPECT_TRUE(keys.contains("DFPS"));
    EXPECT_FALSE(keys.contains("dfps"));
    EXPECT_TRUE(keys.contains("Savepath"));
    EXPECT_FALSE(keys.contains("SAVEPATH"));
    EXPECT_TRUE(keys.contains("debugon"));
    EXPECT_FALSE(keys.contains("DebugON"));
    EXPECT_TRUE(keys.contains("KYV/IsKYV"));
    EXPECT_FALSE(keys.contains("kyv/iskyv"));
    EXPECT_EQ(Store(QSettings::UserScope)->value("DFPS").toInt(), 250);
}

TEST_F(ShellRegistry, BadRequiredValueIsReportedAndLaterValuesStillRead) {
    // LiveArm, SIN and fontsize get non-default values, so seeing them after a failed load proves
    // that the reading went past the bad value.
    TVIRKRegistry stored = TVIRKRegistry::InstallationDefaults(dataFolder_);
    stored.LiveArm = 1;
    stored.SIN = 2;
    stored.fontsize = 12;
    ASSERT_TRUE(stored.Save().ok);
    struct Case {
        const char* key;
        QVariant value; // invalid = removed
        const char* expectedText;
    };
    const Case cases[] = {
        {"DFPS", QVariant(), "Missing value DFPS"},
        {"DSHUTT", QVariant("fast"), "Invalid integer value for DSHUTT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Saving on each pass undoes the previous case's damage, so only one value is bad at a
        // time.
        ASSERT_TRUE(stored.Save().ok);
        {
            auto raw = Store(QSettings::UserScope);
            if (c.value.isValid())
                raw->setValue(c.key, c.value);
            else
                raw->remove(c.key);
        }
        TVIRKRegistry r;
        const TVIRKRegistry::Result result = r.Load(dataFolder_);
        // A missing or non-integer required value makes Load fail with exactly one message. That
        // message joins a fixed heading and the detail with "\r".
        EXPECT_FALSE(result.ok);
        ASSERT_EQ(result.messages.size(), 1);
        EXPECT_EQ(result.messages[0], QString("Unable to read from registry.\r") + c.expectedText);
        // The damaged value takes its working default; values after it are still read.
        EXPECT_EQ(r.DFPS, 1000);
        // DFPS and DSHUTT are both 1000 in either case: one takes its working default and the
        // other is read from the stored installation defaults.
        EXPECT_EQ(r.DSHUTT, 1000);
        EXPECT_EQ(r.SIN, 2);
        EXPECT_EQ(r.LiveArm, 1);
        EXPECT_EQ(r.fontsize, 12);
    }
}

TEST_F(ShellRegistry, MissingDefaultedValuesAndSubGroups) {
    // Unlike DFPS and DSHUTT, these values have defaults, so removing or damaging them still
    // leaves Load reporting success.
    ASSERT_TRUE(Distinct().Save().ok);
    {
        auto raw = Store(QSettings::UserScope);
        for (const char* key :
             {"fontsize", "DefPlayS", "Gbuffercount", "E64XRT", "E64SUI", "ARAllSegs", "KYV", "CC"})
            raw->remove(key);
        raw->setValue("GMaxBuffers", "many"); // not an integer: the default applies
        raw->remove("ARSaveName");            // a missing text reads as empty
    }
    TVIRKRegistry r;
    const TVIRKRegistry::Result result = r.Load(dataFolder_);
    EXPECT_TRUE(result.ok) << result.messages.join("|").toStdString();
    EXPECT_EQ(r.fontsize, 8);
    EXPECT_EQ(r.DefPlayS, 5);
    EXPECT_EQ(r.GbufferCount, 3100);
    EXPECT_EQ(r.GMaxBuffers, 9999);
    EXPECT_EQ(r.E64XRT, 65);
    EXPECT_EQ(r.E64SUI, 15);
    // A missing flag reads as false.
    EXPECT_FALSE(r.ARAllSegs);
    EXPECT_EQ(r.ARSaveName, "");
    // Missing sub-groups leave their values false or empty.
    EXPECT_FALSE(r.IsKYV);
    EXPECT_EQ(r.StreamFile, "");
    EXPECT_FALSE(r.IncludeCC);
}

TEST_F(ShellRegistry, SystemScopeIsReadWhenUserScopeIsEmptyAndSaveGoesToUserScope) {
    // The machine store is written with the record's own Save, by pointing the user-scope path at
    // the system folder for that one call.
    TVIRKRegistry machine = Distinct();
    // Write the machine-wide store the way an installer would: same layout, system folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("system"));
    ASSERT_TRUE(machine.Save().ok);
    // The user path is put back, so the user scope is empty and only the machine scope has values.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
    ASSERT_TRUE(Store(QSettings::UserScope)->allKeys().isEmpty());
    ASSERT_FALSE(Store(QSettings::SystemScope)->allKeys().isEmpty());

    TVIRKRegistry r;
    const TVIRKRegistry::Result result = r.Load(dataFolder_);
    EXPECT_TRUE(result.ok);
    // Load falls back to the machine scope when the user scope is empty and reports that it did.
    EXPECT_TRUE(result.usedSystemScope);
    EXPECT_FALSE(result.firstStart);
    ExpectSameStoredValues(machine, r);

    // Save always writes to the user scope, so the next Load finds user values and no longer uses
    // the machine scope.
    ASSERT_TRUE(r.Save().ok);
    EXPECT_EQ(Store(QSettings::UserScope)->value("DFPS").toInt(), machine.DFPS);
    TVIRKRegistry again;
    EXPECT_FALSE(again.Load(dataFolder_).usedSystemScope);
    ExpectSameStoredValues(machine, again);
}

TEST_F(ShellRegistry, WriteFailureIsReportedAndRecordKeepsItsValues) {
    // The settings file's place is taken by a folder: nothing can be written there.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("user/orv/VIRK.conf")));
    TVIRKRegistry r = Distinct();
    const TVIRKRegistry::Result result = r.Save();
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.messages.size(), 1);
    EXPECT_TRUE(result.messages[0].startsWith("Unable to write to registry.\r"))
        << result.messages[0].toStdString();
    // A failed Save reports one message with the write heading and leaves the record's values as
    // they were.
    ExpectSameStoredValues(r, Distinct());
}

TEST(ShellRegistryPaths, TrailingSlash) {
    // An empty path stays empty, repeated trailing slashes collapse to one, and "/" stays as it
    // is.
    EXPECT_EQ(WithTrailingSlash(""), "");
    EXPECT_EQ(WithTrailingSlash("/a/b"), "/a/b/");
    EXPECT_EQ(WithTrailingSlash("/a/b/"), "/a/b/");
    EXPECT_EQ(WithTrailingSlash("/a/b//"), "/a/b/");
    EXPECT_EQ(WithTrailingSlash("/"), "/");
}

} // namespace
