/*
 * Builds the review controls in rows: the frame slider, the play row, the marks row and the rate,
 * MultiView and zoom row. Below them sit the double exposure group, hidden at first, and the Info
 * group, created without a parent so the workflow can place it elsewhere. Small helpers in the
 * anonymous namespace create, name and style the widgets. Object names matter, because other code
 * looks widgets up by name. ShowPlayState records a play state and draws its picture; it is the
 * panel's only behaviour.
 */
#include "virklink/review/ui/TReviewPanel.h"

#include "virklink/widgets/TFrameSlider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same widget, so creating and naming fit in one expression.
template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// SP_CustomBase serves as "no icon": such buttons show their text instead. The tooltip always
// repeats the text, so icon-only buttons still name themselves on hover.
QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon) {
    auto* button = Named(new QToolButton(parent), name);
    button->setText(text);
    button->setToolTip(text);
    if (icon != QStyle::SP_CustomBase) {
        button->setIcon(parent->style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // Auto-raise is off, so every tool button draws its frame at all times, not only under the
    // mouse.
    button->setAutoRaise(false);
    return button;
}

QLineEdit* NumberBox(QWidget* parent, const char* name) {
    // Starts with the same "000000" text the workflow writes when there is no range.
    auto* box = Named(new QLineEdit(QStringLiteral("000000"), parent), name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    // Sized to fit a sign and seven digits plus 10 pixels of frame and margin, so the box never
    // resizes as numbers change.
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-0000000")) + 10);
    return box;
}

QLineEdit* InfoBox(QWidget* parent, const char* name) {
    auto* box = Named(new QLineEdit(parent), name);
    box->setReadOnly(true);
    return box;
}

} // namespace

TReviewPanel::TReviewPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PlaybackPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);

    // The slider comes first in the vertical layout and spans the panel's full width.
    ExSlider1 = Named(new TFrameSlider(this), "ExSlider1");
    layout->addWidget(ExSlider1);

    // The play controls, the play picture and the current frame.
    auto* play = new QHBoxLayout;
    play->setSpacing(2);
    // The buttons are created in the order they appear on screen, left to right; the loop below
    // adds them in that order.
    RewindBtn = ToolButton(this, "RewindBtn", QStringLiteral("Rewind"), QStyle::SP_MediaSkipBackward);
    StepBBut = ToolButton(this, "StepBBut", QStringLiteral("Step Backwards"), QStyle::SP_MediaSeekBackward);
    PlayBackBut = ToolButton(this, "PlayBackBut", QStringLiteral("Play Backwards"), QStyle::SP_MediaPlay);
    // The style has no backwards play picture: the forwards one mirrored.
    PlayBackBut->setIcon(QIcon(
        style()->standardIcon(QStyle::SP_MediaPlay).pixmap(16, 16).transformed(QTransform().scale(-1, 1))));
    // Named "PlayStopBut" so that a lookup of "StopBut" in the main window finds the record
    // controls' button, not this one.
    StopBut = ToolButton(this, "PlayStopBut", QStringLiteral("Stop"), QStyle::SP_MediaStop);
    PlayBut = ToolButton(this, "PlayBut", QStringLiteral("Play"), QStyle::SP_MediaPlay);
    StepFBut = ToolButton(this, "StepFBut", QStringLiteral("Step Forwards"), QStyle::SP_MediaSeekForward);
    EndBut = ToolButton(this, "EndBut", QStringLiteral("To End"), QStyle::SP_MediaSkipForward);
    for (QToolButton* b : {RewindBtn, StepBBut, PlayBackBut, StopBut, PlayBut, StepFBut, EndBut})
        play->addWidget(b);
    PlayImage = Named(new QLabel(this), "PlayImage");
    // Wide enough for the two-symbol loop pictures, so the row does not shift when the state
    // changes.
    PlayImage->setFixedWidth(PlayImage->fontMetrics().horizontalAdvance(QStringLiteral("<<@@")) + 6);
    PlayImage->setAlignment(Qt::AlignCenter);
    play->addWidget(PlayImage);
    play->addStretch(1);
    auto* frameLabel = new QLabel(QStringLiteral("Frame"), this);
    CurFrameEdit = NumberBox(this, "CurFrameEdit");
    frameLabel->setBuddy(CurFrameEdit);
    play->addWidget(frameLabel);
    play->addWidget(CurFrameEdit);
    layout->addLayout(play);

    // The marks and the copy command.
    auto* marks = new QHBoxLayout;
    marks->setSpacing(2);
    Markinbut = Named(new QPushButton(QStringLiteral("Mark In"), this), "Markinbut");
    // The tooltip advertises Shift, which the workflow reads at click time to apply the mark to
    // every item.
    Markinbut->setToolTip(QStringLiteral("Mark In (Shift: all items)"));
    MarkinEdit = NumberBox(this, "MarkinEdit");
    Markoutedit = NumberBox(this, "Markoutedit");
    Markoutbut = Named(new QPushButton(QStringLiteral("Mark Out"), this), "Markoutbut");
    Markoutbut->setToolTip(QStringLiteral("Mark Out (Shift: all items)"));
    marks->addWidget(Markinbut);
    marks->addWidget(MarkinEdit);
    marks->addWidget(Markoutedit);
    marks->addWidget(Markoutbut);
    marks->addStretch(1);
    CopyFrameBut = Named(new QPushButton(QStringLiteral("Copy Frame"), this), "CopyFrameBut");
    marks->addWidget(CopyFrameBut);
    layout->addLayout(marks);

    // Play rate, multi-view and zoom.
    auto* tools = new QHBoxLayout;
    tools->setSpacing(2);
    Playratespin = Named(new QSpinBox(this), "Playratespin");
    // The range 1..1000 matches the clamp the workflow applies to the stored default rate.
    Playratespin->setRange(1, 1000);
    Playratespin->setSuffix(QStringLiteral(" fps"));
    Playratespin->setToolTip(QStringLiteral("Play Rate"));
    // "Lock" lets the workflow enlarge the play step when ticks run late; unchecking it resets the
    // step.
    SkipFramesCheck = Named(new QCheckBox(QStringLiteral("Lock"), this), "SkipFramesCheck");
    SkipFramesCheck->setToolTip(QStringLiteral("Skip frames to keep the play rate"));
    ThumbSpeed = ToolButton(this, "ThumbSpeed", QStringLiteral("MultiView"), QStyle::SP_CustomBase);
    // Checkable: the workflow reads the checked state on every shown frame to decide whether other
    // items follow.
    ThumbSpeed->setCheckable(true);
    tools->addWidget(Playratespin);
    tools->addWidget(SkipFramesCheck);
    tools->addWidget(ThumbSpeed);
    tools->addStretch(1);
    ZoomInBut = ToolButton(this, "ZoomInBut", QStringLiteral("Zoom In"), QStyle::SP_CustomBase);
    // The short text replaces the one ToolButton set, while the tooltip keeps the long name.
    ZoomInBut->setText(QStringLiteral("+"));
    ZoomOutBut = ToolButton(this, "ZoomOutBut", QStringLiteral("Zoom Out"), QStyle::SP_CustomBase);
    ZoomOutBut->setText(QStringLiteral("-"));
    NoZoomBut = ToolButton(this, "NoZoomBut", QStringLiteral("Reset Zoom"), QStyle::SP_CustomBase);
    NoZoomBut->setText(QStringLiteral("1:1"));
    ZoomFitBut = ToolButton(this, "ZoomFitBut", QStringLiteral("Fit To Screen"), QStyle::SP_CustomBase);
    ZoomFitBut->setText(QStringLiteral("Fit"));
    ZoomLabel = Named(new QLabel(QStringLiteral("100%"), this), "ZoomLabel");
    // A minimum width for "0000%" keeps the label steady as the zoom changes.
    ZoomLabel->setMinimumWidth(ZoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("0000%")));
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ZoomInBut, ZoomOutBut, NoZoomBut, ZoomFitBut, ZoomLabel})
        tools->addWidget(w);
    layout->addLayout(tools);

    DoubleExposureGroup =
        Named(new QGroupBox(QStringLiteral("Double Exposure Settings"), this), "DoubleExposureGroup");
    auto* dx = new QHBoxLayout(DoubleExposureGroup);
    dx->setSpacing(2);
    dx->setContentsMargins(4, 2, 4, 2);
    // Parented to the panel, while the radio buttons belong to the group box. The button ids 0..4
    // are the blend mode numbers the workflow stores on an item.
    DXPMSBX = new QButtonGroup(this);
    DXPMSBX->setObjectName(QStringLiteral("DXPMSBX"));
    const char* const modes[] = {"X", "AND", "OR", "Ave", "TEST"};
    // The bound 5 equals the number of entries in modes.
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(QLatin1String(modes[i]), DoubleExposureGroup);
        radio->setObjectName(QStringLiteral("DXPMSBX") + QString::number(i));
        DXPMSBX->addButton(radio, i);
        dx->addWidget(radio);
    }
    // Mode 0 is checked at first; the workflow later checks the current item's mode with signals
    // blocked.
    DXPMSBX->button(0)->setChecked(true);
    dx->addWidget(new QLabel(QStringLiteral("Nudge"), DoubleExposureGroup));
    DXNudgeSpin = Named(new QSpinBox(DoubleExposureGroup), "DXNudgeSpin");
    // -1..1 is the same range the workflow clamps the pair offset to.
    DXNudgeSpin->setRange(-1, 1);
    dx->addWidget(DXNudgeSpin);
    dx->addStretch(1);
    // Hidden until the workflow shows it in engineering mode.
    DoubleExposureGroup->setVisible(false);
    layout->addWidget(DoubleExposureGroup);

    // The "Info" group (placed by the workflow).
    InfoGroup = Named(new QGroupBox(QStringLiteral("Info")), "InfoGroup");
    auto* info = new QFormLayout(InfoGroup);
    ImageSizeEdit = InfoBox(InfoGroup, "ImageSizeEdit");
    AvailFramesEdit = InfoBox(InfoGroup, "AvailFramesEdit");
    AvailTimeEdit = InfoBox(InfoGroup, "AvailTimeEdit");
    AvailTimeMsEdit = InfoBox(InfoGroup, "AvailTimeMsEdit");
    info->addRow(QStringLiteral("Image Size"), ImageSizeEdit);
    info->addRow(QStringLiteral("Avail Rec Frames"), AvailFramesEdit);
    info->addRow(QStringLiteral("Avail Rec Time (s)"), AvailTimeEdit);
    info->addRow(QStringLiteral("(ms)"), AvailTimeMsEdit);
}

void TReviewPanel::ShowPlayState(int state) {
    // Stored before the picture is drawn, so PlayStateShown returns whatever was asked, even for a
    // value that only clears the picture.
    playStateShown_ = state;
    // none, forward, forward loop, backward, backward loop
    switch (state) {
    // States 1 and -1 draw a single arrow; the loop states 2 and -2 add a loop mark on the outer
    // side.
    case 1:
        PlayImage->setText(QStringLiteral("\u25B6"));
        break;
    case 2:
        PlayImage->setText(QStringLiteral("\u25B6\u21BB"));
        break;
    case -1:
        PlayImage->setText(QStringLiteral("\u25C0"));
        break;
    case -2:
        PlayImage->setText(QStringLiteral("\u21BA\u25C0"));
        break;
    // Any value other than -2, -1, 1 or 2 clears the picture, the same as 0.
    default:
        PlayImage->clear();
        break;
    }
}
