#pragma once
// The binding to the Optronis client library (Cam600Api.h), loaded at run time. Every entry
// point is resolved by name; when the file cannot be loaded or lacks one of them the binding
// stays unloaded (nothing half-done) and Error() says why. The application keeps one binding
// for the whole process (CCLibrary()); tests may make their own.
//
// Which file: the environment variable KESTRYL_CC_LIBRARY when set, else the path the
// application's settings name, else "libcam600.so" on the library search path.
//
// Threading: Load and Unload on the GUI thread; the resolved entry points may be called from
// any thread (the library serialises its cameras itself).

#include "virklink/camera/optronis/Cam600Api.h"

#include <QLibrary>
#include <QString>

#include <cstdint>

// The library's entry points, by the names it exports them.
struct CCApi {
#define KESTRYL_CC_ENTRY(name) decltype(&::name) name = nullptr;
#include "virklink/camera/optronis/Cam600Entries.inc"
#undef KESTRYL_CC_ENTRY
};

class TCCLibrary {
public:
    static constexpr const char* kDefaultFile = "libcam600.so";
    static constexpr const char* kEnvironmentVariable = "KESTRYL_CC_LIBRARY";
    // The operator's message when the library cannot be used.
    static constexpr const char* kCannotLoad = "Cannot load CC library. Ensure Libraries are installed";

    TCCLibrary() = default;
    ~TCCLibrary();
    TCCLibrary(const TCCLibrary&) = delete;
    TCCLibrary& operator=(const TCCLibrary&) = delete;

    // The file to load: the environment variable, `configured` (the setting), the default.
    static QString ChooseFile(const QString& configured);

    // Loads `file` and resolves every entry point; true when the binding is usable. Once
    // loaded, later calls return true without looking at `file` again.
    bool Load(const QString& file);
    void Unload();
    bool IsLoaded() const { return loaded_; }
    const CCApi& Api() const { return api_; }
    // Why the last Load failed: kCannotLoad followed by the cause.
    const QString& Error() const { return error_; }
    QString FileName() const { return library_.fileName(); }

    // Cameras on the network: -2 the library cannot be loaded, -1 no camera network, else the
    // count.
    int32_t CountCameras(const QString& file);

private:
    QLibrary library_;
    CCApi api_;
    bool loaded_ = false;
    QString error_;
};

// The process-wide binding the main window and its cameras use.
TCCLibrary& CCLibrary();
