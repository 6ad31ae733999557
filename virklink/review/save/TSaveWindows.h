#pragma once
// The save commands of the main window: "Download" (TDownloadCommand) and "Format Conversion"
// (TExportCommand), installed into the window's hooks. A child of the main window.
//
// Threading: GUI thread.

#include <QObject>

class TDownloadCommand;
class TExportCommand;
class TVIRKMain;

class TSaveWindows : public QObject {
    Q_OBJECT
public:
    explicit TSaveWindows(TVIRKMain& main);

    TDownloadCommand& Download() const { return *download_; }
    TExportCommand& Export() const { return *export_; }

private:
    TDownloadCommand* download_ = nullptr;
    TExportCommand* export_ = nullptr;
};
