/*
 * Adds an Auto Tracking command to the main window's menus and opens one Auto Tracking window on
 * demand, creating it on first use.
 */
#include "virklink/analysis/tracking/ui/TTrackingPart.h"

#include "virklink/analysis/tracking/ui/TAutoTrackForm.h"
#include "virklink/mainwindow/TVIRKMain.h"

#include <QMenu>
#include <QMenuBar>

TTrackingPart::TTrackingPart(TVIRKMain& main) : QObject(&main), main_(main) {
    // Beside "Manual Tracking Reticule" in the Settings menu.
    QMenu* menu = nullptr;
    for (QAction* action : main_.menuBar()->actions()) {
        // Matches the menu title with its ampersand markers removed; if several match, the last
        // one wins.
        if (action->menu() != nullptr &&
            action->text().remove(QLatin1Char('&')) == QStringLiteral("Settings"))
            menu = action->menu();
    }
    if (menu == nullptr)
        menu = main_.menuBar()->addMenu(QStringLiteral("&Analysis"));
    command_ = menu->addAction(QStringLiteral("Auto Tracking"));
    command_->setObjectName(QStringLiteral("AutoTrackMenu"));
    connect(command_, &QAction::triggered, this, [this] { ShowAutoTracking(); });
}

TAutoTrackForm* TTrackingPart::Form() const {
    return form_;
}

TAutoTrackForm* TTrackingPart::ShowAutoTracking() {
    // form_ becomes null once the window is destroyed, so the next call creates a new one.
    if (!form_)
        form_ = new TAutoTrackForm(main_, &main_);
    form_->show();
    form_->raise();
    return form_;
}
