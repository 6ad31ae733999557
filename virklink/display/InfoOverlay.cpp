/*
 * Draws the frame information onto display images. Style 1 paints two text lines, the bold model
 * name and a family badge directly on the image, shrinking the font until the lines fit. Style 2
 * copies the image into a wider white canvas and writes a column of texts beside it under a panel
 * badge. The badge resources are registered once, before the first badge is loaded.
 */
#include "virklink/display/InfoOverlay.h"

#include <QFontMetrics>
#include <QPainter>

// The badges live in a static library, whose resource registration the linker would otherwise
// drop; Q_INIT_RESOURCE must be called outside any namespace.
static void registerDisplayBadges() {
    Q_INIT_RESOURCE(display_badges);
}

namespace display {

namespace {

constexpr int32_t kPanelWidth = 128;

void ensureBadges() {
    // The lambda runs once per process, so the resource is registered on the first badge use only.
    static const bool registered = [] {
        registerDisplayBadges();
        return true;
    }();
    (void)registered;
}

QFont overlayFont(const OverlayInfo& info, bool bold, bool fixedPitch) {
    // The style hint and fixed pitch let the font matcher fall back to another monospace family if
    // the named one is absent.
    QFont font = fixedPitch ? QFont(QStringLiteral("DejaVu Sans Mono")) : QFont();
    if (fixedPitch) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    // A font size of zero or less falls back to 8 points.
    font.setPointSize(info.fontSize > 0 ? info.fontSize : 8);
    font.setBold(bold);
    return font;
}

// Draws `text` with its top-left corner at (x, y); an opaque background fills the text box.
void drawTextAt(QPainter& painter, int x, int y, const QString& text, const QColor& colour,
                const QColor* background) {
    const QFontMetrics metrics(painter.font());
    // The box is exactly the text's advance by the font height, so the opaque background covers
    // only the text.
    const QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
    if (background != nullptr) {
        painter.fillRect(box, *background);
    }
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

} // namespace

QString overlayBadgePath(const QString& modelCode, bool isColour) {
    bool numeric = false;
    // A code that does not parse as an integer counts as 0 and picks "sc". Codes 20..30 pick "e"
    // and larger ones "cc", so a colour camera with code "25" loads :/display/badges/colour_e.png.
    const int code = modelCode.trimmed().toInt(&numeric);
    const int value = numeric ? code : 0;
    const char* family = value < 20 ? "sc" : value <= 30 ? "e" : "cc";
    return QStringLiteral(":/display/badges/%1_%2.png")
        .arg(isColour ? QStringLiteral("colour") : QStringLiteral("mono"), QLatin1String(family));
}

QString panelBadgePath(bool isColour) {
    return isColour ? QStringLiteral(":/display/badges/panel_colour.png")
                    : QStringLiteral(":/display/badges/panel_mono.png");
}

void drawInfoOverlay(QImage& display, const OverlayInfo& info) {
    if (display.isNull()) {
        return;
    }
    // Mono cameras get white text. Colour cameras get red while armed and green otherwise.
    const QColor textColour = !info.isColour            ? QColor(Qt::white)
                              : info.state == kStateArm ? QColor(Qt::red)
                                                        : QColor(0, 255, 0);
    const QColor nameColour = info.isColour ? QColor(0, 255, 255) : QColor(Qt::white);
    const QColor black(Qt::black);
    // A transparent overlay passes no background, so the text is drawn straight over the picture.
    const QColor* background = info.transparent ? nullptr : &black;

    QPainter painter(&display);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // The first line with the model name, and the last line beside the badge, must fit a narrow
    // picture: the fonts shrink together until they do (never below a legible size).
    const QString line1 = overlayLine1(info);
    const QString line2 = overlayLine2(info);
    QFont plain = overlayFont(info, false, false);
    QFont bold = overlayFont(info, true, false);
    const auto tooWide = [&] {
        const int first = QFontMetrics(plain).horizontalAdvance(line1) +
                          QFontMetrics(bold).horizontalAdvance(info.modelName1);
        return first + 2 > display.width() ||
               QFontMetrics(plain).horizontalAdvance(line2) + 50 > display.width();
    };
    // Shrinks in half-point steps and stops at 5 points: from 8 points it takes at most six steps.
    while (plain.pointSizeF() > 5.0 && tooWide()) {
        plain.setPointSizeF(plain.pointSizeF() - 0.5);
        bold.setPointSizeF(plain.pointSizeF());
    }

    painter.setFont(plain);
    drawTextAt(painter, 1, 1, line1, textColour, background);
    const int nameX = QFontMetrics(painter.font()).horizontalAdvance(line1);

    const int textHeight = QFontMetrics(painter.font()).height();
    // The last line sits one pixel above the bottom edge, whatever the final font height.
    drawTextAt(painter, 1, display.height() - textHeight - 1, line2, textColour, background);

    painter.setFont(bold);
    drawTextAt(painter, nameX, 1, info.modelName1, nameColour, background);

    ensureBadges();
    const QImage badge(overlayBadgePath(info.modelCode, info.isColour));
    // The badge's top-left corner is 48 pixels from the right and 16 from the bottom, so it
    // occupies the space tooWide reserved.
    painter.drawImage(QPoint(display.width() - 48, display.height() - 16), badge);
}

QImage drawInfoPanel(const QImage& display, const OverlayInfo& info) {
    const int dw = display.width();
    ensureBadges();
    QImage panel(dw + kPanelWidth, display.height(), QImage::Format_BGR888);
    // The white fill makes the 128-pixel strip right of the picture the panel background.
    panel.fill(Qt::white);
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.drawImage(QPoint(0, 0), display);
    painter.drawImage(QPoint(dw + 21, 2), QImage(panelBadgePath(info.isColour)));

    painter.setFont(overlayFont(info, true, true));
    // Each line advances by the font height plus 15. With a 16-pixel font, lines start at 60, 91
    // and 122, below the badge drawn at y = 2.
    const int step = QFontMetrics(painter.font()).height() + 15;
    const QColor black(Qt::black);
    int y = 60;
    const auto line = [&](const QString& text, int x, int extra = 0) {
        drawTextAt(painter, x, y, text, black, nullptr);
        y += step + extra;
    };
    line(info.modelName2, dw + 20);
    line(QStringLiteral("Frame : ") + frameNumberText(info.frame, 5), dw + 5);
    line(QStringLiteral("Time  : ") + timeTextStyle2(overlayFrameTimeMs(info)) + QStringLiteral("ms"),
         dw + 5);
    line(rateTextStyle2(info), dw + 5);
    line(shutterText(info) + QString(5, QLatin1Char(' ')), dw + 5);
    // The extra 5 pixels separate the heading from the date and clock lines that follow.
    line(QStringLiteral("Trigger Time :"), dw + 5, 5);
    line(triggerDateText(info), dw + 5);
    line(triggerClockText(info), dw + 5);
    // The painter is ended before the image is returned, so all drawing has reached it.
    painter.end();
    return panel;
}

} // namespace display
