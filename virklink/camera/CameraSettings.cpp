/*
 * Builds a CameraSettings value by copying fourteen registry fields by name; any other
 * CameraSettings field keeps its default value, and the registry itself is never changed.
 */
#include "virklink/camera/CameraSettings.h"

#include "virklink/settings/TVIRKRegistry.h"

CameraSettings CameraSettings::FromRegistry(const TVIRKRegistry& r) {
    CameraSettings s;
    s.FINFOON = r.FINFOON;
    s.fontsize = r.fontsize;
    s.Transparent = r.Transparent;
    s.IgnoreUpscaling = r.IgnoreUpscaling;
    s.E64Mode = r.E64Mode;
    s.ForceCM = r.ForceCM;
    s.WBMode = r.WBMode;
    s.Chroma = r.Chroma;
    s.Gamma = r.Gamma;
    s.Enhance = r.Enhance;
    s.LowLight = r.LowLight;
    s.LiveVidMode = r.LiveVidMode;
    s.SIN = r.SIN;
    s.SOUT = r.SOUT;
    return s;
}
