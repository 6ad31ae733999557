/*
 * Builds a read-only table of hot keys from one static list of key and action pairs, with an OK
 * button that closes the dialog. Rows supplies the pairs. The constructor sizes the grid from that
 * list, so a pair added to Rows appears in the grid with no other change.
 */
#include "virklink/mainwindow/dialogs/THKForm.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

const QList<QPair<QString, QString>>& THKForm::Rows() {
    // This function-local static is built on the first call and shared by every later call and
    // every form.
    static const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Alt - [ENTER]"), QStringLiteral("Full Screen")},
        {QStringLiteral("[Esc]"), QStringLiteral("Exit Full Screen")},
        {QStringLiteral("[SPACE]"), QStringLiteral("Play / Stop")},
        {QStringLiteral("Alt - V"), QStringLiteral("Go To View Mode")},
        {QStringLiteral("Alt - A"), QStringLiteral("Go To Arm Mode")},
        {QStringLiteral("<-"), QStringLiteral("Step Back")},
        {QStringLiteral("->"), QStringLiteral("Step Forward")},
        {QStringLiteral("Alt - <-"), QStringLiteral("Go to Start")},
        {QStringLiteral("Alt - ->"), QStringLiteral("Go to End")},
        {QStringLiteral("Alt - I"), QStringLiteral("Mark In Frame")},
        {QStringLiteral("Alt - O"), QStringLiteral("Mark Out Frame")},
        {QStringLiteral("F1..F12"), QStringLiteral("Switch Camera")},
    };
    return rows;
}

THKForm::THKForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HKForm"));
    setWindowTitle(QStringLiteral("Hot Keys"));

    const auto& rows = Rows();
    // The row count comes from the list, so the loop below fills every row it creates. The table
    // takes ownership of each item passed to setItem.
    grid_ = new QTableWidget(static_cast<int>(rows.size()), 2, this);
    grid_->setObjectName(QStringLiteral("HotKeyGrid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Hot Key"), QStringLiteral("Action")});
    grid_->verticalHeader()->hide();
    // Turning off editing, selection and focus together makes the grid display-only; without them
    // cells could be edited or highlighted.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setFocusPolicy(Qt::NoFocus);
    for (int row = 0; row < rows.size(); ++row) {
        grid_->setItem(row, 0, new QTableWidgetItem(rows[row].first));
        grid_->setItem(row, 1, new QTableWidgetItem(rows[row].second));
    }
    // Columns are first sized to their text, then the last one stretches so the action column
    // fills the rest of the width.
    grid_->resizeColumnsToContents();
    grid_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    resize(320, 400);
}
