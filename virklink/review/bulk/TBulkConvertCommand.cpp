/*
 * Opens the bulk conversion window on each press of the hook; the QPointer clears itself when the
 * closed window deletes itself, so a later press builds a fresh window.
 */
#include "virklink/review/bulk/TBulkConvertCommand.h"

#include "virklink/mainwindow/TVIRKMain.h"
#include "virklink/review/bulk/TBulkFCForm.h"

TBulkConvertCommand::TBulkConvertCommand(TVIRKMain& main) : QObject(&main), main_(main) {
    main_.Hooks.BulkConvert = [this] { Open(); };
}

void TBulkConvertCommand::Open() {
    if (window_ == nullptr) {
        window_ = new TBulkFCForm(main_, &main_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}
