#pragma once
// Manual tracking ("reticle") records of a camera and their comma-separated files.
//
// Records: at most one RetFrame per frame, kept sorted by frame number in
// AnalysisState::Reticle. A reticle file is text with "." as the decimal separator in every
// locale:
//   ORV VIRK512
//   Calibration : 1 Pixel = <scale> <unit>
//   Frame No,Time,X,Y,PointNo,<date>,<time>,R,G,B
//   <frame>,<time>,<x>,<y>,<point>, , ,<red>,<green>,<blue>,     one line per set point
// time, x and y fixed with 7 decimals rounded to 4 significant digits; a monochrome camera
// writes its grey value three times.

#include "virklink/analysis/calibration/AnalysisRecords.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace calibration {

constexpr const char* kReticleFileTag = "ORV VIRK512";
constexpr std::size_t kRetFrameSize = 248;

// Seconds of frame `frame` at `fps` frames per second (single precision; 0 when fps is 0).
float ReticleTime(int32_t frame, double fps);

// The record of `frame`, or null.
RetFrame* FindRetFrame(std::vector<RetFrame>& records, int32_t frame);
const RetFrame* FindRetFrame(const std::vector<RetFrame>& records, int32_t frame);
// The record of `frame`, created (all points unset) and inserted in order when missing.
RetFrame& FindOrAddRetFrame(std::vector<RetFrame>& records, int32_t frame);
// Sets point `index` (0..9) of frame `frame`: its time, position and colour.
void SetRetPoint(std::vector<RetFrame>& records, int32_t frame, double fps, int index, QPointF position,
                 QRgb colour);
// "Delete": unsets point `index` of frame `frame`.
void DeleteRetPoint(std::vector<RetFrame>& records, int32_t frame, int index);
// "Delete ALL": removes the record of frame `frame`.
void DeleteRetFrame(std::vector<RetFrame>& records, int32_t frame);

// The record as the 248 bytes of its layout (little-endian) and back.
std::array<uint8_t, kRetFrameSize> SerializeRetFrame(const RetFrame& record);
RetFrame DeserializeRetFrame(const std::array<uint8_t, kRetFrameSize>& bytes);

// The reticle file's text for the records from `firstFrame` to `lastFrame`, stamped `now`.
struct TReticleFileHeader {
    double scale = 1.0;
    QString unit = QStringLiteral("Pixels");
    bool colour = false;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    QDateTime now;
};
QByteArray ReticleFileText(const std::vector<RetFrame>& records, const TReticleFileHeader& header);
// Writes the file (replacing it only once the whole text is written); "" or the error text.
QString WriteReticleFile(const QString& path, const std::vector<RetFrame>& records,
                         const TReticleFileHeader& header);

// Reads a reticle file into `records` (merged: records present stay and take the file's points).
// `message` is "" on success, else "File Not Found", "Invalid Reticle File" (nothing loaded) or
// the conversion error that stopped the load (the lines before it stay loaded).
struct TReticleLoad {
    QString message;
    int points = 0; // points read
};
TReticleLoad ReadReticleFile(const QString& path, std::vector<RetFrame>& records);
TReticleLoad ReadReticleText(const QByteArray& text, std::vector<RetFrame>& records);

} // namespace calibration
