/*
 * Maps fixed names to pictures, icons and animations held as Qt resource paths, registering the
 * two resource sets before the first load. Logos and animations are looked up by case-insensitive
 * name in small static tables of name/path pairs. Glyph paths are built from the matched entry of
 * a name list, and the fixed pictures go through Picture. Every function that loads something
 * calls EnsureRegistered first, so callers need no setup order; the name-list functions load
 * nothing and skip it.
 */
#include "virklink/resources/AppResources.h"

#include "virklink/display/InfoOverlay.h"

#include <QFile>

#include <vector>

// Resources of static libraries must be registered by hand; Q_INIT_RESOURCE must be called
// outside any namespace.
static void RegisterResources() {
    Q_INIT_RESOURCE(app_resources);
    Q_INIT_RESOURCE(display_badges);
}

namespace {

void EnsureRegistered() {
    // A function-local static is initialised once, even when the first callers race, because C++11
    // makes that initialisation thread-safe; the resources are therefore registered exactly once,
    // and the bool exists only to carry that one-time call.
    static const bool registered = [] {
        RegisterResources();
        return true;
    }();
    (void)registered;
}

// name is compared without regard to case; path is the resource path loaded for it.
struct NamedPath {
    const char* name;
    QString path;
};

// Logo name -> badge: "ORVLOGO"/"ORVLOGOM" are the large colour/mono pictures; the mini logos
// are the family badges of VIRK ("C"/"M"), Optronis ("CCC"/"MCC") and Genie ("CE"/"ME") cameras.
// Model codes below 20 are VIRK, 20-30 Genie, 31 and above Optronis.
const std::vector<NamedPath>& Logos() {
    // Built on the first call, so the display library's badge paths are computed once and then
    // reused for every later lookup.
    static const std::vector<NamedPath> logos = {
        {"ORVLOGO", display::panelBadgePath(true)},
        {"ORVLOGOM", display::panelBadgePath(false)},
        {"MINILOGOC", display::overlayBadgePath(QStringLiteral("0"), true)},
        {"MINILOGOM", display::overlayBadgePath(QStringLiteral("0"), false)},
        {"MINILOGOCCC", display::overlayBadgePath(QStringLiteral("31"), true)},
        {"MINILOGOMCC", display::overlayBadgePath(QStringLiteral("31"), false)},
        {"MINILOGOCE", display::overlayBadgePath(QStringLiteral("20"), true)},
        {"MINILOGOME", display::overlayBadgePath(QStringLiteral("20"), false)},
    };
    return logos;
}

const std::vector<NamedPath>& Animations() {
    static const std::vector<NamedPath> animations = {
        {"CONNECT", QStringLiteral(":/app/animations/connect.gif")},
        {"RESIZE", QStringLiteral(":/app/animations/resize.gif")},
        {"BF", QStringLiteral(":/app/animations/bf.gif")},
    };
    return animations;
}

// The order here is the order GlyphNames returns; each name is also the file name under
// ":/app/glyphs/".
const char* const kGlyphs[] = {
    "connect",  "openfile",    "download", "formatconvert", "bulkconvert", "closeitem", "closeall",
    "exit",     "histogram",   "view",     "arm",           "trigger",     "play",      "stop",
    "stepback", "stepforward", "rewind",   "toend",         "markin",      "markout",   "autorun"};

// Linear scan in which the first match wins, so "connect" finds "CONNECT"; an unknown or empty
// name gives an empty string, which the callers treat as "not found".
QString PathOf(const std::vector<NamedPath>& table, const QString& name) {
    for (const NamedPath& entry : table)
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.path;
    return {};
}

QStringList NamesOf(const std::vector<NamedPath>& table) {
    QStringList names;
    for (const NamedPath& entry : table)
        names << QLatin1String(entry.name);
    return names;
}

QImage Picture(const char* path) {
    EnsureRegistered();
    return QImage(QLatin1String(path));
}

} // namespace

namespace AppResources {

QStringList LogoNames() {
    return NamesOf(Logos());
}

QImage Logo(const QString& name) {
    EnsureRegistered();
    const QString path = PathOf(Logos(), name);
    // An empty path is mapped to a null image explicitly instead of being handed to QImage.
    return path.isEmpty() ? QImage() : QImage(path);
}

QStringList AnimationNames() {
    return NamesOf(Animations());
}

std::unique_ptr<QMovie> Animation(const QString& name) {
    EnsureRegistered();
    const QString path = PathOf(Animations(), name);
    if (path.isEmpty())
        return nullptr;
    // The caller owns the movie, which is not started yet.
    auto movie = std::make_unique<QMovie>(path);
    // CacheAll keeps the decoded frames, so each loop replays them without decoding the file
    // again.
    movie->setCacheMode(QMovie::CacheAll);
    return movie;
}

QImage SplashPicture() {
    return Picture(":/app/pictures/splash.png");
}
QImage ProductPicture() {
    return Picture(":/app/pictures/product.png");
}
QImage IdlePicture() {
    return Picture(":/app/pictures/idle.png");
}

QStringList GlyphNames() {
    QStringList names;
    for (const char* glyph : kGlyphs)
        names << QLatin1String(glyph);
    return names;
}

QIcon Glyph(const QString& name) {
    EnsureRegistered();
    for (const char* glyph : kGlyphs)
        if (name.compare(QLatin1String(glyph), Qt::CaseInsensitive) == 0)
            return QIcon(QStringLiteral(":/app/glyphs/%1.png").arg(QLatin1String(glyph)));
    return {};
}

QImage ItemListImage() {
    return Picture(":/app/glyphs/item.png");
}

} // namespace AppResources
