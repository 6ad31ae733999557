#pragma once
// Messages to the operator that never hold up the GUI thread: the box opens window-modal over
// `parent` (application-modal without one) and deletes itself when closed.
//
// Threading: GUI thread.

#include <QMessageBox>

QMessageBox* ShowOperatorMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);
