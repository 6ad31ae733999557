#pragma once
// Plugs the Auto Tracking window into the main window: a menu command that shows it, created
// on first use and kept (with the points of every open item) until the main window goes.
//
// Threading: GUI thread only.

#include <QObject>
#include <QPointer>

class QAction;
class TAutoTrackForm;
class TVIRKMain;

class TTrackingPart : public QObject {
    Q_OBJECT
public:
    // Owned by `main`.
    explicit TTrackingPart(TVIRKMain& main);

    // Shows the Auto Tracking window (creating it on first use).
    TAutoTrackForm* ShowAutoTracking();
    TAutoTrackForm* Form() const;
    QAction* MenuCommand() const { return command_; }

private:
    TVIRKMain& main_;
    QAction* command_ = nullptr;
    QPointer<TAutoTrackForm> form_;
};
