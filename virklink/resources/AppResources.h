#pragma once
// The application's pictures, compiled into the program as Qt resources: the eight camera logos
// (the overlay badges of the display library, by their historic names "ORVLOGO", "ORVLOGOM",
// "MINILOGOC", "MINILOGOM", "MINILOGOCCC", "MINILOGOMCC", "MINILOGOCE", "MINILOGOME"), the splash,
// product and idle pictures, the wait animations "CONNECT", "RESIZE" and "BF", the tool button
// glyphs and the item list image. Being compiled in, none of them can be missing at run time, so
// the windows need no "missing library" path for them. make_resources.sh draws the artwork.
//
// Names are matched without regard to case.
// Threading: the QImage functions may be called from any thread; Glyph and Animation create
// GUI objects and belong to the GUI thread.

#include <QIcon>
#include <QImage>
#include <QMovie>
#include <QString>
#include <QStringList>

#include <memory>

namespace AppResources {

QStringList LogoNames();
// The logo of that name; a null image for a name that is not a logo.
QImage Logo(const QString& name);

QStringList AnimationNames();
// A looping animation ready to start; nullptr for a name that is not an animation.
std::unique_ptr<QMovie> Animation(const QString& name);

QImage SplashPicture();
QImage ProductPicture();
QImage IdlePicture();

// The tool button glyphs, named after their commands: "connect", "openfile", "download",
// "formatconvert", "bulkconvert", "closeitem", "closeall", "exit", "histogram", "view", "arm",
// "trigger", "play", "stop", "stepback", "stepforward", "rewind", "toend", "markin", "markout",
// "autorun".
QStringList GlyphNames();
// The glyph of that name; a null icon for an unknown name.
QIcon Glyph(const QString& name);
// The small camera every row of the item list shows.
QImage ItemListImage();

} // namespace AppResources
