#pragma once
// The firmware versions a connected camera is expected to carry, from the section "FIRMWARE" of
// "virk.ini". The file lies beside the program; an installation that keeps it with the settings
// instead puts it in the settings folder. Every version that the file does not give as a whole
// number (or the whole file, when there is none) takes its default.
//
// The reader follows the old profile-file rules: section and key names without regard to case,
// the first occurrence wins, lines starting with ";" or "#" are comments, values trimmed and
// stripped of one pair of surrounding quotes.
//
// Threading: plain functions and a value record; any thread.

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

struct TFirmwareReferenceVersions {
    int32_t PXAV = 8054;     // camera program
    int32_t IMG_02V = 24890; // image FPGA of model "02"
    int32_t IMG_13V = 24890; // image FPGA of model "13"
    int32_t MEMV = 29253;    // memory FPGA
    int32_t CPUV = 16528;    // CPU FPGA

    QString sourceFile; // the file read; empty when none was found

    // Reads `path`; defaults for everything it lacks (all of them when it cannot be read).
    static TFirmwareReferenceVersions FromFile(const QString& path);
    // Reads the file LocateVirkIni() finds, or returns the defaults.
    static TFirmwareReferenceVersions Load();
};

// The folders searched for "virk.ini", in order: the program's folder, the settings folder.
QStringList VirkIniFolders();
// Full path of the first "virk.ini" in VirkIniFolders(), or an empty text.
QString LocateVirkIni();

// The values of one section of an ini file by upper-cased key. Empty when the file cannot be
// read or lacks the section.
QMap<QString, QString> ReadIniSection(const QString& path, const QString& section);
