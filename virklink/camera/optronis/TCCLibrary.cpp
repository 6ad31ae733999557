/*
 * Owns the run-time load of the camera client library and the table of its resolved entry points.
 * Load fills a local CCApi through the KESTRYL_CC_ENTRY macro expanded over the entry list and
 * copies it into api_ only when every name resolved. Unload clears the table before releasing the
 * file, and CountCameras loads on demand before querying the network. CCLibrary hands out one
 * function-local static instance.
 */
#include "virklink/camera/optronis/TCCLibrary.h"

#include "virklink/settings/LogHelpers.h"

#include <QtGlobal>

#include <QDebug>

// Only a loaded library is unloaded, so a default-constructed or failed instance is destroyed
// without touching the file.
TCCLibrary::~TCCLibrary() {
    if (loaded_) {
        qDebug("Unloading Optronis");
        Unload();
        qDebug("Optronis Unloaded");
    }
}

QString TCCLibrary::ChooseFile(const QString& configured) {
    // The environment variable wins over the setting, and a setting of only whitespace counts as
    // unset.
    const QString fromEnvironment = qEnvironmentVariable(kEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return QString::fromLatin1(kDefaultFile);
}

bool TCCLibrary::Load(const QString& file) {
    // An already loaded library is reused even when file names another one.
    if (loaded_)
        return true;
    error_.clear();
    library_.setFileName(file);
    if (!library_.load()) {
        error_ = QString::fromLatin1(kCannotLoad) + QStringLiteral(" (") + library_.errorString() +
                 QLatin1Char(')');
        Log(error_);
        return false;
    }
    CCApi api;
    QStringList missing;
#define KESTRYL_CC_ENTRY(name)                                                                               \
    api.name = reinterpret_cast<decltype(api.name)>(library_.resolve(#name));                                \
    if (api.name == nullptr)                                                                                 \
        missing << QStringLiteral(#name);
#include "virklink/camera/optronis/Cam600Entries.inc"
#undef KESTRYL_CC_ENTRY
    if (!missing.isEmpty()) {
        // A library without every entry point is not used at all.
        error_ = QString::fromLatin1(kCannotLoad) + QStringLiteral(" (") + file +
                 QStringLiteral(" has no entry point ") + missing.join(QStringLiteral(", ")) +
                 QLatin1Char(')');
        Log(error_);
        library_.unload();
        return false;
    }
    api_ = api;
    loaded_ = true;
    Log(QStringLiteral("Optronis library loaded : ") + library_.fileName());
    return true;
}

void TCCLibrary::Unload() {
    // The pointers are cleared before the unload so none into the unmapped file is kept.
    api_ = CCApi{};
    if (loaded_)
        library_.unload();
    loaded_ = false;
}

int32_t TCCLibrary::CountCameras(const QString& file) {
    // -2 when loading fails, -1 when the network does not start; otherwise the library's count is
    // passed through unchanged.
    if (!Load(file))
        return -2;
    if (api_.CAM_InitGigE() != 0)
        return -1;
    return api_.CAM_GetNumCameras();
}

TCCLibrary& CCLibrary() {
    static TCCLibrary library;
    return library;
}
