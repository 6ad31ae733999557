#pragma once
// The application-wide settings record. It is stored with QSettings under the organisation
// "orv" and application "VIRK" (user scope, falling back to the system scope on read), with
// the two sub-groups "KYV" and "CC". Field names are the stored value names so every window
// reads a setting by the name an operator or a support engineer sees in the file.
//
// Threading: the record is loaded once on the GUI thread before any window exists and is
// changed and saved only on the GUI thread. Other threads may read plain fields but must not
// write them.

#include <QString>
#include <QStringList>

#include <cstdint>

class TVIRKRegistry {
public:
    // --- main group, values the load requires -------------------------------------------
    int32_t OverCS = 0;
    int32_t WBMode = 0;
    int32_t Gamma = 0;
    int32_t LiveVidMode = 0;
    int32_t Chroma = 0;
    int32_t Enhance = 0;
    int32_t DTRIG = 0;
    int32_t DSHUTT = 0;
    int32_t DGain = 0;
    int32_t DefDShift = 0;
    int32_t DFPS = 0;
    int32_t FINFOON = 0;
    QString CodecName;
    int32_t CodecFCC = 0;
    int32_t CodecQual = 0;
    QString DebugPath;
    int32_t DebugON = 0;
    int32_t OverwriteLog = 0;
    int32_t DebugFileOn = 0;
    int32_t DebugTempFileOn = 0;
    QString savepath;
    QString OpenPath;
    int32_t Backcolor = 0;
    int32_t ForceCM = 0;
    int32_t SOUT = 0;
    int32_t SIN = 0;
    int32_t TX = 0;
    int32_t LiveArm = 0;

    // --- main group, values with defaults ---------------------------------------------------
    int32_t fontsize = 0;
    int32_t LowLight = 0;
    int32_t AutoConnect = 0;
    int32_t DefPlayS = 0;
    int32_t ARSF = 0;
    int32_t AREF = 0;
    QString ARSaveName;
    QString ARSavePath;
    bool ARAllSegs = false;
    bool ARActive = false;
    int32_t BulkCam = 0;
    int32_t AllCamDown = 0;
    int32_t DefDownSF = 0;
    int32_t DefDownEF = 0;
    int32_t DefDown = 0;
    int32_t GbufferCount = 0;
    int32_t GMaxBuffers = 0;
    bool IncludeE = false;
    int32_t E64Mode = 0;
    int32_t E64XRT = 0;
    QString EScratchFile;
    int32_t E64XRTA = 0;
    int32_t E64SUI = 0;
    QString KYFStreamFile;
    bool KYFStream = false;
    bool IgnoreUpscaling = false;
    bool Downgrade1280 = false;
    int32_t E10264 = 0;
    // The Genie camera to connect: an IPv4 address or a GigE Vision device id; empty: the first
    // camera that answers discovery.
    QString GenieAddress;

    // --- group "KYV" ----------------------------------------------------------------------
    bool IsKYV = false;
    QString StreamFile;

    // --- group "CC" -----------------------------------------------------------------------
    bool IncludeCC = false;
    // The Optronis client library to load; empty: libcam600.so on the library search path (the
    // environment variable KESTRYL_CC_LIBRARY, when set, names it instead).
    QString CCLibrary;

    // Kept only while the program runs, never stored: annotation background transparent.
    bool Transparent = false;
    // Kept only while the program runs, never stored: connect when the main window is first
    // shown, as AutoConnect 1 does, for this run only (the program's start options set it).
    bool AutoConnectThisRun = false;

    // Outcome of Load/Save. Messages are the operator texts; the caller shows them.
    struct Result {
        bool ok = true;
        bool firstStart = false; // nothing was stored: working defaults were written
        bool usedSystemScope = false;
        QStringList messages;
    };

    // The values a fresh installation carries. `dataFolder` ends with "/" and holds the
    // default download, open, log and scratch locations.
    static TVIRKRegistry InstallationDefaults(const QString& dataFolder);

    // The user's data folder for this application (QStandardPaths), ending with "/".
    static QString DefaultDataFolder();

    // Reads the record from the user scope, or from the system scope when the user scope
    // holds nothing. With nothing stored at all, the installation defaults are used and
    // written to the user scope. `ARActive` is false afterwards whatever was stored.
    Result Load(const QString& dataFolder = DefaultDataFolder());

    // Writes every value to the user scope with its written-as spelling, removing any stored
    // spelling of the same name that differs only in case.
    Result Save() const;
};

// Makes `folder` end with exactly one "/" (an empty text stays empty).
QString WithTrailingSlash(const QString& folder);
