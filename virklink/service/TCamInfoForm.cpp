/*
 * Shows an item's identity, firmware, memory and sync values decoded from its settings record. In
 * engineering mode it also shows one grid of the raw record's fields and one of the host data.
 * Every change (a rename, a file load, a write to the camera or a finished calibration) ends in
 * ShowRecords, which refills all fields from the item. The form holds raw item and camera pointers
 * that CameraGone clears, and each handler checks them first. Black frame calibration runs the
 * camera's capture on a second thread and returns to the GUI thread through a queued call to
 * BlackFrameCaptured.
 */
#include "virklink/service/TCamInfoForm.h"

#include "common/link/CameraSettingsRecord.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/mainwindow/dialogs/CameraInfoTexts.h"
#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/mainwindow/dialogs/Tconform.h"
#include "virklink/service/EepromRows.h"
#include "virklink/service/ServiceQuestions.h"
#include "virklink/settings/LogHelpers.h"

#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Shared by the save and load dialogs, so both list only .kvs files.
const char* const kSettingsFilter = "Kestryl SC Settings (*.kvs)";
const char* const kSettingsTitle = "Save Camera Settings";

// Both grids start read-only; EditClick turns on editing for the EEPROM grid only.
QTableWidget* Grid(QWidget* parent, const char* name, int rows) {
    auto* grid = new QTableWidget(rows, 2, parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Value")});
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setMinimumHeight(220);
    return grid;
}

// The item column gets only ItemIsEnabled, which leaves out ItemIsEditable, so even after Edit
// only the value column can be changed.
void SetRow(QTableWidget* grid, int row, const QString& item, const QString& value) {
    auto* label = new QTableWidgetItem(item);
    // Only the value column can be selected.
    label->setFlags(Qt::ItemIsEnabled);
    grid->setItem(row, 0, label);
    grid->setItem(row, 1, new QTableWidgetItem(value));
}

// Latin-1 maps each byte to exactly one character, so every byte value of a record text appears in
// the field.
QString Text(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

// camera_ is null for items that are not VIRK cameras. Those items get the read-only fields,
// Rename and Save, while calibration, reset and the camera writes stay hidden or do nothing.
TCamInfoForm::TCamInfoForm(TBaseCamera& item, bool engineeringMode, QWidget* parent)
    : QDialog(parent), item_(&item), camera_(dynamic_cast<TVIRKCamera*>(&item)) {
    setObjectName(QStringLiteral("CamInfoForm"));
    setWindowTitle(QStringLiteral("Camera Info"));
    auto* layout = new QVBoxLayout(this);

    auto* upper = new QWidget(this);
    auto* columns = new QHBoxLayout(upper);
    // captions_ and fields_ grow together, so a caption's index in captions_ is its field's index
    // in fields_. ShowRecords and FieldText find fields by caption through that pairing.
    const auto addGroup = [&](const QString& title, const QStringList& captions) {
        auto* group = new QGroupBox(title, upper);
        auto* form = new QFormLayout(group);
        for (const QString& caption : captions) {
            auto* field = new QLineEdit(group);
            field->setReadOnly(true);
            field->setObjectName(caption);
            form->addRow(caption, field);
            captions_ << caption;
            fields_ << field;
        }
        columns->addWidget(group);
        return group;
    };
    QGroupBox* identity =
        addGroup(QStringLiteral("Camera"), {QStringLiteral("NickName"), QStringLiteral("Serial Number"),
                                            QStringLiteral("Part Number")});
    rename_ = new QPushButton(QStringLiteral("Rename Camera"), identity);
    rename_->setObjectName(QStringLiteral("RenameBut"));
    identity->layout()->addWidget(rename_);
    addGroup(QStringLiteral("FW Versions"),
             {QStringLiteral("PXA"), QStringLiteral("CPU"), QStringLiteral("MEM"), QStringLiteral("IMG"),
              QStringLiteral("IMG Date (dd/mm/yy)")});
    addGroup(QStringLiteral("Memory"), {QStringLiteral("Mod Size"), QStringLiteral("Size {Gb}")});
    addGroup(QStringLiteral("Sync"), {QStringLiteral("Out"), QStringLiteral("In")});
    layout->addWidget(upper);

    auto* buttons = new QHBoxLayout;
    calibrate_ = new QPushButton(QStringLiteral("Calibrate Black Frame"), this);
    calibrate_->setObjectName(QStringLiteral("CalibrateBut"));
    reset_ = new QPushButton(QStringLiteral("Reset Camera"), this);
    reset_->setObjectName(QStringLiteral("ResetBut"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBut"));
    ok_ = ok;
    buttons->addWidget(calibrate_);
    buttons->addWidget(reset_);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    const bool virk = camera_ != nullptr;
    rename_->setEnabled(true);
    calibrate_->setVisible(virk);
    reset_->setVisible(virk);

    extrapannel_ = new QWidget(this);
    extrapannel_->setObjectName(QStringLiteral("extrapannel"));
    auto* extra = new QGridLayout(extrapannel_);
    extra->addWidget(new QLabel(QStringLiteral("EEPROM"), extrapannel_), 0, 0);
    extra->addWidget(new QLabel(QStringLiteral("User Data"), extrapannel_), 0, 1);
    // The grid has one row per entry of EepromRows, so grid row i stands for rows[i] both when the
    // grid is filled and when it is written back.
    eeprom_ = Grid(extrapannel_, "EEPromGrid", static_cast<int>(EepromRows().size()));
    // Ten rows, one for each user data item that ShowRecords lists.
    userData_ = Grid(extrapannel_, "UserDataGrid", 10);
    extra->addWidget(eeprom_, 1, 0);
    extra->addWidget(userData_, 1, 1);
    auto* edits = new QHBoxLayout;
    edit_ = new QPushButton(QStringLiteral("Edit"), extrapannel_);
    save_ = new QPushButton(QStringLiteral("Save"), extrapannel_);
    load_ = new QPushButton(QStringLiteral("Load"), extrapannel_);
    restore_ = new QPushButton(QStringLiteral("Restore"), extrapannel_);
    write_ = new QPushButton(QStringLiteral("Write EEPROM"), extrapannel_);
    const std::pair<QPushButton*, const char*> named[] = {{edit_, "EditBut"},
                                                          {save_, "SaveBut"},
                                                          {load_, "LoadBut"},
                                                          {restore_, "RestoreBut"},
                                                          {write_, "WriteBut"}};
    // Only Edit is visible at first; EditClick shows the others.
    for (const auto& [button, name] : named) {
        button->setObjectName(QLatin1String(name));
        edits->addWidget(button);
        if (button != edit_)
            button->setVisible(false);
    }
    extra->addLayout(edits, 2, 0, 1, 2);
    layout->addWidget(extrapannel_);
    extrapannel_->setVisible(engineeringMode);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The name is taken only when the input dialog is accepted, because textValueSelected is not
    // emitted on Cancel. The dialog starts with the current nickname.
    connect(rename_, &QPushButton::clicked, this, [this] {
        auto* input = new QInputDialog(this);
        input->setAttribute(Qt::WA_DeleteOnClose);
        input->setWindowTitle(QStringLiteral("Change Camera Nickname"));
        input->setLabelText(QStringLiteral("Enter New Name"));
        input->setTextValue(item_ != nullptr ? item_->Identity.Nickname : QString());
        connect(input, &QInputDialog::textValueSelected, this, &TCamInfoForm::Rename);
        input->open();
    });
    // The form only asks; the workflow that opened it does the reset.
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (camera_ != nullptr)
            emit ResetCameraRequested(camera_);
    });
    // Two questions run in turn: the lens-cap prompt opens only after Yes, and calibration starts
    // only after OK. Both use this form as context, so answers that arrive after the window is
    // gone are dropped.
    connect(calibrate_, &QPushButton::clicked, this, [this] {
        AskYesNo(this, QStringLiteral("Are you sure"), this, [this] {
            AskOkCancel(this, QMessageBox::Information, QStringLiteral("Close Lens Cap, then Push OK"), this,
                        [this] { CalibrateBlackFrame(); });
        });
    });
    connect(edit_, &QPushButton::clicked, this, &TCamInfoForm::EditClick);
    connect(save_, &QPushButton::clicked, this, &TCamInfoForm::SaveClick);
    connect(load_, &QPushButton::clicked, this, &TCamInfoForm::LoadClick);
    connect(restore_, &QPushButton::clicked, this, &TCamInfoForm::RestoreClick);
    connect(write_, &QPushButton::clicked, this, &TCamInfoForm::WriteEepromClick);
    // Fills every field and both grids once all widgets exist.
    ShowRecords();
}

// The capture thread uses this form, so it is joined before any member is destroyed. The wait
// cursor set by CalibrateBlackFrame is taken back if the capture was still running, and Qt drops a
// BlackFrameCaptured call that is still queued for the destroyed form.
TCamInfoForm::~TCamInfoForm() {
    JoinCapture();
    if (calibrating_)
        QGuiApplication::restoreOverrideCursor();
}

void TCamInfoForm::CameraGone() {
    // The capture uses the camera until its call returns; the camera goes after this.
    JoinCapture();
    // Ending the calibration here means the queued BlackFrameCaptured finds calibrating_ false and
    // returns without touching the camera.
    if (calibrating_) {
        calibrating_ = false;
        EndCalibrationUi();
    }
    // With both pointers cleared, every later handler of this form skips the camera.
    item_ = nullptr;
    camera_ = nullptr;
    done(QDialog::Rejected);
}

// While the capture runs, Escape and the close button do nothing, so the form cannot be closed
// under its own thread; OK is disabled for the same time.
void TCamInfoForm::reject() {
    if (!calibrating_)
        QDialog::reject();
}

void TCamInfoForm::JoinCapture() {
    if (capture_.joinable())
        capture_.join();
}

// An unknown caption gives an empty text.
QString TCamInfoForm::FieldText(const QString& caption) const {
    const qsizetype at = captions_.indexOf(caption);
    return at < 0 ? QString() : fields_[at]->text();
}

// icon carries a QMessageBox::Icon value. Each message is logged, shown over this form and sent
// out through Told.
void TCamInfoForm::Tell(int icon, const QString& text) {
    Log(text);
    ShowOperatorMessage(this, static_cast<QMessageBox::Icon>(icon), text);
    emit Told(text);
}

void TCamInfoForm::ShowRecords() {
    // After CameraGone item_ is null, and the fields keep their last values.
    if (item_ == nullptr)
        return;
    using kestryl::link::CameraSettingsRecord;
    const auto& bytes = item_->Identity.SettingsRecord;
    // The same bytes feed the decoded fields and the raw EEPROM grid, so both show the record as
    // it is in memory, including a loaded file that has not been written.
    const CameraSettingsRecord record = CameraSettingsRecord::fromBytes(bytes);
    const auto field = [&](const QString& caption, const QString& value) {
        const qsizetype at = captions_.indexOf(caption);
        if (at >= 0)
            fields_[at]->setText(value);
    };
    const auto text = [](const auto& array) {
        return Text(QByteArray::fromStdString(kestryl::link::recordText(array)));
    };
    field(QStringLiteral("NickName"), item_->Identity.Nickname);
    field(QStringLiteral("Serial Number"), IdentityText(text(record.serialNumber)));
    field(QStringLiteral("Part Number"), IdentityText(text(record.partNumber)));
    field(QStringLiteral("PXA"), QString::number(record.programVersion));
    field(QStringLiteral("CPU"), FpgaVersionText(record.cpuFpgaVersion));
    field(QStringLiteral("MEM"), FpgaVersionText(record.memoryFpgaVersion));
    field(QStringLiteral("IMG"), FpgaVersionText(record.imageFpgaRevision));
    field(QStringLiteral("IMG Date (dd/mm/yy)"),
          ImageDateText(text(record.firmwareDay), text(record.firmwareMonth), text(record.firmwareYear)));
    const TModSizeText mod = ModSizeText(record.memoryConfigurationCode, record.videoMemorySizeGiB);
    // Mod Size stays empty when ModSizeText gives no size; otherwise size and unit are joined with
    // a space.
    field(QStringLiteral("Mod Size"),
          mod.size.isEmpty() ? QString() : mod.size + QLatin1Char(' ') + mod.unit);
    field(QStringLiteral("Size {Gb}"), QString::number(record.videoMemorySizeGiB));
    field(QStringLiteral("Out"), SyncOutText(record.syncOutputMode));
    field(QStringLiteral("In"), SyncInText(record.externalSyncMode));

    // Refilling the grid replaces any edits in its cells with the record's values.
    const std::vector<TEepromRow>& rows = EepromRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        SetRow(eeprom_, static_cast<int>(i), QString::fromUtf8(rows[i].Item),
               EepromValueText(rows[i], bytes));
    const HostDataBlock& host = item_->HostData;
    const QStringList items = {QStringLiteral("Validation Code"), QStringLiteral("NickName"),
                               QStringLiteral("Chroma"),          QStringLiteral("Gamma"),
                               QStringLiteral("White Bal"),       QStringLiteral("Enhance"),
                               QStringLiteral("UD Version"),      QStringLiteral("Black Frame"),
                               QStringLiteral("Rotate"),          QStringLiteral("Cust Shutter")};
    // Validation Code joins the two version numbers as digits, so major 1 and minor 2 give "12".
    // values must stay in the order of items.
    const QStringList values = {QString::number(host.VersionMajor) + QString::number(host.VersionMinor),
                                QString::fromStdString(host.Nickname),
                                QString::number(host.Chroma),
                                QString::number(host.Gamma),
                                QString::number(host.WhiteBalanceMode),
                                QString::number(host.Enhance),
                                QString::number(host.LayoutLevel),
                                host.SubtractBlack() ? QStringLiteral("VALID") : QStringLiteral("NOT VALID"),
                                QString::number(host.Rotation),
                                QString::number(host.ShutterDisplayMode)};
    for (int i = 0; i < items.size(); ++i)
        SetRow(userData_, i, items[i], values[i]);
}

// Save works for any item; Load, Restore and Write EEPROM need a VIRK camera. Editing starts on
// double click, the edit key or typing in a cell.
void TCamInfoForm::EditClick() {
    const bool virk = camera_ != nullptr;
    save_->setVisible(true);
    load_->setVisible(virk);
    restore_->setVisible(virk);
    write_->setVisible(virk);
    eeprom_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
}

bool TCamInfoForm::WriteEepromClick() {
    if (camera_ == nullptr)
        return false;
    // Every edited cell is checked first: one bad value and nothing reaches the camera.
    TSettingsBytes record = camera_->Identity.SettingsRecord;
    // The edits go into a copy of the record, so a refused value leaves the camera's record as it
    // was.
    const std::vector<TEepromRow>& rows = EepromRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Writable)
            continue;
        const QTableWidgetItem* cell = eeprom_->item(static_cast<int>(i), 1);
        // A row without a cell counts as empty text.
        const QString problem = StoreEepromValue(rows[i], cell != nullptr ? cell->text() : QString(), record);
        if (!problem.isEmpty()) {
            // Rows are numbered from 1 for the operator, so index 4 is reported as "row 5".
            Tell(QMessageBox::Critical, QStringLiteral("Invalid value in row %1: ").arg(i + 1) + problem);
            return false;
        }
    }
    // The copy is stored and written only after every writable row has passed. The record is then
    // read back from the camera and shown, so the grid holds what the camera kept rather than what
    // was typed.
    camera_->Identity.SettingsRecord = record;
    camera_->WriteSettings();
    camera_->RestoreSettings();
    camera_->ReadSettings();
    ShowRecords();
    return true;
}

