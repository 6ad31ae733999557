/*
 * Function-local statics build the settings record and the logs on first use; the logs take the
 * record, so asking for the logs first still builds the record before them.
 */
#include "virklink/settings/Globals.h"

TVIRKRegistry& VIRKRegistry() {
    static TVIRKRegistry registry;
    return registry;
}

TVIRKLogs& VIRKLogs() {
    static TVIRKLogs logs(VIRKRegistry());
    return logs;
}

void Log(const QString& text) {
    VIRKLogs().Log(text);
}
void LogCall(const QString& text) {
    VIRKLogs().LogCall(text);
}
void LogTemperature(const QString& text) {
    VIRKLogs().LogTemperature(text);
}
void LogNumber(const QString& text, int n) {
    VIRKLogs().LogNumber(text, n);
}
