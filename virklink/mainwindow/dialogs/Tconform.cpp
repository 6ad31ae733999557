/*
 * Builds a wait window from a picture label above a text label and plays the named animation when
 * the resources supply one. Escape and the optional Cancel button both end in reject, which only
 * records the request and emits Cancelled. Only Finish closes the window, so the owner must call
 * it after a cancel as well.
 */
#include "virklink/mainwindow/dialogs/Tconform.h"

#include "virklink/resources/AppResources.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

Tconform::Tconform(const QString& animation, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("conform"));
    setWindowTitle(QStringLiteral("Kestryl Link"));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("Animate"));
    picture_->setAlignment(Qt::AlignCenter);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("ConLabel"));
    text_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(text_);

    // May be null. Every later use of movie_ checks it, and the picture label then stays empty.
    movie_ = AppResources::Animation(animation);
    if (movie_) {
        picture_->setMovie(movie_.get());
        movie_->start();
    }
}

Tconform::~Tconform() = default;

QString Tconform::Text() const {
    return text_->text();
}

bool Tconform::Animating() const {
    return movie_ && movie_->state() == QMovie::Running;
}

void Tconform::AllowCancel() {
    // A second call adds no second button and no second connection.
    if (cancelButton_ != nullptr)
        return;
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("CancelBut"));
    layout()->addWidget(cancelButton_);
    connect(cancelButton_, &QPushButton::clicked, this, &Tconform::reject);
}

void Tconform::reject() {
    // Without a Cancel button, Escape does nothing. After the first request, further presses are
    // ignored.
    if (cancelButton_ == nullptr || cancelRequested_)
        return;
    cancelRequested_ = true;
    cancelButton_->setEnabled(false);
    text_->setText(QStringLiteral("Cancelling ..."));
    emit Cancelled();
}

void Tconform::Finish() {
    if (movie_)
        movie_->stop();
    // done() closes the window directly without passing through reject, so Finish works whether or
    // not a cancel was requested.
    done(QDialog::Accepted);
}
