#pragma once
// The small wait window that plays one of the application's animations ("CONNECT", "RESIZE",
// "BF") above a text ("Connecting ...") while a procedure runs. It does not block: the owner
// shows it, runs its steps from the event loop and closes it (Finish) when done.
//
// Threading: GUI thread only.

#include <QDialog>

#include <memory>

class QLabel;
class QMovie;
class QPushButton;

class Tconform : public QDialog {
    Q_OBJECT
public:
    Tconform(const QString& animation, const QString& text, QWidget* parent = nullptr);
    ~Tconform() override;

    QString Text() const;
    bool Animating() const;
    // Stops the animation and closes the window.
    void Finish();
    // Shows a "Cancel" button (Escape does the same) for a procedure that can stop early; the
    // window stays up, saying "Cancelling ...", until the procedure calls Finish().
    void AllowCancel();
    bool CancelRequested() const { return cancelRequested_; }

signals:
    void Cancelled();

protected:
    // The procedure ends the window, not the operator; Escape asks to cancel when it may.
    void reject() override;

private:
    QLabel* picture_ = nullptr;
    QLabel* text_ = nullptr;
    std::unique_ptr<QMovie> movie_;
    QPushButton* cancelButton_ = nullptr;
    bool cancelRequested_ = false;
};
