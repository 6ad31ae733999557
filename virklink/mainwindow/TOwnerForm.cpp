/*
 * Implements the owner window's bookkeeping of owned and auxiliary windows and the owned window's
 * self-registration. An owned window registers in its constructor and unregisters in its
 * destructor, so owned_ follows the lifetimes of the owned windows. The owner's change event hides
 * the visible owned windows on minimise and shows the ones it hid on any other state change.
 * Auxiliary windows are held through QPointer, so windows destroyed elsewhere drop out of the
 * listing.
 */
#include "virklink/mainwindow/TOwnerForm.h"

#include <QEvent>

#include <stdexcept>

TOwnerForm::TOwnerForm(QWidget* parent) : QMainWindow(parent) {}

TOwnerForm::~TOwnerForm() {
    CloseOwnedWindows();
}

QList<TOwnedForm*> TOwnerForm::OwnedWindows() const {
    return owned_;
}

void TOwnerForm::AddAuxiliaryWindow(QWidget* window) {
    if (window != nullptr && !auxiliary_.contains(window))
        auxiliary_.append(window);
}

void TOwnerForm::RemoveAuxiliaryWindow(QWidget* window) {
    auxiliary_.removeAll(window);
}

QList<QWidget*> TOwnerForm::AuxiliaryWindows() const {
    QList<QWidget*> windows;
    // Entries whose window was destroyed elsewhere are null QPointers and are skipped, though they
    // stay in auxiliary_ until removed or cleared.
    for (const QPointer<QWidget>& window : auxiliary_)
        if (window)
            windows.append(window);
    return windows;
}

void TOwnerForm::CloseOwnedWindows() {
    // Each deletion unregisters the window, so work on a copy.
    const QList<TOwnedForm*> windows = owned_;
    for (TOwnedForm* window : windows) {
        window->close();
        delete window;
    }
    owned_.clear();
    hiddenByMinimise_.clear();
}

void TOwnerForm::CloseAuxiliaryWindows() {
    const QList<QPointer<QWidget>> windows = auxiliary_;
    // The member list is emptied before any window is closed, so a close handler that adds or
    // removes auxiliary windows changes the new list rather than the copy being walked.
    auxiliary_.clear();
    for (const QPointer<QWidget>& window : windows)
        if (window)
            window->close();
}

void TOwnerForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        for (TOwnedForm* window : owned_) {
            // Only windows visible at the moment of minimising are remembered, so a window the
            // user had already hidden stays hidden after restore.
            if (!window->isVisible())
                continue;
            hiddenByMinimise_.append(window);
            window->hide();
        }
    } else {
        // Maximising or restoring both take this branch; with nothing hidden it does nothing, and
        // QPointer skips any window destroyed while hidden.
        const QList<QPointer<TOwnedForm>> windows = hiddenByMinimise_;
        hiddenByMinimise_.clear();
        for (const QPointer<TOwnedForm>& window : windows)
            if (window)
                window->show();
    }
}

void TOwnerForm::Register(TOwnedForm* window) {
    if (!owned_.contains(window))
        owned_.append(window);
}

void TOwnerForm::Unregister(TOwnedForm* window) {
    owned_.removeAll(window);
    hiddenByMinimise_.removeAll(window);
}

QWidget* TOwnedForm::RequireOwner(QWidget* owner) {
    // qobject_cast also returns null for a null owner, so a missing owner throws too, before the
    // QWidget base is built.
    if (qobject_cast<TOwnerForm*>(owner) == nullptr)
        throw std::invalid_argument(kOwnerRequired);
    return owner;
}

// The owner is the native parent: a window of its own that stays in front of the owner.
TOwnedForm::TOwnedForm(QWidget* owner)
    : QWidget(RequireOwner(owner), Qt::Tool), owner_(static_cast<TOwnerForm*>(owner)) {
    owner_->Register(this);
}

TOwnedForm::~TOwnedForm() {
    // owner_ is a QPointer, so no Unregister call is made when the owner is already gone.
    if (owner_)
        owner_->Unregister(this);
}
