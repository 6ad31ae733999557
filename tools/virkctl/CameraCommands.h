// The camera commands of virkctl: list, info, get, set, call, record, download. Each opens the
// driver, does its work and returns the result as JSON; failures throw CliError.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace virkctl {

struct FrameRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// "FIRST:LAST" with optional signs ("-10:20"); throws CliError otherwise or when FIRST > LAST.
FrameRange parseFrameRange(const std::string& text);

struct Aoi {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
};

// "T,L,B,R"; throws CliError unless four non-negative integers with T < B and L < R.
Aoi parseAoi(const std::string& text);

struct SetOptions {
    std::int32_t segment = 0;
    std::optional<std::int32_t> fps;
    std::optional<std::int32_t> shutter;
    std::optional<std::int32_t> gain;
    std::optional<std::string> aoi;
    std::optional<std::int32_t> triggerPercent;
    std::optional<std::int32_t> triggerFrames;
};

struct RecordOptions {
    std::optional<std::int32_t> frames;
    std::optional<std::int32_t> segment;
    bool waitTrigger = false; // otherwise a software trigger once the camera is armed
    double timeoutSeconds = 30.0;
    std::string downloadFile; // empty: no download
    std::optional<std::string> range;
    bool progressOnTerminal = false;
};

struct DownloadOptions {
    std::int32_t segment = 1;
    std::optional<std::string> range;
    std::string outFile;
    bool progressOnTerminal = false;
};

nlohmann::ordered_json listCameras();
nlohmann::ordered_json cameraInfo(std::int32_t camId);
nlohmann::ordered_json getSettings(std::int32_t camId, std::int32_t segment);
nlohmann::ordered_json setSettings(std::int32_t camId, const SetOptions& options);
nlohmann::ordered_json recordSegment(std::int32_t camId, const RecordOptions& options);
nlohmann::ordered_json downloadSegment(std::int32_t camId, const DownloadOptions& options);

struct CallOptions {
    std::string method;
    std::vector<std::string> words;
    std::string outFile;
    bool connect = true;
};
// Calls one IKyDrv method; `failed` is set when the HRESULT is a failure.
nlohmann::ordered_json callDriver(const CallOptions& options, bool& failed);
nlohmann::ordered_json listMethods();

// Ctrl-C (and SIGTERM) set a flag the long commands look at instead of ending the process.
void installInterruptHandler();
bool interrupted();

} // namespace virkctl
