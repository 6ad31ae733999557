/*
 * Builds the two GigE camera windows. TOptCamInfo shows the address, model and serial as labels,
 * and its "Change IP" button only emits ChangeIpRequested, so the change itself is left to
 * whatever handles that signal. ShowAddress can then put the new address in the window while it
 * stays open. TNewIPForm splits the present address into four boxes with service::AddressBoxes.
 * Its accept override parses the boxes with service::ParseAddressBoxes and closes only when they
 * parse.
 */
#include "virklink/service/TOptCamInfo.h"

#include "virklink/mainwindow/dialogs/OperatorMessage.h"
#include "virklink/service/NetworkAddressText.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TOptCamInfo::TOptCamInfo(const QString& address, const QString& model, const QString& serial, bool changeIp,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TOptCamInfo"));
    setWindowTitle(QStringLiteral("Camera Info"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    AddressLabel = new QLabel(address, this);
    ModelLabel = new QLabel(model, this);
    SerialLabel = new QLabel(serial, this);
    // Selectable so the operator can copy the text; the labels stay read-only.
    for (QLabel* label : {AddressLabel, ModelLabel, SerialLabel})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("IP Address"), AddressLabel);
    form->addRow(QStringLiteral("Model"), ModelLabel);
    form->addRow(QStringLiteral("Serial Number"), SerialLabel);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    ChangeIpBut = new QPushButton(QStringLiteral("Change IP"), this);
    ChangeIpBut->setObjectName(QStringLiteral("ChangeIpBut"));
    // The button is hidden rather than left uncreated, so the public ChangeIpBut member is never
    // null.
    ChangeIpBut->setVisible(changeIp);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(ChangeIpBut);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The window stays open after the signal; the handler can refresh the address label with
    // ShowAddress.
    connect(ChangeIpBut, &QPushButton::clicked, this, &TOptCamInfo::ChangeIpRequested);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TOptCamInfo::ShowAddress(const QString& address) {
    AddressLabel->setText(address);
}

TNewIPForm::TNewIPForm(const QString& address, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TNewIPForm"));
    setWindowTitle(QStringLiteral("Modify Camera IP Address"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("New IP Address"), this));
    auto* row = new QHBoxLayout;
    // boxes[0] to boxes[3] are read below, so AddressBoxes must return at least four entries for
    // any address passed in.
    const QStringList boxes = service::AddressBoxes(address);
    for (int i = 0; i < 4; ++i) {
        AddressBoxes[i] = new QLineEdit(boxes[i], this);
        AddressBoxes[i]->setObjectName(QStringLiteral("AddressBox%1").arg(i));
        // Three characters are the most a number 0..255 needs; the content itself is checked only
        // when OK is pressed.
        AddressBoxes[i]->setMaxLength(3);
        AddressBoxes[i]->setMaximumWidth(48);
        row->addWidget(AddressBoxes[i]);
        if (i < 3)
            row->addWidget(new QLabel(QStringLiteral("."), this));
    }
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QStringList TNewIPForm::Boxes() const {
    QStringList texts;
    for (const QLineEdit* box : AddressBoxes)
        texts << box->text();
    return texts;
}

std::optional<std::array<int, 4>> TNewIPForm::Address() const {
    return service::ParseAddressBoxes(Boxes());
}

void TNewIPForm::accept() {
    // Address() parses the current box texts again each time it is called, so a caller reading it
    // after OK sees the same result this check accepted.
    if (!Address()) {
        ShowOperatorMessage(this, QMessageBox::Critical, QStringLiteral("Invalid IP Address"));
        return;
    }
    QDialog::accept();
}
