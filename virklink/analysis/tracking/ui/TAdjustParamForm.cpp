/*
 * Shows one tracking point's settings as editable widgets and writes them back when asked. The
 * constructor copies each value from the point into a spin box, check box or radio button. Store
 * copies every widget back into a point and then calls RecomputeSearchArea. Store is not called
 * here: the caller reads the dialog after OK. The quadrant and spot groups are shown only when the
 * point's method uses them, but Store writes their values for every method.
 */
#include "virklink/analysis/tracking/ui/TAdjustParamForm.h"

#include "virklink/analysis/tracking/TTrackingPoint.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace tracking;

namespace {

// setRange comes before setValue, so a stored value outside the range is clamped when shown: a
// template width of 1200 appears as 999, and Store then writes back 999.
QSpinBox* Spin(int low, int high, int step, int value, const QString& suffix = {}) {
    auto* s = new QSpinBox;
    s->setRange(low, high);
    s->setSingleStep(step);
    s->setValue(value);
    s->setSuffix(suffix);
    return s;
}

} // namespace

TAdjustParamForm::TAdjustParamForm(const TTrackingPoint& p, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Adjust Parameter"));
    auto* layout = new QVBoxLayout(this);
    auto* name = new QLineEdit(p.name);
    name->setReadOnly(true);
    layout->addWidget(name);

    auto* general = new QFormLayout;
    // With a step of 2 the arrows keep the parity of the start value, and the minimum is 3 pixels.
    TemplateX = Spin(3, 999, 2, p.templateWidth);
    TemplateY = Spin(3, 999, 2, p.templateHeight);
    ForceSquare = new QCheckBox(QStringLiteral("Force square"));
    ForceSquare->setChecked(p.forceSquare);
    auto* size = new QHBoxLayout;
    size->addWidget(TemplateX);
    size->addWidget(TemplateY);
    size->addWidget(ForceSquare);
    general->addRow(QStringLiteral("Template Size"), size);
    // While Force square is checked, each size box copies its value to the other. QSpinBox emits
    // valueChanged only on a real change, so the echo stops after one round. Ticking the box does
    // not make the sizes equal until one of them next changes.
    connect(TemplateX, &QSpinBox::valueChanged, this, [this](int v) {
        if (ForceSquare->isChecked())
            TemplateY->setValue(v);
    });
    connect(TemplateY, &QSpinBox::valueChanged, this, [this](int v) {
        if (ForceSquare->isChecked())
            TemplateX->setValue(v);
    });

    UpdateEvery = new QRadioButton(QStringLiteral("Update template every"));
    UseFirst = new QRadioButton(QStringLiteral("Use First"));
    (p.updateTemplate ? UpdateEvery : UseFirst)->setChecked(true);
    // A stored updateEvery of 0 or less is shown as 1, so Store writes at least 1.
    UpdateFrames = Spin(1, 1000, 1, std::max(1, p.updateEvery), QStringLiteral(" frames"));
    auto* update = new QHBoxLayout;
    update->addWidget(UpdateEvery);
    update->addWidget(UpdateFrames);
    update->addWidget(UseFirst);
    general->addRow(QStringLiteral("Update"), update);
    SearchPercent = Spin(100, 999, 5, p.searchPercent, QStringLiteral(" % of Template Size"));
    general->addRow(QStringLiteral("Search Area Size"), SearchPercent);
    Predictive = new QCheckBox(QStringLiteral("Predictive Search"));
    Predictive->setChecked(p.predictiveSearch);
    Dynamic = new QCheckBox(QStringLiteral("Dynamic Search Area"));
    Dynamic->setChecked(p.dynamicSearch);
    general->addRow(Predictive, Dynamic);
    // The threshold is a fraction shown as a whole percent. For example, 0.855 becomes
    // lround(85.5) = 86, and Store writes back 0.86. Opening the dialog and pressing OK therefore
    // rounds the threshold to whole percent.
    Threshold = Spin(1, 100, 5, static_cast<int>(std::lround(p.corrThreshold * 100)), QStringLiteral(" %"));
    general->addRow(QStringLiteral("Threshold Limit"), Threshold);
    layout->addLayout(general);

    auto* quadrant = new QGroupBox(QStringLiteral("Quadrant Centering"));
    auto* q = new QFormLayout(quadrant);
    CirclePercent = Spin(10, 100, 5, p.circlePercent, QStringLiteral(" % of Template Size"));
    MaxMove = Spin(0, 999, 5, p.maxCentreMove, QStringLiteral(" pixel"));
    q->addRow(QStringLiteral("Centering Circle diameter"), CirclePercent);
    q->addRow(QStringLiteral("Max Center Movement"), MaxMove);
    // Shown only for quadrant points; the spot group below is shown only for light and dark spot
    // points.
    quadrant->setVisible(p.method == tmQuadrant);
    layout->addWidget(quadrant);

    auto* spot = new QGroupBox(QStringLiteral("Light/Dark Spot Parameter"));
    auto* s = new QFormLayout(spot);
    Adaptive = new QRadioButton(QStringLiteral("Adaptive (Relative )"));
    Fixed = new QRadioButton(QStringLiteral("Fixed  (Absolute intensity range)"));
    (p.spotFixed ? Fixed : Adaptive)->setChecked(true);
    SpotPercent =
        Spin(0, 100, 2, p.spotPercent, QStringLiteral(" % of Max/Min intensity of current template"));
    SpotMin = Spin(0, 255, 5, p.spotMin);
    SpotMax = Spin(0, 255, 5, p.spotMax);
    s->addRow(Adaptive, SpotPercent);
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Min")));
    range->addWidget(SpotMin);
    range->addWidget(new QLabel(QStringLiteral("Max")));
    range->addWidget(SpotMax);
    s->addRow(Fixed, range);
    CogNormal = new QRadioButton(QStringLiteral("normal"));
    CogWeighted = new QRadioButton(QStringLiteral("weighted with intensity"));
    (p.weightedCog ? CogWeighted : CogNormal)->setChecked(true);
    auto* cog = new QHBoxLayout;
    cog->addWidget(CogNormal);
    cog->addWidget(CogWeighted);
    s->addRow(QStringLiteral("Center of Gravity Calculation Method"), cog);
    spot->setVisible(p.method == tmLightSpot || p.method == tmDarkSpot);
    layout->addWidget(spot);

    // OK only accepts the dialog; no point changes until the caller calls Store.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads every widget, whether or not its group is visible. For each radio pair, only one button's
// checked state is read.
void TAdjustParamForm::Store(TTrackingPoint& p) const {
    // Odd or even as the user set it; the spin steps keep the parity of the start value.
    p.templateWidth = TemplateX->value();
    p.templateHeight = TemplateY->value();
    p.forceSquare = ForceSquare->isChecked();
    p.updateTemplate = UpdateEvery->isChecked();
    p.updateEvery = UpdateFrames->value();
    p.searchPercent = SearchPercent->value();
    p.predictiveSearch = Predictive->isChecked();
    p.dynamicSearch = Dynamic->isChecked();
    // Divides by 100.0 to turn the whole percent back into a fraction: 86 becomes 0.86.
    p.corrThreshold = Threshold->value() / 100.0;
    p.circlePercent = CirclePercent->value();
    p.maxCentreMove = MaxMove->value();
    p.spotFixed = Fixed->isChecked();
    p.spotPercent = SpotPercent->value();
    p.spotMin = SpotMin->value();
    p.spotMax = SpotMax->value();
    p.weightedCog = CogWeighted->isChecked();
    // Runs last, so it sees the new template size and search percent.
    p.RecomputeSearchArea();
}