// Reading the record again from the camera discards grid edits and any loaded file that was not
// written.
void TCamInfoForm::RestoreClick() {
    if (camera_ == nullptr)
        return;
    camera_->ReadSettings();
    ShowRecords();
}

void TCamInfoForm::SaveClick() {
    auto* dialog =
        new QFileDialog(this, QLatin1String(kSettingsTitle), QString(), QLatin1String(kSettingsFilter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .kvs, so "cam1" is saved as "cam1.kvs".
    dialog->setDefaultSuffix(QStringLiteral("kvs"));
    // The dialog opens without blocking, and the file is written only when a name is chosen.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { SaveTo(path); });
    dialog->open();
}

void TCamInfoForm::LoadClick() {
    auto* dialog =
        new QFileDialog(this, QLatin1String(kSettingsTitle), QString(), QLatin1String(kSettingsFilter));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { LoadFrom(path); });
    dialog->open();
}

// Saves the item's whole raw record as it is in memory; cell edits not yet stored by Write EEPROM
// are not included.
bool TCamInfoForm::SaveTo(const QString& path) {
    if (item_ == nullptr)
        return false;
    // Written whole or not at all: an existing file is replaced only by a complete record.
    QSaveFile file(path);
    const auto& record = item_->Identity.SettingsRecord;
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(record.data()), qint64(record.size())) !=
            qint64(record.size()) ||
        !file.commit()) {
        Tell(QMessageBox::Critical, QStringLiteral("Cannot write the camera settings file ") + path);
        return false;
    }
    return true;
}

