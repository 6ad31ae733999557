#pragma once
// The application's three log files in the folder DebugPath: "VIRK.log" (main log),
// "VIRK_CamCall.log" (every camera driver call) and "VIRKTemp.log" (temperatures). Each line is
// the date and time, " : " and the text; every write opens the file for appending, writes,
// flushes and closes it, so a crash never loses a written line. File errors end the call and
// the program goes on.
//
// Threading: Log, LogCall, LogTemperature and LogNumber may be called from any thread; file
// writes are serialised by a mutex and lines for the debug window reach it on the GUI thread.
// The switches are read from the settings record at each call.

#include <QDateTime>
#include <QMutex>
#include <QPointer>
#include <QString>

class TVIRKRegistry;
class TLogWindow;

class TVIRKLogs {
public:
    static constexpr const char* kMainLogName = "VIRK.log";
    static constexpr const char* kCallLogName = "VIRK_CamCall.log";
    static constexpr const char* kTemperatureLogName = "VIRKTemp.log";

    explicit TVIRKLogs(const TVIRKRegistry& registry);

    // Main log when DebugFileOn is 1; debug window line when DebugON is 1.
    void Log(const QString& text);
    // Camera call log when DebugFileOn is 1.
    void LogCall(const QString& text);
    // Temperature log when DebugTempFileOn is 1.
    void LogTemperature(const QString& text);
    // Main log like Log; the debug window toggles its lamp and shows n when DebugON is 1.
    void LogNumber(const QString& text, int n);

    // Deletes the main and camera call logs (OverwriteLog at main window creation).
    void DeleteMainAndCallLogs();

    // The debug window that receives lines; not owned, may be destroyed at any time.
    void SetDebugForm(TLogWindow* form);

    QString LogPath(const char* fileName) const;

    // "<short date> <long time> : <text>" in the system locale.
    static QString FormatLine(const QDateTime& when, const QString& text);

private:
    void AppendLine(const char* fileName, const QString& text);
    void SendToDebugForm(const QString& text, bool withNumber, int n);

    const TVIRKRegistry& registry_;
    QMutex fileMutex_;
    // Both refer to the same window; the guard says whether it still exists. The mutex keeps
    // the pair consistent for threads that log while the GUI thread changes the window.
    QMutex formMutex_;
    QPointer<QObject> debugFormGuard_;
    TLogWindow* debugForm_ = nullptr;
};
