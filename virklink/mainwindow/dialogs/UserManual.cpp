/*
 * Looks for the user guide in a list of folders, in order, and opens the first match with the
 * desktop's URL handler. A missing guide or a failed open shows a critical message and returns
 * false.
 */
#include "virklink/mainwindow/dialogs/UserManual.h"

#include "virklink/mainwindow/dialogs/OperatorMessage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
const char* const kGuideName = "user-guide.html";
}

QStringList UserManualFolders() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    // The second folder is relative to the program folder, so both an uninstalled layout and an
    // installed bin/share layout are searched.
    return {programFolder, QDir(programFolder).filePath(QStringLiteral("../share/doc/kestryl"))};
}

QString LocateUserManual(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QFileInfo guide(QDir(folder).filePath(QLatin1String(kGuideName)));
        if (guide.isFile())
            return guide.canonicalFilePath();
    }
    return {};
}

bool OpenUserManual(QWidget* parent, const QStringList& folders) {
    const QString guide = LocateUserManual(folders);
    if (guide.isEmpty()) {
        ShowOperatorMessage(parent, QMessageBox::Critical, QStringLiteral("Unable to find Help File!"));
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(guide))) {
        // The guide is there but the desktop has no viewer for it: say where it is.
        ShowOperatorMessage(parent, QMessageBox::Critical,
                            QStringLiteral("No program to show the Help File was found.\n%1").arg(guide));
        return false;
    }
    return true;
}