// The loaded bytes replace only the camera's record in memory. Nothing reaches the camera until
// Write EEPROM writes the grid's values.
bool TCamInfoForm::LoadFrom(const QString& path) {
    if (camera_ == nullptr)
        return false;
    QFile file(path);
    const qint64 size = std::tuple_size_v<TSettingsBytes>;
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(size) : QByteArray();
    // At most 216 bytes are read. A file that cannot be opened or is shorter is refused, and bytes
    // after the record in a longer file are ignored.
    if (bytes.size() != size) {
        Tell(QMessageBox::Critical, QStringLiteral("Cannot read the camera settings file ") + path +
                                        QStringLiteral(": it holds no complete settings record"));
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), camera_->Identity.SettingsRecord.begin());
    ShowRecords();
    return true;
}

void TCamInfoForm::Rename(const QString& nickname) {
    if (item_ == nullptr)
        return;
    // The nickname is cut to HostDataBlock::kTextChars characters before it is stored; only a VIRK
    // camera has it written to its host data.
    item_->Identity.Nickname = nickname.left(static_cast<qsizetype>(HostDataBlock::kTextChars));
    if (camera_ != nullptr)
        camera_->WriteHostData();
    ShowRecords();
    // NicknameChanged lets the main window show the new name.
    emit NicknameChanged(item_);
}

