#pragma once
// The two small windows of a graph: the axis dialog (label, manual or automatic range) and the
// channel scaling dialog (units and multiplication factors). Both are opened with open() and
// answer through Applied when the operator presses OK; the edits are checked first.

#include <QDialog>

class QLineEdit;
class QRadioButton;
class TABChannel;

class TSetAxisFrm : public QDialog {
    Q_OBJECT
public:
    TSetAxisFrm(const QString& label, double min, double max, bool manual, int decimals, QWidget* parent);

    QLineEdit* MinEdit = nullptr;
    QLineEdit* MaxEdit = nullptr;
    QLineEdit* LabelEdit = nullptr;
    QRadioButton* AutoRadio = nullptr;
    QRadioButton* ManualRadio = nullptr;

    // OK: checks the edits, then answers through Applied.
    void accept() override;

signals:
    void Applied(const QString& label, bool manual, double min, double max);
};

class TScaleGraphFrm : public QDialog {
    Q_OBJECT
public:
    TScaleGraphFrm(const TABChannel& channel, QWidget* parent);

    QLineEdit* TimeUnitEdit = nullptr;
    QLineEdit* TimeFactorEdit = nullptr;
    QLineEdit* ValueUnitEdit = nullptr;
    QLineEdit* ValueFactorEdit = nullptr;

    // A factor that is not a number counts as 1.
    static double Factor(const QString& text);

    void accept() override;

signals:
    void Applied(const QString& timeUnit, double timeFactor, const QString& valueUnit, double valueFactor);
};
