/*
 * Loads and saves the application settings record through one table, StoredValues. Each entry
 * names a value, its written spelling, its group and the record field it fills. Load picks the
 * user scope when it holds any key, otherwise the system scope. When neither scope holds anything,
 * Load stores the installation defaults as a first start. Otherwise it reads every table entry
 * through GroupKeys without regard to case and falls back to defaults value by value. Save always
 * writes to the user scope and removes other-case spellings, so one copy of each value remains.
 */
#include "virklink/settings/TVIRKRegistry.h"

#include <QDir>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>

#include <vector>

namespace {

const char* const kOrganisation = "orv";
const char* const kApplication = "VIRK";
const char* const kCannotReadKey = "Cannot read keySOFTWARE\\orv\\VIRK\\";
// The read failure text is followed by a per-value detail such as "Missing value DGain"; the write
// failure text is followed by a StatusText reason.
const char* const kUnableToRead = "Unable to read from registry.\r";
const char* const kUnableToWrite = "Unable to write to registry.\r";

enum class Kind { Int, Flag, Text };
// Group selects the settings group: Main is the root, while KYV and CC are sub-groups.
enum class Group { Main, KYV, CC };

// One stored value: its name, the spelling the writer uses, where it lives and which field
// holds it. The table order is the load and save order.
struct StoredValue {
    const char* name;
    // The spelling used by Save; Load finds the value under any case.
    const char* writtenAs;
    Kind kind;
    Group group;
    // A required value that cannot be read marks the load as failed and adds a message; an
    // optional one falls back silently.
    bool required;
    // Exactly one of the three member pointers is set, the one matching kind.
    int32_t TVIRKRegistry::*intField = nullptr;
    bool TVIRKRegistry::*flagField = nullptr;
    QString TVIRKRegistry::*textField = nullptr;
    // Folder texts get a trailing slash when loaded.
    bool isFolder = false;
};

StoredValue Int(const char* name, const char* writtenAs, int32_t TVIRKRegistry::*f, bool required,
                Group group = Group::Main) {
    // A null writtenAs means the name itself is the written spelling.
    StoredValue v{name, writtenAs ? writtenAs : name, Kind::Int, group, required};
    v.intField = f;
    return v;
}

StoredValue Flag(const char* name, const char* writtenAs, bool TVIRKRegistry::*f, bool required,
                 Group group = Group::Main) {
    StoredValue v{name, writtenAs ? writtenAs : name, Kind::Flag, group, required};
    v.flagField = f;
    return v;
}

StoredValue Text(const char* name, const char* writtenAs, QString TVIRKRegistry::*f, bool required,
                 Group group = Group::Main, bool isFolder = false) {
    StoredValue v{name, writtenAs ? writtenAs : name, Kind::Text, group, required};
    v.textField = f;
    v.isFolder = isFolder;
    return v;
}

using R = TVIRKRegistry;

const std::vector<StoredValue>& StoredValues() {
    // Order matters here: every required value, savepath among them, comes before the first
    // optional one, and Load relies on that to rebuild path defaults from the stored savepath.
    static const std::vector<StoredValue> values = {
        // Required values.
        Int("OverCS", nullptr, &R::OverCS, true),
        Int("WBMode", nullptr, &R::WBMode, true),
        Int("Gamma", nullptr, &R::Gamma, true),
        Int("LiveVidMode", nullptr, &R::LiveVidMode, true),
        Int("Chroma", nullptr, &R::Chroma, true),
        Int("Enhance", nullptr, &R::Enhance, true),
        Int("DTRIG", nullptr, &R::DTRIG, true),
        Int("DSHUTT", nullptr, &R::DSHUTT, true),
        Int("DGain", nullptr, &R::DGain, true),
        Int("DefDShift", nullptr, &R::DefDShift, true),
        Int("DFPS", nullptr, &R::DFPS, true),
        Int("FINFOON", nullptr, &R::FINFOON, true),
        Text("CodecName", "codecName", &R::CodecName, true),
        Int("CodecFCC", nullptr, &R::CodecFCC, true),
        Int("CodecQual", "codecQual", &R::CodecQual, true),
        Text("DebugPath", "Debugpath", &R::DebugPath, true, Group::Main, true),
        Int("DebugON", "debugon", &R::DebugON, true),
        Int("OverwriteLog", nullptr, &R::OverwriteLog, true),
        Int("DebugFileOn", "debugfileon", &R::DebugFileOn, true),
        Int("DebugTempFileOn", "debugtempfileon", &R::DebugTempFileOn, true),
        Text("savepath", "Savepath", &R::savepath, true, Group::Main, true),
        Text("OpenPath", "Openpath", &R::OpenPath, true, Group::Main, true),
        Int("Backcolor", "backcolor", &R::Backcolor, true),
        Int("ForceCM", nullptr, &R::ForceCM, true),
        Int("SOUT", nullptr, &R::SOUT, true),
        Int("SIN", nullptr, &R::SIN, true),
        Int("TX", nullptr, &R::TX, true),
        Int("LiveArm", nullptr, &R::LiveArm, true),
        // Values with defaults.
        Int("fontsize", nullptr, &R::fontsize, false),
        Int("LowLight", "lowlight", &R::LowLight, false),
        Int("AutoConnect", nullptr, &R::AutoConnect, false),
        Int("DefPlayS", nullptr, &R::DefPlayS, false),
        Int("ARSF", nullptr, &R::ARSF, false),
        Int("AREF", nullptr, &R::AREF, false),
        Text("ARSaveName", nullptr, &R::ARSaveName, false),
        Text("ARSavePath", nullptr, &R::ARSavePath, false, Group::Main, true),
        Flag("ARAllSegs", nullptr, &R::ARAllSegs, false),
        Flag("ARActive", nullptr, &R::ARActive, false),
        Int("BulkCam", nullptr, &R::BulkCam, false),
        Int("AllCamDown", nullptr, &R::AllCamDown, false),
        Int("DefDownSF", nullptr, &R::DefDownSF, false),
        Int("DefDownEF", nullptr, &R::DefDownEF, false),
        Int("DefDown", nullptr, &R::DefDown, false),
        Int("GbufferCount", "Gbuffercount", &R::GbufferCount, false),
        Int("GMaxBuffers", nullptr, &R::GMaxBuffers, false),
        Flag("IncludeE", nullptr, &R::IncludeE, false),
        Int("E64Mode", nullptr, &R::E64Mode, false),
        Int("E64XRT", nullptr, &R::E64XRT, false),
        Text("EScratchFile", nullptr, &R::EScratchFile, false),
        Int("E64XRTA", nullptr, &R::E64XRTA, false),
        Int("E64SUI", nullptr, &R::E64SUI, false),
        Text("KYFStreamFile", nullptr, &R::KYFStreamFile, false),
        Flag("KYFStream", nullptr, &R::KYFStream, false),
        Flag("IgnoreUpscaling", nullptr, &R::IgnoreUpscaling, false),
        Flag("Downgrade1280", nullptr, &R::Downgrade1280, false),
        Int("E10264", nullptr, &R::E10264, false),
        Text("GenieAddress", nullptr, &R::GenieAddress, false),
        // Sub-groups.
        Flag("IsKYV", nullptr, &R::IsKYV, false, Group::KYV),
        Text("StreamFile", nullptr, &R::StreamFile, false, Group::KYV),
        Flag("IncludeCC", nullptr, &R::IncludeCC, false, Group::CC),
        Text("CCLibrary", nullptr, &R::CCLibrary, false, Group::CC),
    };
    return values;
}

QString GroupName(Group g) {
    switch (g) {
    case Group::KYV:
        return QStringLiteral("KYV");
    case Group::CC:
        return QStringLiteral("CC");
    case Group::Main:
        break;
    }
    // The main group has no name, so beginGroup with it stays at the settings root.
    return {};
}

// The stored keys of one group by their lower-case spelling, for case-insensitive reading.
class GroupKeys {
public:
    GroupKeys(QSettings& settings, Group group) {
        const QString name = GroupName(group);
        if (!name.isEmpty()) {
            // Main keeps exists_ true; a sub-group exists when any stored group matches its name
            // without regard to case.
            exists_ = settings.childGroups().contains(name, Qt::CaseInsensitive);
            // The stored spelling becomes the prefix, e.g. "kyv/" for a group written in lower
            // case; when there are several spellings, the last one listed wins.
            for (const QString& g : settings.childGroups())
                if (g.compare(name, Qt::CaseInsensitive) == 0)
                    prefix_ = g + QLatin1Char('/');
        }
        // A missing sub-group leaves keys_ empty, so every Find returns nothing.
        if (!name.isEmpty() && !exists_)
            return;
        settings.beginGroup(prefix_);
        for (const QString& key : settings.childKeys())
            keys_.insert(key.toLower(), key);
        settings.endGroup();
    }
    bool Exists() const { return exists_; }
    // Full key of a stored value, or an empty text when it is not stored.
    QString Find(const char* name) const {
        const auto it = keys_.constFind(QString::fromLatin1(name).toLower());
        // Example: "DebugPath" with a stored "Debugpath" in the main group returns "Debugpath"; in
        // KYV, a stored "iskyv" returns the prefix plus "iskyv".
        return it == keys_.constEnd() ? QString() : prefix_ + it.value();
    }

private:
    bool exists_ = true;
    QString prefix_;
    QHash<QString, QString> keys_;
};

bool ReadInt(const QVariant& v, int32_t& out) {
    if (!v.isValid())
        return false;
    bool ok = false;
    // Reading through text accepts integers stored as numbers or as strings, with surrounding
    // spaces; "1.5" or an empty text fail and leave `out` unchanged.
    const int value = v.toString().trimmed().toInt(&ok);
    if (ok)
        out = value;
    return ok;
}

bool ReadFlag(const QVariant& v, bool& out) {
    const QString text = v.toString().trimmed().toLower();
    // Case is ignored, so "TRUE" counts; any other text must be an integer where nonzero means
    // true, e.g. "2" gives true and "yes" fails.
    if (text == QLatin1String("true"))
        return out = true, true;
    if (text == QLatin1String("false"))
        return out = false, true;
    int32_t n = 0;
    if (!ReadInt(v, n))
        return false;
    out = n != 0;
    return true;
}

bool IsText(const QVariant& v) {
    // A value held as another type, such as a number, counts as not text.
    return v.isValid() && (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray);
}

QSettings::Scope ScopeWithValues(bool& found) {
    found = true;
    {
        QSettings user(QSettings::UserScope, kOrganisation, kApplication);
        user.setFallbacksEnabled(false);
        if (user.status() == QSettings::NoError && !user.allKeys().isEmpty())
            return QSettings::UserScope;
    }
    {
        QSettings system(QSettings::SystemScope, kOrganisation, kApplication);
        system.setFallbacksEnabled(false);
        if (system.status() == QSettings::NoError && !system.allKeys().isEmpty())
            return QSettings::SystemScope;
    }
    // Neither scope holds a key: found is false, and the user scope, where Save writes, is
    // returned.
    found = false;
    return QSettings::UserScope;
}

QString StatusText(QSettings::Status status) {
    switch (status) {
    case QSettings::AccessError:
        return QStringLiteral("Access denied to the settings file.");
    case QSettings::FormatError:
        return QStringLiteral("The settings file is damaged.");
    case QSettings::NoError:
        break;
    }
    // NoError maps to an empty text, so a message then gets no reason appended.
    return {};
}

} // namespace