void TCamInfoForm::CalibrateBlackFrame() {
    // A second request while a capture runs is ignored, so capture_ never has to hold two threads.
    if (camera_ == nullptr || calibrating_)
        return;
    calibrating_ = true;
    // OK stays disabled, and reject is blocked, until BlackFrameCaptured or CameraGone ends the
    // calibration.
    for (QPushButton* button : {ok_, calibrate_, reset_, rename_, write_, load_, restore_})
        button->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The reference frame is the whole sensor, taken through segment 0.
    calibrationSegment_ = camera_->Segment.SegmentId;
    camera_->Segment.SegmentId = 0;
    camera_->SetFullSensorAoi();
    wait_ = new Tconform(QStringLiteral("BF"), QStringLiteral("Black Frame Calibration ..."), this);
    wait_->setAttribute(Qt::WA_DeleteOnClose);
    wait_->setModal(false);
    wait_->show();
    emit BlackFrameWaitShown(wait_);
    // The capture takes the camera's own time; the window and the wait window keep drawing.
    TVIRKCamera* camera = camera_;
    // The thread takes the camera pointer by value, so a later clear of camera_ does not change
    // what it uses; CameraGone and the destructor join the thread first. Its result comes back to
    // the GUI thread as a queued call.
    capture_ = std::thread([this, camera] {
        const int32_t status = camera->CaptureBlackReference();
        QMetaObject::invokeMethod(
            this, [this, status] { BlackFrameCaptured(status); }, Qt::QueuedConnection);
    });
}

