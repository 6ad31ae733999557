/*
 * Writes log lines to files named under the settings record's DebugPath and forwards them to the
 * debug window. Each public call reads the record's switches at that moment and picks the targets.
 * AppendLine opens the file, appends to it and closes it while holding fileMutex_. SendToDebugForm
 * copies the window pointer and its guard under formMutex_, then runs the delivery on the guard
 * object's thread, queued when the caller is on another thread. SetDebugForm may replace or clear
 * the window at any time.
 */
#include "virklink/settings/VirkLogs.h"

#include "virklink/settings/TLogWindow.h"
#include "virklink/settings/TVIRKRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

TVIRKLogs::TVIRKLogs(const TVIRKRegistry& registry) : registry_(registry) {}

QString TVIRKLogs::FormatLine(const QDateTime& when, const QString& text) {
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::LongFormat) + QStringLiteral(" : ") + text;
}

QString TVIRKLogs::LogPath(const char* fileName) const {
    return registry_.DebugPath + QString::fromLatin1(fileName);
}

void TVIRKLogs::AppendLine(const char* fileName, const QString& text) {
    // The line is formatted before the lock is taken, so only the file work is serialised. The
    // timestamp is taken at the call, so two threads can write lines slightly out of time order.
    const QString line = FormatLine(QDateTime::currentDateTime(), text) + QLatin1Char('\n');
    QMutexLocker lock(&fileMutex_);
    QFile file(LogPath(fileName));
    // A failed open drops the line silently, and the caller learns nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(line.toUtf8());
    file.flush();
    file.close();
}

void TVIRKLogs::SendToDebugForm(const QString& text, bool withNumber, int n) {
    // The pair is copied under the lock so that one consistent window and guard are used even if
    // SetDebugForm runs meanwhile.
    QPointer<QObject> guard;
    TLogWindow* form = nullptr;
    {
        QMutexLocker lock(&formMutex_);
        guard = debugFormGuard_;
        form = debugForm_;
    }
    if (guard.isNull() || form == nullptr)
        return;
    auto deliver = [guard, form, text, withNumber, n]() {
        // The guard is checked again here because the window can be destroyed between queuing the
        // call and running it.
        if (guard.isNull())
            return;
        if (withNumber)
            form->ShowNumber(n);
        else
            form->AddLine(text);
    };
    if (QThread::currentThread() == guard->thread())
        deliver();
    else
        QMetaObject::invokeMethod(guard.data(), deliver, Qt::QueuedConnection);
}

void TVIRKLogs::Log(const QString& text) {
    if (registry_.DebugFileOn == 1)
        AppendLine(kMainLogName, text);
    if (registry_.DebugON == 1)
        SendToDebugForm(text, false, 0);
}

void TVIRKLogs::LogCall(const QString& text) {
    if (registry_.DebugFileOn == 1)
        AppendLine(kCallLogName, text);
}

void TVIRKLogs::LogTemperature(const QString& text) {
    if (registry_.DebugTempFileOn == 1)
        AppendLine(kTemperatureLogName, text);
}

void TVIRKLogs::LogNumber(const QString& text, int n) {
    if (registry_.DebugFileOn == 1)
        AppendLine(kMainLogName, text);
    if (registry_.DebugON == 1)
        SendToDebugForm(text, true, n);
}

// Holding fileMutex_ keeps a concurrent AppendLine from writing while the files are removed; the
// next append recreates the file.
void TVIRKLogs::DeleteMainAndCallLogs() {
    QMutexLocker lock(&fileMutex_);
    QFile::remove(LogPath(kMainLogName));
    QFile::remove(LogPath(kCallLogName));
}

void TVIRKLogs::SetDebugForm(TLogWindow* form) {
    QMutexLocker lock(&formMutex_);
    debugForm_ = form;
    // The guard tracks the window's LogReceiver object, which is also the target of queued
    // deliveries; a null form clears both and ends delivery to the debug window.
    debugFormGuard_ = form != nullptr ? form->LogReceiver() : nullptr;
}
