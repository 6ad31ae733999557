/*
 * Builds the "Save As" dialog in code and keeps its file list in step with the folder and type.
 * SetFolder, SetTypeList, the folder edit and the type combo all end in RefreshFileList, which
 * lists the subfolders and then the files that match the chosen type's patterns. Callers fill the
 * form with the Set methods, open it, and on accepted() read Path, TypeIndex, Start, End and the
 * check-box getters. The Save button reaches accept() through SaveClick, which refuses a reversed
 * range and strips a three-letter extension from the name.
 */
#include "virklink/review/save/TSvForm.h"

#include "virklink/mainwindow/dialogs/OperatorMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

TSvForm::TSvForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SvForm"));
    setWindowTitle(QStringLiteral("Save As"));
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    FolderEdit = new QLineEdit(this);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    auto* up = new QToolButton(this);
    up->setText(QStringLiteral("Up"));
    auto* newFolder = new QToolButton(this);
    newFolder->setText(QStringLiteral("New Folder"));
    folderRow->addWidget(FolderEdit, 1);
    folderRow->addWidget(browse);
    folderRow->addWidget(up);
    folderRow->addWidget(newFolder);
    layout->addLayout(folderRow);
    FileList = new QListWidget(this);
    layout->addWidget(FileList, 1);

    auto* names = new QFormLayout;
    FileNameEdit = new QLineEdit(this);
    TypeCombo = new QComboBox(this);
    names->addRow(QStringLiteral("File name:"), FileNameEdit);
    names->addRow(QStringLiteral("Save as type:"), TypeCombo);
    layout->addLayout(names);

    RangeGroup = new QGroupBox(QStringLiteral("Save Out Range"), this);
    auto* range = new QFormLayout(RangeGroup);
    SaveStartSpin = new QSpinBox(RangeGroup);
    SaveEndSpin = new QSpinBox(RangeGroup);
    AllSegmentsCheck = new QCheckBox(QStringLiteral("All Segments"), RangeGroup);
    range->addRow(QStringLiteral("Save Start:"), SaveStartSpin);
    range->addRow(QStringLiteral("Save End:"), SaveEndSpin);
    range->addRow(AllSegmentsCheck);
    layout->addWidget(RangeGroup);

    CompressionGroup = new QGroupBox(QStringLiteral("Compression Settings"), this);
    auto* compression = new QFormLayout(CompressionGroup);
    CodecLabel = new QLabel(CompressionGroup);
    QualityLabel = new QLabel(CompressionGroup);
    SettingsBut = new QPushButton(QStringLiteral("Settings"), CompressionGroup);
    compression->addRow(QStringLiteral("Codec :"), CodecLabel);
    compression->addRow(QStringLiteral("Compress Quality:"), QualityLabel);
    compression->addRow(SettingsBut);
    layout->addWidget(CompressionGroup);

    MonoCheck = new QCheckBox(QStringLiteral("8 Bit Mono Uncompressed AVI"), this);
    AllCamerasCheck = new QCheckBox(QStringLiteral("Download ALL Cameras"), this);
    AllCamerasCheck->setVisible(false);
    layout->addWidget(MonoCheck);
    layout->addWidget(AllCamerasCheck);

    auto* buttons = new QHBoxLayout;
    SaveBut = new QPushButton(QStringLiteral("Save"), this);
    CancelBut = new QPushButton(QStringLiteral("Cancel"), this);
    SaveBut->setDefault(true);
    // Save stays disabled until the name holds a non-blank character; SetFileName enables it
    // through textChanged.
    SaveBut->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(SaveBut);
    buttons->addWidget(CancelBut);
    layout->addLayout(buttons);

    connect(SaveBut, &QPushButton::clicked, this, &TSvForm::SaveClick);
    connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, &TSvForm::BrowseClick);
    connect(up, &QToolButton::clicked, this, [this] {
        QDir dir(FolderEdit->text());
        // cdUp fails at a root, and the folder then stays as it is.
        if (dir.cdUp())
            SetFolder(dir.path());
    });
    connect(newFolder, &QToolButton::clicked, this, &TSvForm::NewFolder);
    connect(FolderEdit, &QLineEdit::editingFinished, this, &TSvForm::RefreshFileList);
    connect(TypeCombo, &QComboBox::currentIndexChanged, this, &TSvForm::RefreshFileList);
    connect(FileNameEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { SaveBut->setEnabled(!text.trimmed().isEmpty()); });
    // Folder rows end in '/' and still resolve as directories; a file row fills in its name up to
    // the last dot, so "a.b.tif" gives "a.b".
    connect(FileList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QFileInfo info(QDir(FolderEdit->text()).filePath(item->text()));
        if (info.isDir())
            SetFolder(info.filePath());
        else
            FileNameEdit->setText(info.completeBaseName());
    });
    // No compression for the uncompressed grey video.
    connect(MonoCheck, &QCheckBox::toggled, this, [this](bool on) { CompressionGroup->setEnabled(!on); });
    // The spins accept any int32 value until a caller sets the real range.
    SetRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 0);
}

