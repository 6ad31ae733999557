#pragma once
// A window that keeps the windows it owns in front of it and with it.
//
// TOwnerForm keeps two lists:
// - owned windows (TOwnedForm): created with the owner as parent, so they stay in front of it;
//   each adds itself when created and removes itself when destroyed. When the owner is
//   minimised it hides every owned window that was shown, and shows them again when it is
//   restored. CloseOwnedWindows() closes and frees them; the owner's destruction does the same.
// - auxiliary windows: any other window that should close with the owner (graph and tool
//   windows that are not owned); CloseAuxiliaryWindows() closes them and forgets them.
//
// A TOwnedForm must be given a TOwnerForm as owner; any other owner (or none) makes the
// constructor throw std::invalid_argument "Owner of TOwnedFrom must be TOwnerForm".
//
// Threading: GUI thread only.

#include <QList>
#include <QMainWindow>
#include <QPointer>

class TOwnedForm;

class TOwnerForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TOwnerForm(QWidget* parent = nullptr);
    ~TOwnerForm() override;

    QList<TOwnedForm*> OwnedWindows() const;

    void AddAuxiliaryWindow(QWidget* window);
    void RemoveAuxiliaryWindow(QWidget* window);
    QList<QWidget*> AuxiliaryWindows() const;

    // Closes and frees every owned window.
    void CloseOwnedWindows();
    // Closes every auxiliary window and empties the list (the windows belong to their creators).
    void CloseAuxiliaryWindows();

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class TOwnedForm;
    void Register(TOwnedForm* window);
    void Unregister(TOwnedForm* window);

    QList<TOwnedForm*> owned_;
    QList<QPointer<TOwnedForm>> hiddenByMinimise_;
    QList<QPointer<QWidget>> auxiliary_;
};

class TOwnedForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kOwnerRequired = "Owner of TOwnedFrom must be TOwnerForm";

    // Throws std::invalid_argument unless `owner` is a TOwnerForm.
    explicit TOwnedForm(QWidget* owner);
    ~TOwnedForm() override;

    TOwnerForm* Owner() const { return owner_; }

private:
    static QWidget* RequireOwner(QWidget* owner);

    QPointer<TOwnerForm> owner_;
};
