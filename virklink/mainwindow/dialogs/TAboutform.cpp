/*
 * The About dialog shows a product picture, version labels and a camera block filled from
 * TAboutCameraInfo. The block is red and disabled when there is no item, hidden for a non-VIRK
 * item and filled in for a VIRK camera. Key presses feed a letter sequence, and completing it sets
 * a flag that the owner reads after the dialog finishes, and shows a message.
 */
#include "virklink/mainwindow/dialogs/TAboutform.h"

#include "virklink/mainwindow/dialogs/CameraInfoTexts.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/resources/AppResources.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* NamedLabel(const QString& objectName, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

// Modifier keys pass by without feeding the sequence. Their text is empty and would otherwise
// count as a non-letter and clear the progress, so a capital typed with Shift could never complete
// the word.
bool IsModifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

TAboutform::TAboutform(const TAboutCameraInfo& camera, const QString& fileVersion, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Aboutform"));
    setWindowTitle(QStringLiteral("About Kestryl Link"));

    auto* picture = NamedLabel(QStringLiteral("ProductImage"), QString(), this);
    picture->setPixmap(QPixmap::fromImage(AppResources::ProductPicture()));
    picture->setAlignment(Qt::AlignCenter);

    cameraGroup_ = new QGroupBox(QStringLiteral("Camera Info"), this);
    cameraGroup_->setObjectName(QStringLiteral("CamInfoGroup"));
    // Must run after cameraGroup_ is created, because the form layout is installed on it.
    FillCameraInfo(camera);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(NamedLabel(QStringLiteral("VersionLabel"), QStringLiteral("Version 1.3"), this), 0,
                      Qt::AlignHCenter);
    layout->addWidget(NamedLabel(QStringLiteral("BuildLab"), fileVersion, this), 0, Qt::AlignHCenter);
    layout->addWidget(cameraGroup_);
    layout->addWidget(buttons);
}

void TAboutform::FillCameraInfo(const TAboutCameraInfo& camera) {
    auto* form = new QFormLayout(cameraGroup_);
    const auto row = [&](const QString& caption, const QString& objectName, const QString& text) {
        form->addRow(caption, NamedLabel(objectName, text, cameraGroup_));
    };
    // All rows are built for every kind, but only a VIRK camera gets texts; the others get empty
    // labels, so the layout is the same in each case.
    const bool virk = camera.item == TAboutCameraInfo::Item::VirkCamera;
    const TModSizeText modSize = ModSizeText(camera.memoryConfig, camera.memorySize);
    row(QStringLiteral("NickName"), QStringLiteral("NickName"),
        virk ? IdentityText(camera.nickName) : QString());
    row(QStringLiteral("Serial Number"), QStringLiteral("SerialNumber"),
        virk ? IdentityText(camera.serialNumber) : QString());
    row(QStringLiteral("Part Number"), QStringLiteral("PartNumber"),
        virk ? IdentityText(camera.partNumber) : QString());
    row(QStringLiteral("Mod Size"), QStringLiteral("ModSize"),
        virk ? modSize.size + QLatin1Char(' ') + modSize.unit : QString());
    row(QStringLiteral("Total Size"), QStringLiteral("TotalSize"),
        virk ? QString::number(camera.memorySize) + QStringLiteral(" GB") : QString());
    row(QStringLiteral("PXA"), QStringLiteral("PXA"), virk ? QString::number(camera.pxaVersion) : QString());
    row(QStringLiteral("CPU"), QStringLiteral("CPU"), virk ? FpgaVersionText(camera.cpuVersion) : QString());
    row(QStringLiteral("MEM"), QStringLiteral("MEM"), virk ? FpgaVersionText(camera.memVersion) : QString());
    row(QStringLiteral("IMG"), QStringLiteral("IMG"), virk ? FpgaVersionText(camera.imgVersion) : QString());
    row(QStringLiteral("IMG Date (dd/mm/yy)"), QStringLiteral("IMGDate"),
        virk ? ImageDateText(camera.imgDay, camera.imgMonth, camera.imgYear) : QString());
    form->addRow(new QLabel(QStringLiteral("Sync"), cameraGroup_));
    row(QStringLiteral("Out"), QStringLiteral("SyncOut"), virk ? SyncOutText(camera.syncOut) : QString());
    row(QStringLiteral("In"), QStringLiteral("SyncIn"), virk ? SyncInText(camera.syncIn) : QString());

    switch (camera.item) {
    // With no item the group is disabled and its texts are set red in all three colour groups,
    // because a disabled group draws with the Disabled colours.
    case TAboutCameraInfo::Item::None: {
        cameraGroup_->setEnabled(false);
        QPalette palette = cameraGroup_->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::WindowText, Qt::red);
            palette.setColor(group, QPalette::Text, Qt::red);
        }
        cameraGroup_->setPalette(palette);
        break;
    }
    case TAboutCameraInfo::Item::NotVirkCamera:
        // A non-VIRK item hides the block entirely.
        cameraGroup_->setVisible(false);
        break;
    case TAboutCameraInfo::Item::VirkCamera:
        break;
    }
}

void TAboutform::keyPressEvent(QKeyEvent* event) {
    if (IsModifierOnly(event->key()))
        return QDialog::keyPressEvent(event);
    const QString text = event->text();
    // Only a single letter feeds the sequence as itself. Digits, punctuation, keys with no text
    // and multi-character input become a null QChar, which clears the progress.
    const QChar typed = text.size() == 1 && text.front().isLetter() ? text.front() : QChar();
    if (engineeringWord_.Feed(typed)) {
        // The key that completes the word is consumed and not passed on to the dialog.
        engineeringRequested_ = true;
        ShowOperatorMessage(this, QMessageBox::Information, QStringLiteral("!!!!!!Super User!!!!!!"));
        return;
    }
    // All other keys keep the dialog's normal handling, such as Escape rejecting it.
    QDialog::keyPressEvent(event);
}
