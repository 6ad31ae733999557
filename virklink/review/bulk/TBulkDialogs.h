#pragma once
// The two small windows of the bulk conversion: the range window "Change Range" and the format
// window "Select Save Format..". Both are shown with open() and report through accepted().
//
// Threading: GUI thread only.

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

// "Change Save Range for " + name: "Conversion Start Frame" and "Conversion End Frame". For an
// item the spins are limited to its recording; for the collective row they are free. OK with
// start > end shows "Invalid Range Start > End" and keeps the window open.
class TChangeSEFrame : public QDialog {
    Q_OBJECT
public:
    TChangeSEFrame(const QString& name, int32_t start, int32_t end, int32_t lowest, int32_t highest,
                   QWidget* parent = nullptr);

    int32_t Start() const;
    int32_t End() const;

    QSpinBox* StartSpin = nullptr;
    QSpinBox* EndSpin = nullptr;

    // OK: refused with the message while start > end.
    void accept() override;
};

// The format list ("AVI", "TIFF", "JPEG", "BMP", "TIFF (Multi-Page)"), the "8 Bit {mono}
// Uncompressed AVI" box (AVI only) and the "Compression Settings" group (AVI without the box,
// and JPEG). "Settings" opens the codec settings for AVI and the "JPEG Quality" window for JPEG;
// both store their choice in the settings record, which every export of the run uses.
class TBulkFrmtFrm : public QDialog {
    Q_OBJECT
public:
    explicit TBulkFrmtFrm(int formatCode, QWidget* parent = nullptr);

    // List index + 1, or 9 for AVI with the 8-bit box ticked.
    int FormatCode() const;

    QListWidget* FormatList = nullptr;
    QCheckBox* MonoAviCheck = nullptr;
    QGroupBox* CompressionGroup = nullptr;
    QLabel* CodecLabel = nullptr;
    QLabel* QualityLabel = nullptr;
    QPushButton* SettingsBut = nullptr;

private:
    void ShowChoice();
    void ShowCodecSettings();
    void SettingsClick();
};
