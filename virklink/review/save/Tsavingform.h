#pragma once
// Progress windows with an abort button: Tsavingform "Saving..." of an export, TDownProg
// "Downloading" of a download. "Abort" sets the window's abort flag (read by the worker) and
// emits AbortRequested. Neither window blocks: they open window-modal over the main window.
//
// Threading: GUI thread; the abort flag may be read from any thread.

#include <QDialog>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;

class Tsavingform : public QDialog {
    Q_OBJECT
public:
    explicit Tsavingform(QWidget* parent = nullptr, const QString& caption = QStringLiteral("Saving..."));

    void SetStatus(const QString& text);
    void SetProgress(int value, int maximum);
    bool Aborted() const { return abort_.load(); }
    const std::atomic<bool>& AbortFlag() const { return abort_; }

    QProgressBar* ProgressBar = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* AbortBut = nullptr;

signals:
    void AbortRequested();

protected:
    // Closing the window is the same as "Abort".
    void reject() override;

private:
    std::atomic<bool> abort_{false};
};

class TDownProg : public Tsavingform {
    Q_OBJECT
public:
    explicit TDownProg(QWidget* parent = nullptr) : Tsavingform(parent, QStringLiteral("Downloading")) {
        setObjectName(QStringLiteral("DownProg"));
    }
};
