/*
 * Creates both save commands and points the main window's Download and FormatConvert hooks at
 * their Run().
 */
#include "virklink/review/save/TSaveWindows.h"

#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/review/save/TDownloadCommand.h"
#include "virklink/review/save/TExportCommand.h"

TSaveWindows::TSaveWindows(TVIRKMain& main)
    : QObject(&main), download_(new TDownloadCommand(main)), export_(new TExportCommand(main)) {
    main.Hooks.Download = [this] { download_->Run(); };
    main.Hooks.FormatConvert = [this] { export_->Run(); };
}
