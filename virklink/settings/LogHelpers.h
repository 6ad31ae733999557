#pragma once
// The application's log helpers, for code that writes to the logs but has no business with the
// settings record (the camera layer, for one). They write through the process-wide TVIRKLogs;
// threading as there: callable from any thread.

class QString;

void Log(const QString& text);
void LogCall(const QString& text);
void LogTemperature(const QString& text);
void LogNumber(const QString& text, int n);
