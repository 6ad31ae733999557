/*
 * Opens a self-deleting message box titled with the application name, without blocking, and hands
 * it back to the caller.
 */
#include "virklink/mainwindow/dialogs/OperatorMessage.h"

#include <QCoreApplication>

QMessageBox* ShowOperatorMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    auto* box = new QMessageBox(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("OperatorMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}
