#pragma once
// The small information window of the GigE cameras (Optronis and Genie), "Camera Info": the
// camera's address, model and serial number; for Optronis cameras in engineering mode also
// "Change IP", which opens TNewIPForm ("Modify Camera IP Address").
//
// Threading: GUI thread only.

#include <QDialog>
#include <QStringList>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TOptCamInfo : public QDialog {
    Q_OBJECT
public:
    TOptCamInfo(const QString& address, const QString& model, const QString& serial, bool changeIp,
                QWidget* parent = nullptr);

    void ShowAddress(const QString& address);

    QLabel* AddressLabel = nullptr;
    QLabel* ModelLabel = nullptr;
    QLabel* SerialLabel = nullptr;
    QPushButton* ChangeIpBut = nullptr;

signals:
    void ChangeIpRequested();
};

// "Modify Camera IP Address": the present address in four three-digit boxes. OK with a box that
// is not a whole number 0..255 shows "Invalid IP Address" and keeps the window open.
class TNewIPForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewIPForm(const QString& address, QWidget* parent = nullptr);

    // The four numbers after OK.
    std::optional<std::array<int, 4>> Address() const;
    QStringList Boxes() const;

    std::array<QLineEdit*, 4> AddressBoxes{};

    void accept() override;
};
