#pragma once
// The main window "Kestryl Link": the item list of connected cameras and opened files beside
// the image area. This is the window's frame; cameras, menus and the record controls join it.
//
// Threading: GUI thread.

#include <QMainWindow>

class QLabel;
class QTreeWidget;

class TVIRKMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 1008;
    static constexpr int kClientHeight = 760;

    explicit TVIRKMain(QWidget* parent = nullptr);

private:
    QTreeWidget* itemlistview_ = nullptr;
    QLabel* image_ = nullptr;
};
