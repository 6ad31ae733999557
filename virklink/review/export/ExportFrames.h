#pragma once
// The export engine: a frame range of a camera item (live camera holding a recording, or an
// opened file) into an AVI video, a numbered TIFF/JPEG/BMP sequence or one multi-page TIFF.
// Every frame is the item's display image as GetFrame builds it. No windows: the save dialog and
// the progress window (or virkctl) drive it through the request and the callbacks, on the
// thread that owns the camera (the callbacks run there too). The frames are encoded and written
// on a thread of the engine's own, overlapping with fetching the next frames.

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "virklink/review/export/ExportFileNames.h"

class TBaseCamera;

namespace review {

struct ExportRequest {
    TBaseCamera* camera = nullptr;
    std::string path; // folder + name; an extension is removed
    ExportFormat format = ExportFormat::Avi;
    int32_t start = 0; // frames relative to the trigger; end < start exports start alone
    int32_t end = 0;
    int framesPerSecond = 25;         // written into the AVI stream header
    std::string codecFourCC = "DIB "; // CodecFCC
    int codecQuality = 7500;          // CodecQual
    bool monoAvi = false;             // "8 Bit Mono Uncompressed AVI" (offered for 8-bit items only)
    bool quiet = false;               // called without the dialog: decides the depth of TIFF sequences
};

struct ExportCallbacks {
    // After each frame is fetched: k of n (the frame index from 0 and the last index), and the
    // status line "Frame k of n @ r fps".
    std::function<void(int k, int n, const std::string& status)> progress;
    // Shows each display image while it is exported (the optional image control).
    std::function<void(const QImage& image)> showImage;
    // Low disk space: true continues. Without it the export continues.
    std::function<bool(uint64_t needed, uint64_t available)> continueWithLowSpace;
    // Checked after every frame; true stops the export with every frame written so far kept.
    const std::atomic<bool>* abort = nullptr;
};

struct ExportResult {
    bool completed = false; // every frame of the range written
    bool aborted = false;   // stopped by the abort flag, or the operator refused to go on
    int framesWritten = 0;
    std::string error;              // what failed (the system's message and the path)
    std::string warning;            // a problem the export went on after
    std::vector<std::string> files; // files written, in order
};

// Bits per pixel of the exported images (8 or 24).
int ExportBitCount(ExportFormat format, bool colourItem, bool quiet, bool monoAvi);
// The space an export needs: mosaic width x height x frames + 2048 bytes, times 3 at 24 bits.
uint64_t ExportSpaceNeeded(int mosaicWidth, int mosaicHeight, int64_t frames, int bitCount);

// Runs the export. The item's SpeedBoost is off during it and restored at the end.
ExportResult ExportFrames(const ExportRequest& request, const ExportCallbacks& callbacks);

} // namespace review
