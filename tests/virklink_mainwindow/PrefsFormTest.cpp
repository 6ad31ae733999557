// The preferences window: controls start from the record, OK applies and saves, Cancel does not.

#include "virklink/mainwindow/dialogs/TDebugForm.h"
#include "virklink/mainwindow/dialogs/TPrefsForm.h"
#include "virklink/settings/TVIRKRegistry.h"

#include "tests/support/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture that points QSettings at a temporary directory, so every save lands there, and builds a
// record from installation defaults under that directory. It then sets known fields so each test
// can check the controls against them.
class ShellPrefsForm : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir_.isValid());
        // Both scopes are redirected because the Cancel test reads the user-scope store and
        // expects it to hold no keys.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.filePath("user"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir_.filePath("system"));
        registry_ = TVIRKRegistry::InstallationDefaults(dir_.path() + "/data/");
        registry_.DGain = 1; // "12 db"
        registry_.DefPlayS = 30;
        // LowLight 1 is shown by the LowLight250Radio button, and LowLight100Radio maps back to 2.
        registry_.LowLight = 1;
        registry_.DFPS = 1000;
        registry_.DSHUTT = 200; // 1/5000
        // Tier 0 hides the extended record group and caps the duration spin at 1.
        registry_.E64XRTA = 0;
    }

    // EXPECT rather than ASSERT, so a missing widget is reported with its object name and the test
    // goes on. Callers that need the pointer check it with ASSERT_NE first.
    template <typename T> static T* Find(QWidget& form, const char* name) {
        T* w = form.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Declared before registry_ so the directory exists while the record that points into it
    // lives, and is removed at the end of each test.
    QTemporaryDir dir_;
    TVIRKRegistry registry_;
};

TEST_F(ShellPrefsForm, ShowsRecordPagesAndTexts) {
    TPrefsForm form(registry_);
    EXPECT_EQ(form.windowTitle(), "Kestryl Preferences");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* tabs = Find<QTabWidget>(form, "PageControl1");
    ASSERT_NE(tabs, nullptr);
    QStringList pages;
    for (int i = 0; i < tabs->count(); ++i)
        pages << tabs->tabText(i);
    EXPECT_EQ(pages,
              (QStringList{"General", "Kestryl SC", "TabSheet3", "Kestryl E", "Kestryl CC", "Debugging"}));
    EXPECT_EQ(tabs->currentIndex(), 0);

    EXPECT_EQ(Find<QComboBox>(form, "DefaultGainCombo")->currentText(), "12 db");
    EXPECT_EQ(Find<QSpinBox>(form, "PlaySpeedSpin")->value(), 30);
    EXPECT_TRUE(Find<QRadioButton>(form, "LowLight250Radio")->isChecked());
    EXPECT_EQ(Find<QComboBox>(form, "DefaultFpsCombo")->currentText(), "1000");
    EXPECT_EQ(Find<QComboBox>(form, "DefaultShutterCombo")->currentText(), "1/5000");
    EXPECT_EQ(Find<QCheckBox>(form, "OverwriteLogCheck")->text(), "Overwite Debug File on Startup");
    EXPECT_EQ(Find<QLabel>(form, "CautionLabel")->text(), "CAUTION! ");
    EXPECT_EQ(Find<QLabel>(form, "Label1")->text(), "Low Light Setting < 500 will ");
    EXPECT_NE(Find<QCheckBox>(form, "IncludeECheck"), nullptr);
}

// Several controls are changed, then reject() is called. Neither the record nor the redirected
// store may change.
TEST_F(ShellPrefsForm, CancelLeavesRecordAndStoreUntouched) {
    const TVIRKRegistry before = registry_;
    TPrefsForm form(registry_);
    Find<QComboBox>(form, "DefaultGainCombo")->setCurrentIndex(0);
    Find<QSpinBox>(form, "PlaySpeedSpin")->setValue(999);
    Find<QCheckBox>(form, "AutoConnectCheck")->setChecked(true);
    Find<QLineEdit>(form, "SavePathEdit")->setText("/elsewhere");
    form.reject();
    EXPECT_EQ(registry_.DGain, before.DGain);
    EXPECT_EQ(registry_.DefPlayS, before.DefPlayS);
    EXPECT_EQ(registry_.AutoConnect, before.AutoConnect);
    EXPECT_EQ(registry_.savepath, before.savepath);
    // Opens the user-scope store under the same organisation and application names. Because of the
    // redirect, it reads the temporary file.
    QSettings store(QSettings::UserScope, "orv", "VIRK");
    EXPECT_TRUE(store.allKeys().isEmpty());
}