void TSvForm::SetTypeList(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    TypeCombo->clear();
    typeExtensions_.clear();
    // Parts are read in pairs of description and pattern, and a trailing unpaired part is dropped;
    // the ten parts of the export list give five entries.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TypeCombo->addItem(parts[i]);
        typeExtensions_ << parts[i + 1];
    }
    RefreshFileList();
}

void TSvForm::SetFolder(const QString& folder) {
    // Separators become '/' and "." and ".." are folded, so "C:\data\..\clips" is shown as
    // "C:/clips".
    FolderEdit->setText(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    RefreshFileList();
}

void TSvForm::SetFileName(const QString& name) {
    FileNameEdit->setText(name);
}

void TSvForm::SetRange(int32_t first, int32_t last, int32_t start, int32_t end) {
    for (QSpinBox* spin : {SaveStartSpin, SaveEndSpin})
        spin->setRange(first, std::max(first, last));
    SaveStartSpin->setValue(start);
    SaveEndSpin->setValue(end);
}

void TSvForm::SetCodecText(const QString& codecName, int32_t quality) {
    CodecLabel->setText(codecName);
    // Integer division: a quality of 7550 is shown as "75".
    QualityLabel->setText(QString::number(quality / 100));
}

QString TSvForm::Path() const {
    // The trimmed name is joined to the folder as it is; the extension is left to the caller.
    return QDir(FolderEdit->text()).filePath(FileNameEdit->text().trimmed());
}

int TSvForm::TypeIndex() const {
    return TypeCombo->currentIndex();
}

int32_t TSvForm::Start() const {
    return SaveStartSpin->value();
}

int32_t TSvForm::End() const {
    return SaveEndSpin->value();
}

bool TSvForm::AllSegments() const {
    // A hidden box counts as unchecked, so a caller that hides an option never receives it.
    return !AllSegmentsCheck->isHidden() && AllSegmentsCheck->isChecked();
}

bool TSvForm::AllCameras() const {
    return !AllCamerasCheck->isHidden() && AllCamerasCheck->isChecked();
}

bool TSvForm::MonoAvi() const {
    return !MonoCheck->isHidden() && MonoCheck->isChecked();
}

bool TSvForm::NewFolder() {
    const QDir dir(FolderEdit->text());
    QString name = QStringLiteral("New Folder");
    // The first free name wins: "New Folder", then "New Folder 1", "New Folder 2" and so on.
    for (int i = 1; dir.exists(name); ++i)
        name = QStringLiteral("New Folder ") + QString::number(i);
    if (!dir.mkdir(name)) {
        ShowOperatorMessage(this, QMessageBox::Critical, QStringLiteral("ERROR: Unable to create folder!"));
        return false;
    }
    RefreshFileList();
    return true;
}

void TSvForm::SaveClick() {
    // Checked here because the spins do not tie start to end.
    if (SaveEndSpin->value() < SaveStartSpin->value()) {
        ShowOperatorMessage(this, QMessageBox::Critical, QStringLiteral("Invalid Range"));
        return;
    }
    // A typed name loses a three-letter extension: the caller adds the type's own.
    QString name = FileNameEdit->text().trimmed();
    // A dot and exactly three characters other than '.', '/' or '\' at the end: "run.avi" becomes
    // "run", while "run.mpeg" stays as it is.
    static const QRegularExpression extension(QStringLiteral("\\.[^./\\\\]{3}$"));
    name.remove(extension);
    FileNameEdit->setText(name);
    // A name that was only an extension, such as ".avi", ends up empty; the dialog stays open and
    // textChanged disables Save.
    if (name.isEmpty())
        return;
    accept();
}

void TSvForm::BrowseClick() {
    // The chooser opens without blocking and is deleted on close; only a chosen folder changes the
    // form.
    auto* chooser = new QFileDialog(this, windowTitle(), FolderEdit->text());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& folder) { SetFolder(folder); });
    chooser->open();
}

void TSvForm::RefreshFileList() {
    FileList->clear();
    const QDir dir(FolderEdit->text());
    // An empty or missing folder leaves the list empty.
    if (FolderEdit->text().isEmpty() || !dir.exists())
        return;
    const int type = TypeCombo->currentIndex();
    // Index -1 (an empty combo) or an index past the list gives an empty pattern, and then every
    // file is listed.
    const QString pattern = type >= 0 && type < typeExtensions_.size() ? typeExtensions_[type] : QString();
    for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        FileList->addItem(info.fileName() + QLatin1Char('/'));
    // A pattern may hold several masks joined by ';'; an empty pattern or "*.*" means no name
    // filter.
    const QStringList filters = pattern.isEmpty() || pattern == QStringLiteral("*.*")
                                    ? QStringList{}
                                    : pattern.split(QLatin1Char(';'));
    for (const QFileInfo& info : dir.entryInfoList(filters, QDir::Files, QDir::Name | QDir::IgnoreCase))
        FileList->addItem(info.fileName());
}
