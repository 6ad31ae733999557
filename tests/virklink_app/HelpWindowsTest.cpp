// The Help menu's windows: the hot key list, the About window with its camera group and its
// engineering word, and the user guide.

#include "virklink/mainwindow/dialogs/TAboutform.h"
#include "virklink/mainwindow/dialogs/THKForm.h"
#include "virklink/mainwindow/dialogs/UserManual.h"

#include "tests/support/QtTestApp.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// With an owner, only boxes parented to it count, so messages from other windows do not leak into
// the check.
QStringList VisibleMessages(const QWidget* owner = nullptr) {
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w);
            box && box->isVisible() && (owner == nullptr || box->parentWidget() == owner))
            texts << box->text();
    return texts;
}

// Deletes the boxes rather than closing them, so none survives into the next case or test.
void CloseMessages() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w))
            delete w;
}

// Returns a placeholder naming the label when it is absent, so a missing child shows up as a
// readable mismatch rather than a null dereference.
QString LabelText(const QWidget& form, const char* name) {
    const auto* label = form.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

TEST(HelpWindows, HotKeyListShowsEveryHotKey) {
    TestApp();
    THKForm form;
    const QTableWidget* grid = form.findChild<QTableWidget*>("HotKeyGrid");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Hot Key");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Action");
    // Each entry is "key|action", in grid row order.
    const QStringList expected = {
        "Alt - [ENTER]|Full Screen", "[Esc]|Exit Full Screen", "[SPACE]|Play / Stop",
        "Alt - V|Go To View Mode",   "Alt - A|Go To Arm Mode", "<-|Step Back",
        "->|Step Forward",           "Alt - <-|Go to Start",   "Alt - ->|Go to End",
        "Alt - I|Mark In Frame",     "Alt - O|Mark Out Frame", "F1..F12|Switch Camera"};
    QStringList shown;
    for (int row = 0; row < grid->rowCount(); ++row)
        shown << grid->item(row, 0)->text() + "|" + grid->item(row, 1)->text();
    // Order is checked as well as content.
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST(HelpWindows, AboutWindowShowsTheCurrentItem) {
    TestApp();
    TAboutCameraInfo virk;
    virk.item = TAboutCameraInfo::Item::VirkCamera;
    virk.nickName = "Bench West";
    virk.serialNumber = "4B00000012345678XYZ"; // longer than the 16-character field
    virk.partNumber = "KY512-SC-16G    ";
    virk.memoryConfig = 32;
    virk.memorySize = 8;
    virk.pxaVersion = 8061;
    virk.cpuVersion = 0x4090;
    virk.memVersion = 0x7245;
    virk.imgVersion = 0x613a;
    virk.imgDay = "07";
    virk.imgMonth = "11";
    virk.imgYear = "09";
    virk.syncOut = 4;
    virk.syncIn = 2;

    // The second argument appears as BuildLab; the "Version 1.3" label does not come from it.
    TAboutform about(virk, "0.1.0");
    EXPECT_EQ(about.windowTitle(), "About Kestryl Link");
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(LabelText(about, "VersionLabel"), "Version 1.3");
    EXPECT_EQ(LabelText(about, "BuildLab"), "0.1.0");
    EXPECT_FALSE(about.findChild<QLabel*>("ProductImage")->pixmap().isNull());
    EXPECT_TRUE(about.CameraInfoGroup()->isEnabled());
    EXPECT_FALSE(about.CameraInfoGroup()->isHidden());
    // Expected values: the serial is cut to 16 characters and trailing spaces are dropped from the
    // part number. CPU, MEM and IMG appear in upper-case hexadecimal without a prefix, while PXA
    // is decimal. The date is day/month/year.
    const struct {
        const char* field;
        const char* text;
    } fields[] = {{"NickName", "Bench West"},
                  {"SerialNumber", "4B00000012345678"},
                  {"PartNumber", "KY512-SC-16G"},
                  {"ModSize", "4 GB"},
                  {"TotalSize", "8 GB"},
                  {"PXA", "8061"},
                  {"CPU", "4090"},
                  {"MEM", "7245"},
                  {"IMG", "613A"},
                  {"IMGDate", "07/11/09"},
                  {"SyncOut", "ARM Status"},
                  {"SyncIn", "EXTERNAL {Falling Edge}"}};
    for (const auto& f : fields)
        EXPECT_EQ(LabelText(about, f.field), f.text) << f.field;

    // Module sizes: megabytes below a gigabyte; configuration 32 depends on the memory size.
    const struct {
        int config, size;
        const char* text;
    } sizes[] = {{1, 0, "1 GB"},    {36, 0, "4 GB"},   {8, 0, "256 MB"},
                 {48, 0, "512 MB"}, {32, 1, "512 MB"}, {32, 16, "8 GB"}};
    for (const auto& s : sizes) {
        virk.memoryConfig = s.config;
        virk.memorySize = s.size;
        EXPECT_EQ(LabelText(TAboutform(virk, ""), "ModSize"), s.text) << s.config << " " << s.size;
    }

    // With default info, the group stays visible but disabled, and its disabled text is drawn red.
    TAboutform none(TAboutCameraInfo{}, "0.1.0");
    EXPECT_FALSE(none.CameraInfoGroup()->isEnabled());
    EXPECT_FALSE(none.CameraInfoGroup()->isHidden());
    EXPECT_EQ(none.CameraInfoGroup()->palette().color(QPalette::Disabled, QPalette::WindowText),
              QColor(Qt::red));

    // A non-camera item hides the group entirely.
    TAboutCameraInfo file;
    file.item = TAboutCameraInfo::Item::NotVirkCamera;
    EXPECT_TRUE(TAboutform(file, "0.1.0").CameraInfoGroup()->isHidden());
}

TEST(HelpWindows, AboutWindowRecognisesTheEngineeringWord) {
    TestApp();
    // Each step: text typed as plain keys, or one letter typed with Shift held (a "^" before it).
    const struct {
        const char* typed;
        bool recognised;
    } cases[] = {
        {"orveng", true},  {"ORVENG", true},   {"^o^r^v^e^n^g", true}, {"xxorveng", true}, {"oorveng", true},
        {"orvreng", true}, {"orvxeng", false}, {"orv eng", false},     {"orv1eng", false}, {"rveng", false},
        {"orevng", false}, {"orvgen", false},  {"orvgeng", true},      {"orven", false},
    };
    // A fresh shown window per case, so letters typed in one case cannot carry into the next.
    for (const auto& c : cases) {
        TAboutform about(TAboutCameraInfo{}, "");
        about.show();
        const QString typed = QString::fromLatin1(c.typed);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // A "^" consumes the next character and sends it as its upper-case key with Shift
            // held.
            if (typed[i] == '^') {
                const QChar letter = typed[++i];
                QTest::keyClick(&about, letter.toUpper().toLatin1(), Qt::ShiftModifier);
            } else {
                QTest::keyClicks(&about, QString(typed[i]));
            }
        }
        // The flag and the message box must agree: the message appears only when the word is
        // recognised.
        EXPECT_EQ(about.EngineeringModeRequested(), c.recognised) << c.typed;
        EXPECT_EQ(VisibleMessages(&about),
                  c.recognised ? QStringList{"!!!!!!Super User!!!!!!"} : QStringList{})
            << c.typed;
        CloseMessages();
    }
}