TEST_F(ShellPrefsForm, OkAppliesEveryPageSavesAndReopensTheSame) {
    // Declared outside the dialog's scope so it still exists when its visibility is checked after
    // the dialog is gone.
    TDebugForm debug;
    {
        TPrefsForm form(registry_);
        form.SetDebugForm(&debug);
        int applied = 0;
        // Counts the Applied signal; one accept() must emit it exactly once.
        QObject::connect(&form, &TPrefsForm::Applied, [&] { ++applied; });
        // "-6 db" is index 0 of the gain combo, which GainCodeForIndex turns into code 4.
        Find<QComboBox>(form, "DefaultGainCombo")->setCurrentText("-6 db");
        Find<QSpinBox>(form, "PlaySpeedSpin")->setValue(120);
        Find<QRadioButton>(form, "LowLight100Radio")->setChecked(true);
        Find<QCheckBox>(form, "AutoConnectCheck")->setChecked(true);
        Find<QLineEdit>(form, "SavePathEdit")->setText("/media/recordings");
        Find<QComboBox>(form, "SyncInCombo")->setCurrentIndex(3);
        // The "OFF" entry is stored as LiveVidMode 2.
        Find<QComboBox>(form, "LiveVideoOutCombo")->setCurrentText("OFF");
        Find<QCheckBox>(form, "IncludeCCCheck")->setChecked(false);
        Find<QCheckBox>(form, "DebugWindowCheck")->setChecked(true);
        // The "150%" entry is stored as Chroma 6.
        Find<QComboBox>(form, "ChromaCombo")->setCurrentText("150%");
        Find<QComboBox>(form, "TransparentCombo")->setCurrentText("Yes");
        // A faster default rate drops the fractions that are no longer shorter than a frame.
        Find<QComboBox>(form, "DefaultFpsCombo")->setCurrentText("5000");
        auto* shutter = Find<QComboBox>(form, "DefaultShutterCombo");
        QStringList shutters;
        for (int i = 0; i < shutter->count(); ++i)
            shutters << shutter->itemText(i);
        EXPECT_EQ(shutters, (QStringList{"OPEN", "1/10000", "1/20000", "1/50000", "1/100000", "1/200000"}));
        // "1/20000" is stored as DSHUTT 50, just as "1/5000" was stored as 200 in SetUp.
        shutter->setCurrentText("1/20000");
        form.accept();
        EXPECT_EQ(applied, 1);
    }
    EXPECT_EQ(registry_.DGain, 4);
    EXPECT_EQ(registry_.DefPlayS, 120);
    EXPECT_EQ(registry_.LowLight, 2);
    EXPECT_EQ(registry_.AutoConnect, 1);
    // OK appends a trailing slash to the path typed without one.
    EXPECT_EQ(registry_.savepath, "/media/recordings/");
    EXPECT_EQ(registry_.SIN, 3);
    EXPECT_EQ(registry_.LiveVidMode, 2);
    EXPECT_FALSE(registry_.IncludeCC);
    EXPECT_EQ(registry_.DebugON, 1);
    EXPECT_EQ(registry_.Chroma, 6);
    EXPECT_TRUE(registry_.Transparent);
    EXPECT_EQ(registry_.DFPS, 5000);
    EXPECT_EQ(registry_.DSHUTT, 50);
    EXPECT_TRUE(debug.isVisible()); // DebugON shows the debug window

    // Saved: a fresh load reads the same values, and the dialog shows them again.
    TVIRKRegistry reloaded;
    // Loads from the same data directory that OK saved into.
    ASSERT_TRUE(reloaded.Load(dir_.path() + "/data/").ok);
    EXPECT_EQ(reloaded.DGain, 4);
    EXPECT_EQ(reloaded.savepath, "/media/recordings/");
    EXPECT_FALSE(reloaded.Transparent); // never stored

    // Each gain entry survives OK and reopening.
    for (const char* gain : {"-6 db", "0 db", "6 db", "12 db"}) {
        {
            // Each round applies one gain and then opens a new dialog on the same record. The last
            // round, "12 db", leaves DGain at code 1.
            TPrefsForm form(registry_);
            Find<QComboBox>(form, "DefaultGainCombo")->setCurrentText(gain);
            form.accept();
        }
        TPrefsForm reopened(registry_);
        EXPECT_EQ(Find<QComboBox>(reopened, "DefaultGainCombo")->currentText(), gain);
    }
    EXPECT_EQ(registry_.DGain, 1);
}

// The E64XRTA tier decides whether the extended group is shown and sets the duration spin's upper
// bound. The stored E64XRT of 65 is clamped to that bound.
TEST_F(ShellPrefsForm, ExtendedRecordGroupFollowsTier) {
    struct Case {
        int tier;
        bool shown;
        int limit;
    };
    for (const Case& c : {Case{0, false, 1}, Case{1, true, 181}, Case{2, true, 601}, Case{3, true, 1501}}) {
        registry_.E64XRTA = c.tier;
        registry_.E64XRT = 65;
        TPrefsForm form(registry_);
        EXPECT_EQ(!Find<QGroupBox>(form, "ExtendedGroup")->isHidden(), c.shown) << c.tier;
        auto* duration = Find<QSpinBox>(form, "RecordDurationSpin");
        EXPECT_EQ(duration->minimum(), 1);
        EXPECT_EQ(duration->maximum(), c.limit);
        // Tier 0 has a limit of 1, so 65 shows as 1. Tier 1 has a limit of 181, so 65 shows as 65.
        EXPECT_EQ(duration->value(), std::min(65, c.limit));
    }
}

// The gain codes in combo order ("-6 db", "0 db", "6 db", "12 db") are 4, 6, 5 and 1. The test
// checks that each code maps to its index and back again.
TEST(ShellPrefsGain, CodesAndIndexesMapBothWays) {
    const int32_t codes[] = {4, 6, 5, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(TPrefsForm::GainCodeForIndex(i), codes[i]);
        EXPECT_EQ(TPrefsForm::GainIndexForCode(codes[i]), i);
    }
    EXPECT_EQ(TPrefsForm::GainIndexForCode(0), 1); // unknown code shows "0 db"
}

} // namespace
