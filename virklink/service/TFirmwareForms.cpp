/*
 * Two windows that write firmware images into a VIRK camera. Tfupform is manual: each part button
 * opens a file dialog, and the chosen file is read and checked. After the operator confirms, Send
 * makes the blocking UpdateFirmware call while the buttons and closing are held off. TAFWForm is
 * automatic: each OK press runs the step held in step_ and leaves through End, which re-enables
 * the buttons and reports the step. Steps 0 and 1 find and check the files named in the ini file's
 * FIRMWARE section; step 2 asks for secure power; step 3 passes over the CPU image; steps 4 to 6
 * write IMG, MEM and PXA; step 7 is completion; negative steps are errors.
 */
#include "virklink/service/TFirmwareForms.h"

#include "common/link/CameraSettingsRecord.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/service/ServiceQuestions.h"
#include "virklink/settings/LogHelpers.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Parses the record bytes on each call, so each read sees the camera's record as it is now rather
// than a copy taken earlier.
kestryl::link::CameraSettingsRecord RecordOf(const TVIRKCamera& camera) {
    return kestryl::link::CameraSettingsRecord::fromBytes(camera.Identity.SettingsRecord);
}

int32_t ProgramVersion(const TVIRKCamera& camera) {
    return RecordOf(camera).programVersion;
}

QProgressBar* BusyBar(QWidget* parent) {
    // Stands for the update animation: runs while the window works.
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("FUP"));
    bar->setTextVisible(false);
    // Range 0..1 is the idle look. Run switches to 0..0, which QProgressBar shows as a busy
    // indicator, and back again.
    bar->setRange(0, 1);
    bar->setValue(0);
    return bar;
}

void Run(QProgressBar* bar, bool on) {
    bar->setRange(0, on ? 0 : 1);
}

