/*
 * Draws and drives a frame slider: a groove that maps the full frame range linearly onto pixels,
 * the marked sub-range filled inside it, a flag handle below the groove for each mark, and a thumb
 * at the current frame. Every setter clamps stored frames into beg_..end_ through Clamp. XOfFrame
 * and FrameAtX convert between frames and groove x, for painting and for the mouse. A left press
 * stores in drag_ what is being dragged; the press, each move and the release pass their x to
 * DragTo, and the release then resets drag_. Keys step the current frame, and wheel events are
 * swallowed.
 */
#include "virklink/widgets/TFrameSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Wider than kHandleWidth, so the begin flag drawn left of the groove's first pixel and the end
// flag drawn right of its last pixel still fit inside the widget.
constexpr int kMargin = 10;  // groove ends, so the end handles stay whole
constexpr int kTextRow = 14; // frame numbers above the groove
constexpr int kGrooveHeight = 8;
constexpr int kHandleHeight = 11;
constexpr int kHandleWidth = 9;
constexpr int kThumbWidth = 9;

} // namespace

TFrameSlider::TFrameSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
}

QSize TFrameSlider::sizeHint() const {
    // 14 + 8 + 11 + 10 = 43 pixels: the text row, the groove, the handles, and spare rows for the
    // gap and the flag tips.
    return {400, kTextRow + kGrooveHeight + kHandleHeight + 10};
}

QSize TFrameSlider::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

// std::clamp needs beg_ <= end_, which SetRange keeps (both start at 0).
int TFrameSlider::Clamp(int frame) const {
    return std::clamp(frame, beg_, end_);
}

void TFrameSlider::SetRange(int beg, int end) {
    // Ordering the ends here is what keeps Clamp valid.
    beg_ = std::min(beg, end);
    end_ = std::max(beg, end);
    subBeg_ = Clamp(subBeg_);
    subEnd_ = Clamp(subEnd_);
    // Taken before anything emits, so OnChangeFrame fires only when the new range actually moved
    // the current frame. The marks are pulled in silently, and because clamping never reverses
    // order, subBeg_ <= subEnd_ still holds.
    const int pulled = Clamp(current_);
    update();
    if (pulled != current_)
        SetCurrentFrame(pulled);
}

void TFrameSlider::SetSubRange(int beg, int end) {
    // Clamping both ordered ends keeps subBeg_ <= subEnd_.
    subBeg_ = Clamp(std::min(beg, end));
    subEnd_ = Clamp(std::max(beg, end));
    update();
}

void TFrameSlider::SetRangeOffset(int offset) {
    rangeOffset_ = offset;
    update();
}

void TFrameSlider::SetSubBegFrame(int frame) {
    subBeg_ = Clamp(frame);
    // Pushes the other mark so the order holds: marks 20..30 followed by SetSubBegFrame(40) give
    // 40..40.
    if (subEnd_ < subBeg_)
        subEnd_ = subBeg_;
    update();
}

void TFrameSlider::SetSubEndFrame(int frame) {
    subEnd_ = Clamp(frame);
    if (subBeg_ > subEnd_)
        subBeg_ = subEnd_;
    update();
}

void TFrameSlider::SetCurrentFrame(int frame) {
    // Emits even when the frame is unchanged; DragTo and keyPressEvent compare before they call
    // this.
    current_ = Clamp(frame);
    update();
    emit OnChangeFrame(current_);
}

void TFrameSlider::SetFrameRate(int fps) {
    frameRate_ = fps;
    update();
}

void TFrameSlider::SetPageSize(int frames) {
    // At least 1, so Page Up/Down always move while there is room.
    pageSize_ = std::max(1, frames);
}

void TFrameSlider::SetSliderEnable(bool on) {
    sliderEnable_ = on;
    update();
}

// ---- geometry ------------------------------------------------------------------------------------

QRect TFrameSlider::Groove() const {
    // The groove runs from x 10 to width-11. Its width is kept at 1 or more so that width-1 in
    // XOfFrame and FrameAtX is never negative.
    return {kMargin, kTextRow, std::max(1, width() - 2 * kMargin), kGrooveHeight};
}

