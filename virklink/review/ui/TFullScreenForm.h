#pragma once
// The full-screen picture of the review (Alt+Enter): the frame shown in the main window's image
// control, on a window of its own that covers the screen. Escape hides it; every other key goes
// to the main window's hot keys, so playback is driven from full screen as from the window.
//
// Threading: GUI thread only.

#include <QWidget>

#include <functional>

class TImageView;

class TFullScreenForm : public QWidget {
    Q_OBJECT
public:
    using KeyHandler = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;

    explicit TFullScreenForm(KeyHandler hotKeys, QWidget* parent = nullptr);

    TImageView* ImageView() const { return view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TImageView* view_ = nullptr;
    KeyHandler hotKeys_;
};