// Registered as the handler for file URLs, so the guide's URL is recorded instead of opening a
// browser; Q_OBJECT needs the moc include at the end of the file.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(HelpWindows, UserManualOpensTheGuideOrSaysItIsMissing) {
    TestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    QWidget owner;
    // The only folder searched has no user-guide.html, so the call fails, shows the message and
    // opens nothing.
    EXPECT_FALSE(OpenUserManual(&owner, {dir.path()}));
    EXPECT_EQ(VisibleMessages(&owner), QStringList{"Unable to find Help File!"});
    EXPECT_TRUE(catcher.opened.isEmpty());
    CloseMessages();

    QFile guide(QDir(dir.path()).filePath("user-guide.html"));
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    guide.write("<html></html>");
    guide.close();
    // Folders are tried in order: the first does not exist and the second holds the guide, which
    // is opened once by its canonical path.
    EXPECT_TRUE(OpenUserManual(&owner, {dir.filePath("missing"), dir.path()}));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(QFileInfo(guide).canonicalFilePath()));
    EXPECT_TRUE(VisibleMessages(&owner).isEmpty());
    // Unregistered before the catcher is destroyed, so later file URLs do not reach a deleted
    // object.
    QDesktopServices::unsetUrlHandler("file");

    // The program's own copy of the guide lies beside it in the build.
    EXPECT_TRUE(QFile::exists(QStringLiteral(KESTRYL_BINARY_DIR "/virklink/app/user-guide.html")));
}

} // namespace

#include "HelpWindowsTest.moc"