QString WithTrailingSlash(const QString& folder) {
    // This check keeps an empty folder empty; without it, an empty folder would come back as "/".
    if (folder.isEmpty())
        return folder;
    QString f = folder;
    // Trailing slashes are cut before one is added: "a//" gives "a/", while "/" and "//" both give
    // "/".
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (f == QLatin1String("/"))
        return f;
    return f + QLatin1Char('/');
}

QString TVIRKRegistry::DefaultDataFolder() {
    // GenericDataLocation plus "/orv/VIRK", ending in a slash so file names can be appended
    // directly.
    return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/orv/VIRK"));
}

TVIRKRegistry TVIRKRegistry::InstallationDefaults(const QString& dataFolder) {
    // The slash is ensured once, so every derived path below is the data folder plus a relative
    // name.
    const QString data = WithTrailingSlash(dataFolder);
    TVIRKRegistry r;
    // Required values: a working camera setup with white balance and gamma off.
    r.OverCS = 0;
    r.WBMode = 0;
    r.Gamma = 0;
    r.LiveVidMode = 0;
    r.Chroma = 4; // "100%"
    r.Enhance = 0;
    r.DTRIG = 0;
    r.DSHUTT = 1000; // open shutter at the default rate
    r.DGain = 6;     // "0 db"
    r.DefDShift = 0;
    r.DFPS = 1000;
    r.FINFOON = 1;
    r.CodecName.clear();
    r.CodecFCC = 0; // uncompressed
    r.CodecQual = 10000;
    r.DebugPath = data + QStringLiteral("Logs/");
    r.DebugON = 0;
    r.OverwriteLog = 0;
    r.DebugFileOn = 0;
    r.DebugTempFileOn = 0;
    r.savepath = data + QStringLiteral("Recordings/");
    // OpenPath and both stream files build on savepath, so they must come after its assignment.
    r.OpenPath = r.savepath;
    r.Backcolor = 0;
    r.ForceCM = 0;
    r.SOUT = 3; // keep the camera's own sync settings
    r.SIN = 4;
    r.TX = 0;
    r.LiveArm = 0;
    // Values with defaults.
    r.fontsize = 8;
    r.LowLight = 0;
    r.AutoConnect = 0;
    r.DefPlayS = 5;
    r.ARSF = 0;
    r.AREF = 0;
    r.ARSaveName = QStringLiteral("KYAutoRun");
    r.ARSavePath = data;
    r.ARAllSegs = false;
    r.ARActive = false;
    r.BulkCam = 0;
    r.AllCamDown = 0;
    r.DefDownSF = 0;
    r.DefDownEF = 0;
    r.DefDown = 0;
    r.GbufferCount = 3100;
    r.GMaxBuffers = 9999;
    r.IncludeE = false;
    r.E64Mode = 0;
    r.E64XRT = 65;
    r.EScratchFile = data + QStringLiteral("KYScratch.kye");
    r.E64XRTA = 0;
    r.E64SUI = 15;
    r.KYFStreamFile = r.savepath + QStringLiteral("KY_E_STREAM.KYF");
    r.KYFStream = false;
    r.IgnoreUpscaling = false;
    r.Downgrade1280 = false;
    r.E10264 = 0;
    r.IsKYV = false;
    r.StreamFile = r.savepath + QStringLiteral("KY_E_STREAM.BIN");
    r.IncludeCC = true;
    return r;
}

