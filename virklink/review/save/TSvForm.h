#pragma once
// The save dialog "Save As" of exports and downloads: folder and file name, the type list, the
// range to save ("Save Out Range" with "All Segments"), the codec group ("Compression
// Settings"), "8 Bit Mono Uncompressed AVI" and "Download ALL Cameras". The callers show or hide
// the parts they need. It opens window-modal without holding up the GUI thread (open(), then
// accepted()).
//
// Threading: GUI thread.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TSvForm : public QDialog {
    Q_OBJECT
public:
    explicit TSvForm(QWidget* parent = nullptr);

    // "Description|*.ext|Description|*.ext..." as the type list.
    void SetTypeList(const QString& filter);
    void SetFolder(const QString& folder);
    void SetFileName(const QString& name);
    // Both spins limited to first..last, set to start and end.
    void SetRange(int32_t first, int32_t last, int32_t start, int32_t end);
    void SetCodecText(const QString& codecName, int32_t quality);

    // The chosen folder + "/" + name (without extension).
    QString Path() const;
    int TypeIndex() const;
    int32_t Start() const;
    int32_t End() const;
    bool AllSegments() const;
    bool AllCameras() const;
    bool MonoAvi() const;

    // A free "New Folder" (or "New Folder 1", 2 ...) in the shown folder; false when it cannot
    // be made (the operator is told).
    bool NewFolder();

    QLineEdit* FolderEdit = nullptr;
    QListWidget* FileList = nullptr;
    QLineEdit* FileNameEdit = nullptr;
    QComboBox* TypeCombo = nullptr;
    QGroupBox* RangeGroup = nullptr;
    QSpinBox* SaveStartSpin = nullptr;
    QSpinBox* SaveEndSpin = nullptr;
    QCheckBox* AllSegmentsCheck = nullptr;
    QGroupBox* CompressionGroup = nullptr;
    QLabel* CodecLabel = nullptr;
    QLabel* QualityLabel = nullptr;
    QPushButton* SettingsBut = nullptr;
    QCheckBox* MonoCheck = nullptr;
    QCheckBox* AllCamerasCheck = nullptr;
    QPushButton* SaveBut = nullptr;
    QPushButton* CancelBut = nullptr;

signals:
    // "Settings" of the compression group.
    void CodecSettingsRequested();

private:
    void SaveClick();
    void BrowseClick();
    void RefreshFileList();

    QStringList typeExtensions_; // "*.kyf" ... per type index
};
