// `virkctl track`: tracking points through a KYF recording with the application's tracking
// engine (the file camera builds each display image, the points are located in it), results
// written as the Auto Tracking window's CSV or .xlsx files.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace virkctl {

struct TrackOptions {
    std::string file;                  // the KYF recording
    std::vector<std::string> points;   // "X,Y[,method[,size]]", frame pixels on the first frame
    std::optional<std::string> range;  // FIRST:LAST relative to the trigger (default all frames)
    std::optional<double> scale;       // length units per pixel (default 1)
    std::optional<std::string> unit;   // unit of the scale (default "Pixels")
    std::optional<std::string> origin; // "X,Y" in image pixels (default none)
    int spotPercent = 0;               // light/dark spots: % of the window's max/min (0: whole window)
    std::optional<std::string> csv;    // output files; several points add "_point<id>" to the name
    std::optional<std::string> xlsx;
    bool progressOnTerminal = false;
};

// Runs the tracking. A point that is lost stops the run: the results tracked so far are
// written and CliError names the point, its loss and the frame. Ctrl-C stops after the frame
// being tracked, also writing what was tracked (CliError(kExitInterrupted)).
nlohmann::ordered_json trackRecording(const TrackOptions& options);

// "quadrant, light, dark, correlation" for the help text.
std::string trackMethodNames();

} // namespace virkctl
