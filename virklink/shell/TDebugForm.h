#pragma once
// The debug window: a list of the log lines written while DebugON is 1, a status lamp that
// LogNumber toggles and the last number LogNumber passed.
//
// Threading: GUI thread only; TVIRKLogs delivers lines from other threads through queued calls.

#include <QDialog>

class QLabel;
class QListWidget;

class TDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    void AddLine(const QString& line);
    void ShowNumber(int n);

    QStringList Lines() const;
    bool LampOn() const { return lampOn_; }

private:
    void PaintLamp();

    QListWidget* list_ = nullptr;
    QLabel* lamp_ = nullptr;
    QLabel* number_ = nullptr;
    bool lampOn_ = false;
};