void TCamInfoForm::EndCalibrationUi() {
    // Undoes the wait cursor of CalibrateBlackFrame and re-enables the same buttons it disabled.
    QGuiApplication::restoreOverrideCursor();
    if (wait_ != nullptr)
        wait_->Finish();
    for (QPushButton* button : {ok_, calibrate_, reset_, rename_, write_, load_, restore_})
        button->setEnabled(true);
}

void TCamInfoForm::BlackFrameCaptured(int32_t status) {
    // The thread queued this call as its last step, so the join returns at once.
    JoinCapture();
    // calibrating_ is already false when CameraGone ended the calibration first.
    if (!calibrating_)
        return;
    calibrating_ = false;
    if (camera_ != nullptr) {
        // The reference is read back and the saved segment restored whatever the status, so a
        // failed capture still leaves the camera on its earlier segment.
        camera_->ReadBlackReference();
        camera_->Segment.SegmentId = calibrationSegment_;
        camera_->LoadSegmentInfo();
    }
    EndCalibrationUi();
    if (camera_ == nullptr)
        return;
    // A nonzero status is reported with its number, so 5 gives "Black Frame Calibration FAILED
    // [5]", and black subtraction is not turned on.
    if (status != 0) {
        Tell(QMessageBox::Critical,
             QStringLiteral("Black Frame Calibration FAILED [") + QString::number(status) + QLatin1Char(']'));
        return;
    }
    Tell(QMessageBox::Information, QStringLiteral("Black Frame Calibration Complete"));
    // Only a successful capture turns on black subtraction and writes it to the camera's host
    // data.
    camera_->Display.SubtractBlack = true;
    camera_->WriteHostData();
    ShowRecords();
}
