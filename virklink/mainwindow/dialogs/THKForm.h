#pragma once
// The hot key list (Help > "Hot Keys"): a read-only two-column grid "Hot Key" / "Action".
//
// Threading: GUI thread.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QTableWidget;

class THKForm : public QDialog {
    Q_OBJECT
public:
    explicit THKForm(QWidget* parent = nullptr);

    // The rows in display order: key text, action text.
    static const QList<QPair<QString, QString>>& Rows();

    QTableWidget* Grid() const { return grid_; }

private:
    QTableWidget* grid_ = nullptr;
};
