#pragma once
// The debug window: a list of the log lines written while DebugON is 1, a status lamp that
// LogNumber toggles and the last number LogNumber passed.
//
// Threading: GUI thread only; TVIRKLogs delivers lines from other threads through queued calls.

#include "virklink/settings/TLogWindow.h"

#include <QDialog>

class QLabel;
class QListWidget;

class TDebugForm : public QDialog, public TLogWindow {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    void AddLine(const QString& line) override;
    void ShowNumber(int n) override;
    QObject* LogReceiver() override { return this; }

    QStringList Lines() const;
    bool LampOn() const { return lampOn_; }

private:
    void PaintLamp();

    QListWidget* list_ = nullptr;
    QLabel* lamp_ = nullptr;
    QLabel* number_ = nullptr;
    bool lampOn_ = false;
};
