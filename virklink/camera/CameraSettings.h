#pragma once
// The application settings a camera object works with, as a value record. The camera layer
// never reads the process-wide settings record: the main window gives every camera a copy at
// construction and a new one whenever the preferences change (TBaseCamera::Settings).
// Field names are the stored value names of TVIRKRegistry. A back-end that needs further
// settings keeps them in a record of its own folder.

#include <cstdint>

class TVIRKRegistry;

struct CameraSettings {
    // Info overlay drawn after every GetFrame: 0 none, 1 style 1, 2 style 2 (panel).
    int32_t FINFOON = 0;
    int32_t fontsize = 0;         // overlay font size; 0 means 8
    bool Transparent = false;     // overlay text background
    bool IgnoreUpscaling = false; // no output-size resampling
    int32_t E64Mode = 0;          // 1 renames the Genie models in the overlay
    int32_t ForceCM = 0;          // 1 colour, 2 mono, otherwise as the camera says

    // Display settings a camera takes when it carries none of its own.
    int32_t WBMode = 0;
    int32_t Chroma = 0;
    int32_t Gamma = 0;
    int32_t Enhance = 0;

    // VIRK cameras: low-light preset row, live video mode, sync in and out at connection.
    int32_t LowLight = 0;
    int32_t LiveVidMode = 0;
    int32_t SIN = 0;
    int32_t SOUT = 0;

    // The values of `registry` this record carries.
    static CameraSettings FromRegistry(const TVIRKRegistry& registry);

    bool operator==(const CameraSettings&) const = default;
};