int TFrameSlider::XOfFrame(int frame) const {
    const QRect groove = Groove();
    // 64-bit, so end_ - beg_ and the products below cannot overflow int.
    const int64_t span = int64_t{end_} - beg_;
    if (span <= 0)
        return groove.left();
    const int64_t offset = int64_t{Clamp(frame)} - beg_;
    // Rounds to the nearest pixel, beg_ on the groove's first pixel and end_ on its last. For
    // range -50..50 on a 201-pixel groove, frame 0 gives offset 50 and (50*200 + 50)/100 = 100, so
    // x = 110.
    return groove.left() + static_cast<int>((offset * (groove.width() - 1) + span / 2) / span);
}

int TFrameSlider::FrameAtX(int x) const {
    const QRect groove = Groove();
    const int64_t span = int64_t{end_} - beg_;
    // An empty range or a one-pixel groove would divide by zero.
    if (span <= 0 || groove.width() <= 1)
        return beg_;
    // Presses and drags outside the groove land on its ends.
    const int64_t along = std::clamp<int64_t>(x - groove.left(), 0, groove.width() - 1);
    // Inverse of XOfFrame, rounded to the nearest frame: with the same numbers, x = 110 gives
    // along 100 and (100*100 + 100)/200 = 50, so frame -50 + 50 = 0.
    const int64_t frame = beg_ + (along * span + (groove.width() - 1) / 2) / (groove.width() - 1);
    return Clamp(static_cast<int>(frame));
}

QRect TFrameSlider::SubBegHandle() const {
    const int x = XOfFrame(subBeg_);
    // The begin flag's right edge is at the mark's x, two pixels below the groove.
    return {x - kHandleWidth + 1, Groove().bottom() + 2, kHandleWidth, kHandleHeight};
}

QRect TFrameSlider::SubEndHandle() const {
    const int x = XOfFrame(subEnd_);
    // The end flag's left edge is at the mark's x, so with equal marks the two flags sit back to
    // back.
    return {x, Groove().bottom() + 2, kHandleWidth, kHandleHeight};
}

QString TFrameSlider::FrameText(int frame) const {
    // Added in 64 bits so the shown number cannot overflow.
    return QString::number(static_cast<int64_t>(frame) + rangeOffset_);
}

// ---- painting ------------------------------------------------------------------------------------

void TFrameSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPalette& pal = palette();
    // The greyed look applies when either the widget is disabled or SliderEnable is off.
    const bool active = isEnabled() && sliderEnable_;
    const QRect groove = Groove();

    // Range ends and the current frame (with its time when the rate is known) above the groove.
    painter.setPen(pal.color(active ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect textRow(groove.left(), 0, groove.width(), kTextRow - 1);
    painter.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, FrameText(beg_));
    painter.drawText(textRow, Qt::AlignRight | Qt::AlignVCenter, FrameText(end_));
    QString now = FrameText(current_);
    if (frameRate_ > 0)
        now += QStringLiteral("  (%1 s)").arg(static_cast<double>(current_) / frameRate_, 0, 'f', 4);
    painter.drawText(textRow, Qt::AlignHCenter | Qt::AlignVCenter, now);

    // The groove, with the marked range filled.
    painter.setPen(pal.color(QPalette::Mid));
    painter.setBrush(pal.color(QPalette::Base));
    // Shrunk by one so the one-pixel outline stays inside the groove rect.
    painter.drawRect(groove.adjusted(0, 0, -1, -1));
    const int x0 = XOfFrame(subBeg_);
    const int x1 = XOfFrame(subEnd_);
    // The fill sits one pixel inside the outline at top and bottom and runs from the begin mark's
    // x to the end mark's x.
    painter.fillRect(QRect(QPoint(x0, groove.top() + 1), QPoint(x1, groove.bottom() - 1)),
                     active ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid));

    // The marks: a green flag opening right (in) and a red one opening left (out).
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A right triangle: its upright side is on the mark's side of the rect and rises 2 pixels
    // above the rect, and its slope runs to a tip at the far bottom corner.
    const auto flag = [&](const QRect& r, bool opensRight, const QColor& colour) {
        QPainterPath path;
        const int edge = opensRight ? r.right() : r.left();
        const int tip = opensRight ? r.left() : r.right();
        path.moveTo(edge, r.top() - 2);
        path.lineTo(edge, r.bottom());
        path.lineTo(tip, r.bottom());
        path.closeSubpath();
        painter.setPen(colour.darker(160));
        painter.setBrush(active ? colour : pal.color(QPalette::Mid));
        painter.drawPath(path);
    };
    flag(SubBegHandle(), true, QColor(0, 170, 0));
    flag(SubEndHandle(), false, QColor(200, 0, 0));

    // The thumb over the groove at the current frame.
    const int xc = XOfFrame(current_);
    // 9 pixels wide, centred on xc, reaching 4 pixels above and below the groove.
    const QRect thumb(xc - kThumbWidth / 2, groove.top() - 4, kThumbWidth, kGrooveHeight + 8);
    painter.setPen(pal.color(QPalette::Shadow));
    painter.setBrush(active ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
    painter.drawRoundedRect(thumb, 2, 2);
    painter.drawLine(xc, thumb.top() + 2, xc, thumb.bottom() - 2);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---- operator input ------------------------------------------------------------------------------

void TFrameSlider::mousePressEvent(QMouseEvent* event) {
    // Other buttons and the disabled state go to QWidget, so the event can still reach the parent.
    if (!sliderEnable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // The marks' handles win over the groove; when they overlap the one that can move towards
    // the click's side is taken.
    const bool onBeg = SubBegHandle().adjusted(-2, -2, 2, 2).contains(at);
    const bool onEnd = SubEndHandle().adjusted(-2, -2, 2, 2).contains(at);
    // The begin flag lies left of its mark and the end flag right of its own. When both are hit, a
    // click left of the begin mark takes the begin mark, otherwise the end mark.
    if (onBeg && (!onEnd || at.x() < XOfFrame(subBeg_)))
        drag_ = Drag::SubBeg;
    else if (onEnd)
        drag_ = Drag::SubEnd;
    else
        drag_ = Drag::Thumb;
    // The press itself moves the chosen item, so a click on the groove jumps the thumb there.
    DragTo(at.x());
}

void TFrameSlider::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking is off, so moves arrive only while a button is held.
    if (drag_ != Drag::None)
        DragTo(event->position().toPoint().x());
}

void TFrameSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ != Drag::None)
        DragTo(event->position().toPoint().x());
    drag_ = Drag::None;
}

void TFrameSlider::DragTo(int x) {
    const int frame = FrameAtX(x);
    switch (drag_) {
    case Drag::Thumb:
        if (frame != current_)
            SetCurrentFrame(frame);
        break;
    case Drag::SubBeg:
        // A begin mark dragged past the end mark stops at its last valid frame instead of pushing
        // the end mark, unlike SetSubBegFrame. Only drags emit the mark signals.
        if (frame != subBeg_ && frame <= subEnd_) {
            subBeg_ = frame;
            update();
            emit OnChangeSubBegFrame(frame);
        }
        break;
    case Drag::SubEnd:
        if (frame != subEnd_ && frame >= subBeg_) {
            subEnd_ = frame;
            update();
            emit OnChangeSubEndFrame(frame);
        }
        break;
    case Drag::None:
        break;
    }
}

void TFrameSlider::keyPressEvent(QKeyEvent* event) {
    if (!sliderEnable_) {
        QWidget::keyPressEvent(event);
        return;
    }
    // 64-bit, so current_ plus pageSize_ cannot overflow before the clamp.
    int64_t target = current_;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        target -= 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        target += 1;
        break;
    case Qt::Key_PageDown:
        target -= pageSize_;
        break;
    case Qt::Key_PageUp:
        target += pageSize_;
        break;
    case Qt::Key_Home:
        target = beg_;
        break;
    case Qt::Key_End:
        target = end_;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // With range 0..100, current frame 95 and page size 10, Page Up gives 105, clamped to 100.
    const int frame = static_cast<int>(std::clamp<int64_t>(target, beg_, end_));
    if (frame != current_)
        SetCurrentFrame(frame);
    // Handled keys are accepted so they do not propagate to the parent.
    event->accept();
}

void TFrameSlider::wheelEvent(QWheelEvent* event) {
    // Scrolling over the review controls must not move through a recording by accident.
    event->accept();
}
