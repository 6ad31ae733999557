#pragma once
// The splash window shown while the program starts: the product picture, faded in by a timer
// (alpha 0, 25, ..., 250 every 250 ms, then 255 held for 1000 ms). The event loop runs
// throughout, so the program stays responsive and a second start can still raise it.
//
// Threading: GUI thread.

#include <QTimer>
#include <QWidget>

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 250;
    static constexpr int kHoldMs = 1000;
    static constexpr int kLastFadeAlpha = 250;
    static constexpr int kAlphaStep = 25;

    explicit TSplashForm(QWidget* parent = nullptr);

    // Shows the window centred on the screen at alpha 0 and starts the fade.
    void StartFadeIn();
    int Alpha() const { return alpha_; }

signals:
    void AlphaChanged(int alpha);
    // The fade and the hold are over; the program goes on with its main window.
    void FadeFinished();

private:
    void SetAlpha(int alpha);
    void Step();

    QTimer timer_;
    int alpha_ = 0;
};
