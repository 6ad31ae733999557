#include "virklink/mainwindow/TVIRKMain.h"

#include "virklink/resources/AppResources.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTreeWidget>

TVIRKMain::TVIRKMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("VIRKMain"));
    setWindowTitle(QStringLiteral("Kestryl Link"));

    auto* central = new QWidget(this);
    itemlistview_ = new QTreeWidget(central);
    itemlistview_->setObjectName(QStringLiteral("itemlistview"));
    itemlistview_->setRootIsDecorated(false);
    itemlistview_->setSelectionBehavior(QAbstractItemView::SelectRows);
    itemlistview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    itemlistview_->setHeaderLabels({QStringLiteral("Nickname"), QStringLiteral("ID"), QStringLiteral("Type"),
                                    QStringLiteral("Status"), QStringLiteral("Mode")});
    const int widths[] = {90, 25, 40, 40, 40};
    for (int column = 0; column < 5; ++column) itemlistview_->setColumnWidth(column, widths[column]);
    itemlistview_->setFixedWidth(260);

    image_ = new QLabel(central);
    image_->setObjectName(QStringLiteral("MainImage"));
    image_->setAlignment(Qt::AlignCenter);
    image_->setPixmap(QPixmap::fromImage(AppResources::IdlePicture()));
    image_->setStyleSheet(QStringLiteral("background: black"));

    auto* layout = new QHBoxLayout(central);
    layout->addWidget(itemlistview_);
    layout->addWidget(image_, 1);
    setCentralWidget(central);

    // 1008 x 760 client area, centred on the screen.
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}