TVIRKRegistry::Result TVIRKRegistry::Load(const QString& dataFolder) {
    Result result;
    // Transparent is not in the table; it is kept here and restored after each whole-record
    // assignment below.
    const bool transparent = Transparent;
    bool found = false;
    const QSettings::Scope scope = ScopeWithValues(found);
    TVIRKRegistry defaults = InstallationDefaults(dataFolder);

    if (!found) {
        // First start: nothing stored anywhere. Use working values and store them so the
        // next start reads the same.
        *this = defaults;
        Transparent = transparent;
        result.firstStart = true;
        QDir().mkpath(savepath);
        QDir().mkpath(DebugPath);
        Result saved = Save();
        // result.ok then reflects only the save, together with its messages.
        result.ok = saved.ok;
        result.messages += saved.messages;
        return result;
    }

    QSettings settings(scope, kOrganisation, kApplication);
    settings.setFallbacksEnabled(false);
    result.usedSystemScope = scope == QSettings::SystemScope;
    // A scope that cannot be read gives the installation defaults with ok false, and nothing is
    // saved.
    if (settings.status() != QSettings::NoError) {
        *this = defaults;
        result.ok = false;
        result.messages << QString::fromLatin1(kCannotReadKey);
        return result;
    }

    *this = TVIRKRegistry();
    // The reset used the type's own initial values, not the installation defaults, and these are
    // what a skipped sub-group keeps.
    Transparent = transparent;
    // Each group's stored keys are listed once up front; the loop below only looks names up.
    const GroupKeys mainKeys(settings, Group::Main);
    const GroupKeys kyvKeys(settings, Group::KYV);
    const GroupKeys ccKeys(settings, Group::CC);
    bool savepathRead = false;

    for (const StoredValue& value : StoredValues()) {
        const GroupKeys& keys = value.group == Group::KYV  ? kyvKeys
                                : value.group == Group::CC ? ccKeys
                                                           : mainKeys;
        if (!keys.Exists())
            continue; // a missing sub-group leaves its values false or empty
        if (!savepathRead && !value.required) {
            // Defaults that build on the download folder use the stored one.
            defaults = InstallationDefaults(dataFolder);
            defaults.KYFStreamFile = savepath + QStringLiteral("KY_E_STREAM.KYF");
            defaults.StreamFile = savepath + QStringLiteral("KY_E_STREAM.BIN");
            savepathRead = true;
        }
        const QString key = keys.Find(value.name);
        // A name that is not stored gives an invalid QVariant, which each reader below treats as
        // absent.
        const QVariant stored = key.isEmpty() ? QVariant() : settings.value(key);
        switch (value.kind) {
        case Kind::Int:
            if (!ReadInt(stored, this->*value.intField)) {
                // A missing or unparsable integer takes the default, for optional and required
                // values alike.
                this->*value.intField = defaults.*value.intField;
                if (value.required) {
                    // The stored record lacks a value it needs: say so, but keep reading
                    // the rest instead of leaving every later value at zero.
                    result.ok = false;
                    result.messages << QString::fromLatin1(kUnableToRead) +
                                           (stored.isValid() ? QStringLiteral("Invalid integer value for ")
                                                             : QStringLiteral("Missing value ")) +
                                           QString::fromLatin1(value.name);
                }
            }
            break;
        case Kind::Flag:
            if (!ReadFlag(stored, this->*value.flagField))
                this->*value.flagField = defaults.*value.flagField;
            break;
        case Kind::Text:
            // An absent text is cleared, not defaulted, so a missing ARSaveName loads as empty
            // rather than "KYAutoRun".
            if (!stored.isValid())
                (this->*value.textField).clear();
            else if (IsText(stored))
                this->*value.textField = stored.toString();
            else
                this->*value.textField = value.required ? QString() : defaults.*value.textField;
            if (value.isFolder)
                this->*value.textField = WithTrailingSlash(this->*value.textField);
            break;
        }
    }
    // ARActive is never carried over from the stored settings; each load starts with it off.
    ARActive = false;
    return result;
}

