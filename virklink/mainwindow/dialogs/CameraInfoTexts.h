#pragma once
// How the camera information of a VIRK camera is written for the operator (the About window and
// the camera information window show the same texts).
//
// Threading: plain functions; any thread.

#include <QString>

#include <cstdint>

struct TModSizeText {
    QString size; // empty for a memory configuration the table does not know
    QString unit; // "GB" or "MB"
};

// "Mod Size" by the memory configuration value; configuration 32 depends on the memory size.
TModSizeText ModSizeText(int32_t memoryConfig, int32_t memorySize);
// Sync input and output texts; empty for values without a text.
QString SyncInText(int32_t mode);
QString SyncOutText(int32_t mode);
// FPGA versions: four upper-case hexadecimal digits.
QString FpgaVersionText(uint32_t version);
// "dd/mm/yy" from the settings record's two-character fields.
QString ImageDateText(const QString& day, const QString& month, const QString& year);
// Identity fields: at most 16 characters, trailing padding removed.
QString IdentityText(const QString& field);
