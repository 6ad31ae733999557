/*
 * Builds a frameless, always-on-top window around the splash picture and fades it in with one
 * single-shot timer that re-arms itself. StartFadeIn centres the window on the primary screen and
 * shows it at alpha 0; each timeout runs Step, which adds 25 until alpha reaches 250, then jumps
 * to 255 and waits the hold time, and on the timeout after that emits FadeFinished without
 * re-arming.
 */
#include "virklink/app/TSplashForm.h"

#include "virklink/resources/AppResources.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("SplashImage"));
    picture->setPixmap(QPixmap::fromImage(AppResources::SplashPicture()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    setFixedSize(sizeHint());

    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TSplashForm::Step);
}

void TSplashForm::StartFadeIn() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetAlpha(0);
    show();
    timer_.start(kStepMs);
}

void TSplashForm::SetAlpha(int alpha) {
    alpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
    emit AlphaChanged(alpha);
}

void TSplashForm::Step() {
    if (alpha_ < kLastFadeAlpha) {
        SetAlpha(alpha_ + kAlphaStep);
        timer_.start(kStepMs);
    } else if (alpha_ == kLastFadeAlpha) {
        SetAlpha(255);
        timer_.start(kHoldMs);
    } else {
        emit FadeFinished();
    }
}
