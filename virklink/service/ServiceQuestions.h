#pragma once
// Questions to the operator that never hold up the GUI thread: the box opens window-modal over
// `parent` and deletes itself; `onYes` runs on Yes (or OK) unless `context` is gone by then.
//
// Threading: GUI thread.

#include <QMessageBox>

#include <functional>

QMessageBox* AskYesNo(QWidget* parent, const QString& text, QObject* context, std::function<void()> onYes,
                      std::function<void()> onNo = {});
QMessageBox* AskOkCancel(QWidget* parent, QMessageBox::Icon icon, const QString& text, QObject* context,
                         std::function<void()> onOk, std::function<void()> onCancel = {});
