// The service code: the settings hold a salted key, never the code; any letter case works;
// a wrong entry is logged without the entry; the prompt answers without blocking.

#include "virklink/settings/ServiceCode.h"
#include "virklink/mainwindow/dialogs/ServiceCodePrompt.h"
#include "virklink/settings/Globals.h"

#include "tests/support/OperatorMessages.h"
#include "tests/support/QtTestApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// This is the code that is accepted when neither settings scope holds a key.
const char* const kFactoryCode = "R7QUAN";

class ServiceCode : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir_.isValid());
        // Both settings scopes are pointed into the temporary folder, so each test starts with no
        // stored key and none of them touches the real settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir_.filePath("system"));
        VIRKRegistry().DebugFileOn = 1;
        // The trailing slash is needed because MainLog appends the file name straight onto
        // DebugPath.
        VIRKRegistry().DebugPath = dir_.filePath("logs") + "/";
        QDir().mkpath(VIRKRegistry().DebugPath);
    }
    void TearDown() override {
        VIRKRegistry().DebugFileOn = 0;
        // Deleting leftover top-level windows, such as prompts and message boxes, keeps one test's
        // windows from being seen by the next.
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
    }

    QByteArray MainLog() const {
        QFile log(VIRKRegistry().DebugPath + "VIRK.log");
        // A missing log reads as empty, so a "does not contain" check passes when nothing was
        // logged at all.
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

TEST_F(ServiceCode, KeyDerivationMatchesAnIndependentPbkdf2) {
    // Python's hashlib.pbkdf2_hmac("sha256", b"PASSWORD", b"salt", n).
    EXPECT_EQ(TServiceCode::Derive("PASSWORD", "salt", 1).toHex(),
              "0076bedbbecb1083cb458866169a1a6ec3435219fdb8639e347e9cdfb1ce0dbf");
    EXPECT_EQ(TServiceCode::Derive("password", "salt", 4096).toHex(),
              "54565f6bf8c5c0850e2d0a44d361f1342efdc6166484b13e34e18c0fe4ce25cb");
}

TEST_F(ServiceCode, FactoryCodeInAnyLetterCaseAndNothingElse) {
    const struct {
        const char* entry;
        bool accepted;
    } cases[] = {
        {"R7QUAN", true},   {"r7quan", true},   {"R7qUaN", true}, {"R7QUA", false},
        {"R7QUANX", false}, {" R7QUAN", false}, {"", false},      {"X7QUAN", false},
    };
    // With nothing stored, Load yields the factory key. The rejected entries show that matching
    // folds letter case but does not trim spaces and does not accept a prefix or a longer entry.
    const TServiceCode::Key key = TServiceCode::Load();
    for (const auto& c : cases)
        EXPECT_EQ(TServiceCode::Matches(c.entry, key), c.accepted) << c.entry;
}

TEST_F(ServiceCode, StoredCodeReplacesTheFactoryCodeAndIsNotInTheSettings) {
    QString error;
    // Store returns false on failure and puts the reason into error.
    ASSERT_TRUE(TServiceCode::Store("Hangar-9", &error)) << error.toStdString();
    EXPECT_TRUE(CheckServiceCode("HANGAR-9"));
    EXPECT_TRUE(CheckServiceCode("hangar-9"));
    // Once a code is stored, the factory code no longer works.
    EXPECT_FALSE(CheckServiceCode(kFactoryCode));

    QFile stored(QSettings(QSettings::UserScope, "orv", "VIRK").fileName());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The raw user settings file is searched in upper case, so the code is not found there in any
    // letter case.
    EXPECT_FALSE(stored.readAll().toUpper().contains("HANGAR"));

    // Two stores of the same code use different salts.
    const TServiceCode::Key first = TServiceCode::Load();
    // Each store draws a fresh salt, so the hash changes too, even for the same code.
    ASSERT_TRUE(TServiceCode::Store("Hangar-9"));
    EXPECT_NE(TServiceCode::Load().salt, first.salt);
    EXPECT_NE(TServiceCode::Load().hash, first.hash);
}

TEST_F(ServiceCode, SystemKeyWinsAndADamagedKeyFallsBackToTheFactoryCode) {
    // A user key is stored first, so that the system key written next must win over it.
    ASSERT_TRUE(TServiceCode::Store("user-code"));
    {
        QSettings system(QSettings::SystemScope, "orv", "VIRK");
        const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // A key is spread over three values: the salt in hex, the derived hash in hex and the
        // round count. Here the hash is derived from "SITE" in 10 rounds.
        system.setValue("SERVICE/codesalt", QString::fromLatin1(salt.toHex()));
        system.setValue("SERVICE/codehash",
                        QString::fromLatin1(TServiceCode::Derive("SITE", salt, 10).toHex()));
        system.setValue("SERVICE/coderounds", 10);
    }
    EXPECT_TRUE(CheckServiceCode("site"));
    EXPECT_FALSE(CheckServiceCode("user-code"));

    // A key with a malformed part counts as no key at all, in either scope.
    const char* const damaged[] = {"zz112233445566778899aabbccddeeff", "0011", ""};
    for (const char* salt : damaged) {
        QSettings(QSettings::SystemScope, "orv", "VIRK").setValue("SERVICE/codesalt", salt);
        // The user scope also gets a round count that is not a number. With both keys broken, only
        // the factory code should work.
        QSettings(QSettings::UserScope, "orv", "VIRK").setValue("Service/CodeRounds", "many");
        EXPECT_TRUE(CheckServiceCode(kFactoryCode)) << salt;
        EXPECT_FALSE(CheckServiceCode("site")) << salt;
    }
}

TEST_F(ServiceCode, WrongEntryIsLoggedWithoutTheEntry) {
    // A right entry must leave no failure line in the log.
    EXPECT_TRUE(CheckServiceCode("r7quan"));
    EXPECT_FALSE(MainLog().contains("Password is Incorrect!"));

    EXPECT_FALSE(CheckServiceCode("Guess-Me-42"));
    const QByteArray log = MainLog();
    EXPECT_TRUE(log.contains(" : Password is Incorrect!")) << log.toStdString();
    // The log is searched in upper case, so the entry is caught in any letter case.
    EXPECT_FALSE(log.toUpper().contains("GUESS")) << log.toStdString();
}

TEST_F(ServiceCode, PromptChecksWithoutBlockingAndAnswersOnce) {
    const struct {
        TServiceCodePrompt::Command command;
        const char* title;
        const char* entry;
        bool accepted;
    } cases[] = {
        {TServiceCodePrompt::Command::FirmwareUpgrade, "Firmware Upgrade", "r7Quan", true},
        {TServiceCodePrompt::Command::AdjustDacs, "Adjust DAQ", "R7QUAN", true},
        {TServiceCodePrompt::Command::FirmwareUpgrade, "Firmware Upgrade", "wrong", false},
        {TServiceCodePrompt::Command::AdjustDacs, "Adjust DAQ", "r7qua", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        int opened = 0;
        // Ask shows the prompt and returns it at once. The callback counts openings and must run
        // only when the code is accepted.
        TServiceCodePrompt* prompt = TServiceCodePrompt::Ask(c.command, nullptr, [&] { ++opened; });
        QSignalSpy accepted(prompt, &TServiceCodePrompt::CodeAccepted);
        QSignalSpy refused(prompt, &TServiceCodePrompt::CodeRefused);
        EXPECT_TRUE(prompt->isVisible());
        EXPECT_EQ(prompt->windowTitle(), c.title);
        EXPECT_EQ(prompt->labelText(), "Enter Password");
        EXPECT_EQ(prompt->textEchoMode(), QLineEdit::Password);

        prompt->setTextValue(c.entry);
        prompt->accept();
        EXPECT_TRUE(prompt->Checking()); // the check runs on a worker; the loop is free
        prompt->accept();                // a second OK while checking changes nothing
        QSignalSpy& answer = c.accepted ? accepted : refused;
        // The test waits only on the expected signal. The count check then rules out the other
        // signal, and a second answer caused by the repeated accept.
        ASSERT_TRUE(answer.wait(20000));
        EXPECT_EQ(accepted.count() + refused.count(), 1);
        EXPECT_EQ(opened, c.accepted ? 1 : 0);
        // A refusal also tells the operator, through the message hook that OperatorMessages reads.
        EXPECT_EQ(OperatorMessages().contains("Password is Incorrect!"), !c.accepted);
        // Message boxes left by refusals are deleted, so the next case sees only its own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                delete w;
    }
}

} // namespace
