#pragma once
// The codec "Settings" of the save dialog: the encoders this machine can write into an AVI
// (the export engine's list) with a quality slider. OK stores the choice in the settings record
// as CodecFCC (the four characters packed, first character in the low byte), CodecQual
// (0..10000) and CodecName.
//
// Threading: GUI thread.

#include <QDialog>

#include <cstdint>
#include <string>

class QListWidget;
class QSlider;
class QLabel;
class TVIRKRegistry;

// CodecFCC as its four characters ("DIB " for 0, the uncompressed choice) and back.
std::string CodecFourCCText(int32_t packed);
int32_t CodecFourCCValue(const std::string& fourCC);
// CodecName of a choice: "Full Frames (Uncompressed)" for "DIB ", else the encoder's name
// (at most 16 characters).
QString CodecDisplayName(const std::string& fourCC);

class TCodecSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCodecSettingsForm(TVIRKRegistry& registry, QWidget* parent = nullptr);

    QListWidget* CodecList = nullptr;
    QSlider* QualitySlider = nullptr;
    QLabel* QualityLabel = nullptr;

protected:
    void accept() override;

private:
    TVIRKRegistry& registry_;
};
