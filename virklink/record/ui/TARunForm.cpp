/*
 * Builds the Auto Run Settings dialog from the settings record and lets the operator pick a save
 * folder. On Apply it writes every field back to the record, saves it, logs each message the save
 * returns and emits Applied. The widgets are filled from the registry only in the constructor.
 * Both the folder chooser and Apply pass the path through WithTrailingSlash before it is shown or
 * stored.
 */
#include "virklink/record/ui/TARunForm.h"

#include "virklink/settings/Globals.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Frame numbers count from the trigger: before it they are negative.
constexpr int kFrameLimit = 10000000;

// The range of ±kFrameLimit leaves room for negative, pre-trigger frame numbers; QSpinBox clamps a
// value outside the range to its nearest end.
QSpinBox* FrameSpin(QWidget* parent, const char* name, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(-kFrameLimit, kFrameLimit);
    spin->setValue(value);
    return spin;
}

} // namespace

// registry_ is held by reference, so the registry must outlive the form because Apply writes into
// it.
TARunForm::TARunForm(TVIRKRegistry& registry, const QString& defaultName, QWidget* parent)
    : QDialog(parent), registry_(registry) {
    setObjectName(QStringLiteral("ARunForm"));
    setWindowTitle(QStringLiteral("Auto Run Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Not Valid  for use with Multiple Cameras"), this);
    heading->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    auto* pathRow = new QHBoxLayout;
    savePath_ = new QLineEdit(registry.ARSavePath, this);
    savePath_->setObjectName(QStringLiteral("SavePathEdit"));
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("BrowseBut"));
    browse->setMaximumWidth(28);
    pathRow->addWidget(savePath_, 1);
    pathRow->addWidget(browse);
    form->addRow(QStringLiteral("Save Path"), pathRow);
    saveStart_ = FrameSpin(this, "SaveStartSpin", registry.ARSF);
    saveEnd_ = FrameSpin(this, "SaveEndSpin", registry.AREF);
    form->addRow(QStringLiteral("Save Start"), saveStart_);
    form->addRow(QStringLiteral("Save End"), saveEnd_);
    // An empty stored name falls back to defaultName, so a first run shows the caller's default
    // until Apply stores a name.
    saveName_ = new QLineEdit(registry.ARSaveName.isEmpty() ? defaultName : registry.ARSaveName, this);
    saveName_->setObjectName(QStringLiteral("SaveNameEdit"));
    form->addRow(QStringLiteral("Save Filename"), saveName_);
    allSegments_ = new QCheckBox(QStringLiteral("Use All Segments"), this);
    allSegments_->setObjectName(QStringLiteral("AllSegsCheck"));
    allSegments_->setChecked(registry.ARAllSegs);
    active_ = new QCheckBox(QStringLiteral("Auto Run Active"), this);
    active_->setObjectName(QStringLiteral("ActiveCheck"));
    active_->setChecked(registry.ARActive);
    form->addRow(allSegments_);
    form->addRow(active_);
    layout->addLayout(form);

    // Apply leaves the dialog open; only Close, which QDialogButtonBox reports as rejected, ends
    // it through reject().
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &TARunForm::Apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(browse, &QPushButton::clicked, this, &TARunForm::ChooseFolder);
}

void TARunForm::ChooseFolder() {
    // The chooser opens at whatever the path box holds, returns at once through open(), and
    // deletes itself on close; only a selection changes the box.
    auto* chooser = new QFileDialog(this, QStringLiteral("Default Open Path..."), savePath_->text());
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    connect(chooser, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { savePath_->setText(WithTrailingSlash(folder)); });
    chooser->open();
}

void TARunForm::Apply() {
    // A blank or whitespace-only path is stored as an empty string; any other path is trimmed
    // first, so " runs " is stored as WithTrailingSlash("runs").
    registry_.ARSavePath =
        savePath_->text().trimmed().isEmpty() ? QString() : WithTrailingSlash(savePath_->text().trimmed());
    // Start and end go to the record exactly as the spin boxes hold them.
    registry_.ARSF = saveStart_->value();
    registry_.AREF = saveEnd_->value();
    registry_.ARSaveName = saveName_->text().trimmed();
    registry_.ARAllSegs = allSegments_->isChecked();
    registry_.ARActive = active_->isChecked();
    // Save() is called once and each of its messages is logged before Applied is emitted, so
    // listeners react only after the save.
    for (const QString& message : registry_.Save().messages)
        Log(message);
    emit Applied();
}
