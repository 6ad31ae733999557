#pragma once
// Help > "User Manual": opens the user guide "user-guide.html" with the desktop's viewer. The
// guide is looked for beside the program, then in the installed documentation folder
// (<prefix>/share/doc/kestryl beside the program's bin folder). A missing guide shows
// "Unable to find Help File!"; a desktop without a viewer gets a message naming the file.
//
// Threading: GUI thread.

#include <QString>
#include <QStringList>

class QWidget;

QStringList UserManualFolders();
// Full path of the guide, or an empty text when none of `folders` holds it.
QString LocateUserManual(const QStringList& folders = UserManualFolders());
// Opens the guide; false (after the error message) when it is missing or cannot be opened.
bool OpenUserManual(QWidget* parent, const QStringList& folders = UserManualFolders());