TVIRKRegistry::Result TVIRKRegistry::Save() const {
    Result result;
    // Always the user scope, even when Load read the system scope; the user scope then wins on the
    // next Load.
    QSettings settings(QSettings::UserScope, kOrganisation, kApplication);
    settings.setFallbacksEnabled(false);
    // An unwritable store fails at once with the access-denied reason and writes nothing.
    if (!settings.isWritable()) {
        result.ok = false;
        result.messages << QString::fromLatin1(kUnableToWrite) + StatusText(QSettings::AccessError);
        return result;
    }
    for (const StoredValue& value : StoredValues()) {
        const QString group = GroupName(value.group);
        const QString writtenAs = QString::fromLatin1(value.writtenAs);
        // Drop spellings of this name that differ in case so only one copy remains.
        if (!group.isEmpty()) {
            // A sub-group spelled in another case, e.g. "kyv", is removed whole; all its values
            // are in the table, so the loop writes them again under the exact name.
            for (const QString& g : settings.childGroups())
                if (g != group && g.compare(group, Qt::CaseInsensitive) == 0) {
                    settings.remove(g);
                }
        }
        settings.beginGroup(group);
        // Inside the group, keys that differ from the written spelling only in case are dropped,
        // e.g. "debugpath" before "Debugpath" is written.
        for (const QString& key : settings.childKeys())
            if (key != writtenAs && key.compare(writtenAs, Qt::CaseInsensitive) == 0)
                settings.remove(key);
        switch (value.kind) {
        case Kind::Int:
            settings.setValue(writtenAs, this->*value.intField);
            break;
        case Kind::Flag:
            // Flags are stored as 1 or 0, which ReadFlag reads back as integers.
            settings.setValue(writtenAs, (this->*value.flagField) ? 1 : 0);
            break;
        case Kind::Text:
            settings.setValue(writtenAs, this->*value.textField);
            break;
        }
        settings.endGroup();
    }
    // sync() flushes now, so the status check covers this save.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        result.ok = false;
        result.messages << QString::fromLatin1(kUnableToWrite) + StatusText(settings.status());
    }
    return result;
}
