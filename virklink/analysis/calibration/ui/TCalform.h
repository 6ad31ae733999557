#pragma once
// The calibration dialog "Calibration": the operator types the real distance between the two
// calibration clicks and picks its unit; the dialog computes the scale (units per pixel).
// Opened without waiting (open()); `accepted` carries the answer in Scale() and Unit().
//
// Threading: GUI thread only.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TCalform : public QDialog {
    Q_OBJECT
public:
    // `pixels`: the distance of the two clicks in image pixels (above 0); `unit` the item's unit.
    TCalform(double pixels, const QString& unit, QWidget* parent = nullptr);

    double Scale() const { return scale_; }
    QString Unit() const { return unit_; }

    QLineEdit* DistanceEdit = nullptr;
    QComboBox* UnitCombo = nullptr;
    QPushButton* ResetBut = nullptr;
    QPushButton* CancelBut = nullptr;
    QPushButton* OKBut = nullptr;
    QLabel* StatusLine = nullptr;

private:
    void DistanceEdited(const QString& text);
    void UnitChosen(int index);
    void ResetClick();
    void OKClick();
    void ShowStatus();
    // A message box that does not wait for the operator.
    void Tell(bool error, const QString& text);

    double pixels_;
    double scale_ = 0.0;
    QString unit_;
};
