#pragma once
// File > "Bulk Convert" and the "Bulk Convert" button: opens the bulk conversion window (one at
// a time; a second press brings it to the front).
//
// Threading: GUI thread only.

#include "virklink/review/bulk/TBulkFCForm.h"

#include <QObject>
#include <QPointer>

class TVIRKMain;

class TBulkConvertCommand : public QObject {
    Q_OBJECT
public:
    // Installs the BulkConvert hook of `main`; owned by the window.
    explicit TBulkConvertCommand(TVIRKMain& main);

    TBulkFCForm* Window() const { return window_; }
    void Open();

private:
    TVIRKMain& main_;
    QPointer<TBulkFCForm> window_;
};