QString Latin(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

// ---- manual window ----------------------------------------------------------------------------------

Tfupform::Tfupform(TVIRKCamera& camera, QWidget* parent) : QDialog(parent), camera_(&camera) {
    setObjectName(QStringLiteral("fupform"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("WARNING! Follow All Instructions Completely"), this);
    heading->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    layout->addWidget(heading);
    auto* grid = new QGridLayout;
    // Builds the four part rows from the enum values 0 to 3. buttons_ is indexed by that same
    // value, and Send disables all of them.
    for (int i = 0; i < 4; ++i) {
        const auto part = static_cast<TFirmwarePart>(i);
        const TFirmwarePartTexts& texts = PartTexts(part);
        grid->addWidget(new QLabel(Latin(texts.RowCaption), this), i, 0);
        auto* button = new QPushButton(Latin(texts.Name), this);
        button->setObjectName(Latin(texts.Name) + QStringLiteral("But"));
        connect(button, &QPushButton::clicked, this, [this, part] { PartButtonClick(part); });
        buttons_[static_cast<std::size_t>(i)] = button;
        grid->addWidget(button, i, 1);
    }
    layout->addLayout(grid);
    wait_ = new QLabel(QStringLiteral("WAIT"), this);
    wait_->setObjectName(QStringLiteral("WaitLabel"));
    wait_->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    wait_->setVisible(false);
    layout->addWidget(wait_);
    busy_ = BusyBar(this);
    layout->addWidget(busy_);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKBut"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok_);
}

void Tfupform::reject() {
    // Not while the camera writes: the window holds the only view of its progress.
    if (!sending_)
        QDialog::reject();
}

void Tfupform::PartButtonClick(TFirmwarePart part) {
    const TFirmwarePartTexts& texts = PartTexts(part);
    // The dialog opens without blocking and deletes itself when closed; only a selected file
    // reaches FileChosen.
    auto* dialog = new QFileDialog(this, Latin(texts.DialogTitle), QString(), Latin(texts.DialogFilter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(Latin(texts.Extension));
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, part](const QString& path) { FileChosen(part, path); });
    dialog->open();
}

void Tfupform::FileChosen(TFirmwarePart part, const QString& path) {
    // Checked again because the dialog answers later, and a send may have started or the camera
    // gone in the meantime.
    if (sending_ || camera_ == nullptr || !QFileInfo(path).isFile())
        return;
    QFile file(path);
    QString problem;
    if (!file.open(QIODevice::ReadOnly))
        problem = QStringLiteral("Cannot read the firmware file ") + path;
    else
        problem = FirmwareFileProblem(part, file.read(kMaxProgramImageBytes + 1));
    if (!problem.isEmpty()) {
        Log(problem + QStringLiteral(" : ") + path);
        ShowOperatorMessage(this, QMessageBox::Critical, problem);
        emit FileRefused(part, problem);
        return;
    }
    // The question does not block. Send runs only on yes, with the part and path captured by
    // value, and it repeats its own checks.
    AskYesNo(this, Latin(PartTexts(part).ManualWarning), this, [this, part, path] { Send(part, path); });
}

void Tfupform::Send(TFirmwarePart part, const QString& path) {
    if (sending_ || camera_ == nullptr)
        return;
    // sending_ and the disabled buttons make reject and FileChosen refuse while the blocking call
    // runs. sent_ stays true afterwards.
    sending_ = true;
    wait_->setVisible(true);
    Run(busy_, true);
    for (QPushButton* button : buttons_)
        button->setEnabled(false);
    ok_->setEnabled(false);
    sent_ = true;
    const QPointer<Tfupform> self(this);
    const bool ok = camera_->UpdateFirmware(static_cast<int32_t>(part), path, false);
    // If the window was deleted during UpdateFirmware, this returns before any member is touched.
    if (self.isNull())
        return;
    for (QPushButton* button : buttons_)
        button->setEnabled(true);
    ok_->setEnabled(true);
    wait_->setVisible(false);
    Run(busy_, false);
    sending_ = false;
    emit SendFinished(part, ok);
}

// ---- automatic window -----------------------------------------------------------------------------

namespace {
// Rows of the version table.
constexpr std::array<TFirmwarePart, 4> kTableRows{TFirmwarePart::Pxa, TFirmwarePart::Img, TFirmwarePart::Mem,
                                                  TFirmwarePart::Cpu};
// A part that is not in kTableRows falls back to row 0.
int RowOf(TFirmwarePart part) {
    for (std::size_t i = 0; i < kTableRows.size(); ++i)
        if (kTableRows[i] == part)
            return static_cast<int>(i);
    return 0;
}
QString VersionText(TFirmwarePart part, int32_t version) {
    // PXA shows in decimal. Other parts show their low 16 bits as four upper-case hex digits, so
    // 0x12AB34 shows "AB34" and 255 shows "00FF".
    return part == TFirmwarePart::Pxa
               ? QString::number(version)
               : QStringLiteral("%1").arg(uint32_t(version) & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}
} // namespace

TAFWForm::TAFWForm(TVIRKCamera& camera, const TFirmwareReferenceVersions& required, const QString& iniPath,
                   QWidget* parent)
    : QDialog(parent), camera_(&camera), required_(required), iniPath_(iniPath) {
    setObjectName(QStringLiteral("AFWForm"));
    setWindowTitle(QStringLiteral("Auto Firmware Update"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("This Camera requires a Firmware Update"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold"));
    layout->addWidget(heading);
    table_ = new QTableWidget(4, 2, this);
    table_->setObjectName(QStringLiteral("VersionGrid"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Current"), QStringLiteral("Required")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows follow kTableRows: column 0 holds the camera's current version and column 1 the
    // required one, both read once here. Confirming later colours the row headers.
    for (int row = 0; row < 4; ++row) {
        const TFirmwarePart part = kTableRows[static_cast<std::size_t>(row)];
        table_->setVerticalHeaderItem(row, new QTableWidgetItem(Latin(PartTexts(part).Name)));
        table_->setItem(row, 0, new QTableWidgetItem(VersionText(part, CameraVersion(part))));
        table_->setItem(row, 1, new QTableWidgetItem(VersionText(part, RequiredVersion(part))));
    }
    layout->addWidget(table_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("MessageList"));
    list_->addItems({QStringLiteral("Press OK to continue or "), QStringLiteral("CANCEL to abort")});
    layout->addWidget(list_);
    busy_ = BusyBar(this);
    layout->addWidget(busy_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("OKBut"));
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_->setObjectName(QStringLiteral("CancelBut"));
    connect(ok_, &QPushButton::clicked, this, &TAFWForm::OkClick);
    connect(cancel_, &QPushButton::clicked, this, &TAFWForm::reject);
    layout->addWidget(buttons);
}

QStringList TAFWForm::Messages() const {
    QStringList texts;
    for (int i = 0; i < list_->count(); ++i)
        texts << list_->item(i)->text();
    return texts;
}

// Escape and Cancel do nothing while a step runs, because End still has to re-enable the window.
void TAFWForm::reject() {
    if (!running_)
        QDialog::reject();
}

int32_t TAFWForm::CameraVersion(TFirmwarePart part) const {
    if (camera_ == nullptr)
        return 0;
    const kestryl::link::CameraSettingsRecord record = RecordOf(*camera_);
    switch (part) {
    case TFirmwarePart::Pxa:
        return record.programVersion;
    case TFirmwarePart::Cpu:
        return record.cpuFpgaVersion;
    case TFirmwarePart::Mem:
        return record.memoryFpgaVersion;
    case TFirmwarePart::Img:
        return record.imageFpgaRevision;
    }
    return 0;
}

int32_t TAFWForm::RequiredVersion(TFirmwarePart part) const {
    switch (part) {
    case TFirmwarePart::Pxa:
        return required_.PXAV;
    case TFirmwarePart::Cpu:
        return required_.CPUV;
    case TFirmwarePart::Mem:
        return required_.MEMV;
    case TFirmwarePart::Img:
        // The IMG target depends on the model code: "13" selects IMG_13V, and any other code (or
        // no camera) selects IMG_02V. SearchPart picks its ini key the same way.
        return camera_ != nullptr && camera_->Identity.ModelCode == QLatin1String("13") ? required_.IMG_13V
                                                                                        : required_.IMG_02V;
    }
    return 0;
}

void TAFWForm::Say(const QString& text) {
    Log(text);
    list_->addItem(text);
    list_->scrollToBottom();
}

void TAFWForm::Begin() {
    running_ = true;
    ok_->setEnabled(false);
    cancel_->setEnabled(false);
    Run(busy_, true);
}

// Every step ends here, including the negative ones. On the first arrival at step 7 the list is
// cleared for the completion line, and Cancel stays disabled from then on. OK, which now accepts,
// is the only way out.
void TAFWForm::End() {
    if (step_ < 0)
        Say(QStringLiteral("Critical Error : ") + QString::number(step_));
    if (step_ == 7 && !completed_) {
        completed_ = true;
        list_->clear();
        Say(QStringLiteral("****FIRMWARE UPDATE COMPLETED****"));
    }
    Run(busy_, false);
    running_ = false;
    ok_->setEnabled(true);
    cancel_->setEnabled(!completed_);
    emit StepFinished(step_);
}

// Each press runs one step. running_ makes presses during a step, its timers or its question do
// nothing. After completion a press closes the window with accept.
void TAFWForm::OkClick() {
    if (running_)
        return;
    if (completed_) {
        accept();
        return;
    }
    if (camera_ == nullptr) {
        reject();
        return;
    }
    Begin();
    switch (step_) {
    case 0:
        Searching();
        return;
    case 1:
        Confirming();
        return;
    case 2:
        // Yes moves on to step 3 and No sets error -5; both leave through End only once the
        // question is answered.
        AskOkCancel(
            this, QMessageBox::Warning, QStringLiteral("SECURE POWER TO CAMERA FOR FIRMWARE UPGRADE"), this,
            [this] {
                step_ = 3;
                End();
            },
            [this] {
                step_ = -5;
                End();
            });
        return;
    case 3:
        // The search never provides a CPU image.
        Say(Latin(PartTexts(TFirmwarePart::Cpu).UpToDate));
        step_ = 4;
        End();
        return;
    case 4:
        WritePart(TFirmwarePart::Img, 5);
        return;
    case 5:
        WritePart(TFirmwarePart::Mem, 6);
        return;
    case 6:
        WritePart(TFirmwarePart::Pxa, 7);
        return;
    default:
        // An error step stays where it is; OK only repeats it.
        End();
        return;
    }
}

void TAFWForm::Searching() {
    list_->clear();
    Say(QStringLiteral("Searching For Firmware files"));
    Say(QStringLiteral("PLEASE WAIT"));
    // The parts are searched one per timer tick, so the list can repaint between them; SearchPart
    // sets step 1 after the last part.
    SearchPart(0);
}

void TAFWForm::SearchPart(int index) {
    static constexpr std::array<TFirmwarePart, 3> kSearched{TFirmwarePart::Pxa, TFirmwarePart::Img,
                                                            TFirmwarePart::Mem};
    if (index >= static_cast<int>(kSearched.size())) {
        step_ = 1;
        End();
        return;
    }
    const TFirmwarePart part = kSearched[static_cast<std::size_t>(index)];
    QString key = Latin(PartTexts(part).Name);
    // The IMG entry key follows the camera's model code, as in RequiredVersion.
    if (part == TFirmwarePart::Img)
        key = camera_->Identity.ModelCode == QLatin1String("13") ? QStringLiteral("IMG_13")
                                                                 : QStringLiteral("IMG_02");
    // The ini section is read again for each part. "NA" marks a part with no usable file, and
    // WritePart later skips it.
    const QMap<QString, QString> section = ReadIniSection(iniPath_, QStringLiteral("FIRMWARE"));
    QString& file = files_[static_cast<std::size_t>(part)];
    file = QStringLiteral("NA");
    if (section.contains(key)) {
        // Only a file name: the files lie in the "system" folder, whatever the entry says.
        const QString name = QFileInfo(section.value(key)).fileName();
        // An entry "dir/PXA.bin" is looked up as system/PXA.bin beside the ini file. A missing
        // file leaves NA without any message.
        const QString path =
            QDir(QFileInfo(iniPath_).absolutePath()).filePath(QStringLiteral("system/") + name);
        if (!name.isEmpty() && QFileInfo(path).isFile()) {
            file = path;
            Say(QStringLiteral("Found %1 Firmware : ").arg(Latin(PartTexts(part).Name)) + name);
        }
    }
    QTimer::singleShot(kFileSearchPauseMs, this, [this, index] { SearchPart(index + 1); });
}

void TAFWForm::Confirming() {
    Say(QStringLiteral("Confirming Required files"));
    Say(QStringLiteral("PLEASE WAIT"));
    const struct {
        TFirmwarePart part;
        int error;
    } order[] = {{TFirmwarePart::Pxa, -1}, {TFirmwarePart::Mem, -2}, {TFirmwarePart::Img, -3}};
    for (const auto& entry : order) {
        const TFirmwarePartTexts& texts = PartTexts(entry.part);
        QTableWidgetItem* label = table_->verticalHeaderItem(RowOf(entry.part));
        QString& file = files_[static_cast<std::size_t>(entry.part)];
        // A part already at its required version is set to NA, so WritePart skips it even when a
        // file was found.
        if (CameraVersion(entry.part) == RequiredVersion(entry.part)) {
            label->setForeground(Qt::darkGreen);
            file = QStringLiteral("NA");
            Say(Latin(texts.UpToDate));
            continue;
        }
        label->setForeground(Qt::red);
        if (file == QLatin1String("NA")) {
            Say(Latin(texts.NotFound));
            Say(QStringLiteral("Unable to continue!"));
            step_ = entry.error;
            End();
            return;
        }
        // A file that is not an image of its part is as good as none.
        QFile image(file);
        const QString problem = image.open(QIODevice::ReadOnly)
                                    ? FirmwareFileProblem(entry.part, image.read(kMaxProgramImageBytes + 1))
                                    : QStringLiteral("Cannot read the firmware file ") + file;
        if (!problem.isEmpty()) {
            Say(problem);
            Say(Latin(texts.NotFound));
            Say(QStringLiteral("Unable to continue!"));
            step_ = entry.error;
            End();
            return;
        }
        Say(Latin(texts.Ready));
    }
    step_ = 2;
    End();
}

void TAFWForm::WritePart(TFirmwarePart part, int next) {
    const TFirmwarePartTexts& texts = PartTexts(part);
    const QString file = files_[static_cast<std::size_t>(part)];
    // NA means the part is up to date or has no file to write, so the step advances without a
    // write.
    if (file == QLatin1String("NA")) {
        Say(Latin(texts.UpToDate));
        step_ = next;
        End();
        return;
    }
    Say(Latin(texts.Writing));
    const QPointer<TAFWForm> self(this);
    const bool ok = camera_->UpdateFirmware(static_cast<int32_t>(part), file, true);
    // If the window was deleted during UpdateFirmware, this returns before any member is touched.
    if (self.isNull())
        return;
    if (!ok || camera_ == nullptr) {
        // The camera refused or lost the image: nothing more is written.
        Say(QString::fromLatin1(kFirmwareFailedText));
        step_ = -4;
        End();
        return;
    }
    // The program version is read after the write. From kProgressReportingVersion on, a successful
    // call already means done, and the next step is set at once.
    if (ProgramVersion(*camera_) >= kProgressReportingVersion) {
        Say(Latin(texts.Completed));
        step_ = next;
        End();
        return;
    }
    // Older camera programs report nothing: give the camera its time, then ask the operator.
    const int waitMs = part == TFirmwarePart::Pxa ? kPxaWaitMs : kFpgaWaitMs;
    // running_ stays set during the wait, so OK and Cancel remain disabled until the timer fires,
    // the message is shown and End runs.
    QTimer::singleShot(waitMs, this, [this, next] {
        ShowOperatorMessage(this, QMessageBox::Warning,
                            QStringLiteral("WAIT.. for camera indicators to complete then press OK"));
        step_ = next;
        End();
    });
}
