/*
 * Builds a frameless top-level window that holds one image view on black and routes its keys.
 * Escape hides the window, other keys go to the handler given at construction, and keys that
 * handler refuses go to QWidget.
 */
#include "virklink/review/ui/TFullScreenForm.h"

#include "virklink/widgets/TImageView.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TFullScreenForm::TFullScreenForm(KeyHandler hotKeys, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), hotKeys_(std::move(hotKeys)) {
    setObjectName(QStringLiteral("FullScreenForm"));
    setWindowTitle(QStringLiteral("Full Screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new TImageView(this);
    view_->setObjectName(QStringLiteral("FullScreenImage"));
    QPalette black = view_->palette();
    black.setColor(QPalette::Window, Qt::black);
    view_->setPalette(black);
    layout->addWidget(view_);
    // StrongFocus lets the window take keyboard focus, so keyPressEvent receives keys.
    setFocusPolicy(Qt::StrongFocus);
}

void TFullScreenForm::keyPressEvent(QKeyEvent* event) {
    // Only Shift, Control, Alt and Meta are kept, so a keypad key still compares equal to its
    // plain modifier set.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        hide();
        event->accept();
        return;
    }
    // When there is no handler, or the handler returns false, the key goes on to QWidget.
    if (hotKeys_ && hotKeys_(event->key(), modifiers)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
