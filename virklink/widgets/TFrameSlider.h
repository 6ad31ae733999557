#pragma once
// The frame slider of the review controls: a full frame range (BegFrame..EndFrame, frame numbers
// may be negative, counted from the trigger), a marked sub-range (SubBegFrame..SubEndFrame, the
// range to keep) and the current frame. The operator drags the thumb or either mark, clicks the
// groove, or uses the keys (Left/Right one frame, Page Up/Down PageSize frames, Home/End the
// range ends).
//
// Notifications: OnChangeFrame whenever the current frame is set, by the operator or by the
// program (setting it is how a frame gets shown); OnChangeSubBegFrame / OnChangeSubEndFrame only
// when the operator moves a mark (the program sets the marks itself and knows it did).
//
// Threading: GUI thread only.

#include <QWidget>

#include <cstdint>

class TFrameSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int BegFrame READ BegFrame)
    Q_PROPERTY(int EndFrame READ EndFrame)
    Q_PROPERTY(int SubBegFrame READ SubBegFrame WRITE SetSubBegFrame)
    Q_PROPERTY(int SubEndFrame READ SubEndFrame WRITE SetSubEndFrame)
    Q_PROPERTY(int CurrentFrame READ CurrentFrame WRITE SetCurrentFrame NOTIFY OnChangeFrame)
    Q_PROPERTY(int FrameRate READ FrameRate WRITE SetFrameRate)
    Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
    Q_PROPERTY(int RangeOffset READ RangeOffset WRITE SetRangeOffset)
    Q_PROPERTY(bool SliderEnable READ SliderEnable WRITE SetSliderEnable)

public:
    explicit TFrameSlider(QWidget* parent = nullptr);

    int BegFrame() const { return beg_; }
    int EndFrame() const { return end_; }
    int SubBegFrame() const { return subBeg_; }
    int SubEndFrame() const { return subEnd_; }
    int CurrentFrame() const { return current_; }
    int FrameRate() const { return frameRate_; }
    int PageSize() const { return pageSize_; }
    int RangeOffset() const { return rangeOffset_; }
    bool SliderEnable() const { return sliderEnable_; }

    // The full range (ends in either order). The marks and the current frame are pulled into it;
    // a current frame that had to move is reported through OnChangeFrame.
    void SetRange(int beg, int end);
    // The marked sub-range, each end clamped into the full range (ends in either order).
    void SetSubRange(int beg, int end);
    // Frame numbers are drawn shifted by this offset (0: as recorded). The window's range reset
    // puts it back to 0.
    void SetRangeOffset(int offset);

    void SetSubBegFrame(int frame);
    void SetSubEndFrame(int frame);
    // Clamped into the full range; always reports OnChangeFrame with the frame set.
    void SetCurrentFrame(int frame);
    void SetFrameRate(int fps);
    void SetPageSize(int frames);
    // Off: the slider is drawn but ignores the mouse and the keys.
    void SetSliderEnable(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Geometry, for the operator's mouse and for tests that drive it: the x of a frame on the
    // groove and the frame nearest to an x.
    int XOfFrame(int frame) const;
    int FrameAtX(int x) const;
    // Where the marks' handles are drawn (below the groove).
    QRect SubBegHandle() const;
    QRect SubEndHandle() const;

signals:
    void OnChangeFrame(int frame);
    void OnChangeSubBegFrame(int frame);
    void OnChangeSubEndFrame(int frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Drag { None, Thumb, SubBeg, SubEnd };
    QRect Groove() const;
    int Clamp(int frame) const;
    QString FrameText(int frame) const;
    void DragTo(int x);

    int beg_ = 0, end_ = 0;
    int subBeg_ = 0, subEnd_ = 0;
    int current_ = 0;
    int frameRate_ = 0;
    int pageSize_ = 10;
    int rangeOffset_ = 0;
    bool sliderEnable_ = true;
    Drag drag_ = Drag::None;
};
