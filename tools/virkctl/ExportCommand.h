// `virkctl export`: a KYF recording into an AVI video or TIFF/JPEG/BMP images through the
// application's export engine (the file camera builds each display image, ExportFrames writes it).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace virkctl {

struct ExportOptions {
    std::string file;                 // the KYF recording
    std::string format;               // avi, avi-grey, tif, jpg, bmp or mtif
    std::optional<std::string> codec; // FourCC of the AVI codec (default uncompressed "DIB ")
    std::optional<int> quality;       // 0..10000 (default: the codec's own)
    std::optional<std::string> range; // FIRST:LAST relative to the trigger (default all frames)
    int framesPerSecond = 25;         // written into the AVI
    std::string out;                  // folder + name; the format's extension replaces any given
    bool progressOnTerminal = false;
};

// Runs the export. Ctrl-C (or SIGTERM) stops it after the frame being written: the files keep
// every frame written so far, the AVI closed and playable, and CliError(kExitInterrupted) says so.
nlohmann::ordered_json exportRecording(const ExportOptions& options);

// "avi, avi-grey, tif, jpg, bmp, mtif" for the help text.
std::string exportFormatNames();

} // namespace virkctl
