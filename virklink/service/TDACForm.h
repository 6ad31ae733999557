#pragma once
// "DAC Settings": the fourteen sensor DACs of a VIRK camera (10-bit values kept in the settings
// record as four decimal characters). Moving a track bar sends its value at once; the preset
// buttons set all fourteen; "&Restore" goes back to the values the window opened with;
// "Finished" writes the record to the camera. Not modal; it lets go of its camera when closed.
//
// Threading: GUI thread only.

#include <QDialog>

#include <array>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class TVIRKCamera;

class TDACForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDacCount = 14;
    static constexpr int32_t kMaxDac = 1023;
    using TDacValues = std::array<int32_t, kDacCount>;

    explicit TDACForm(TVIRKCamera& camera, QWidget* parent = nullptr);

    // The presets by button caption; empty for an unknown caption.
    static std::optional<TDacValues> Preset(const QString& caption);
    // "1.234V  1023" for a value.
    static QString VoltageText(int32_t value);

    // Sets DAC `index` to `value` and sends it; refused with a message (and nothing sent) for an
    // index outside 0..13 or a value outside 0..1023.
    bool ApplyDac(int index, int32_t value);
    void ApplyPreset(const TDacValues& values);
    void RestoreClick();
    void FinishedClick();
    void CameraGone();

    QSlider* Slider(int index) const { return sliders_[static_cast<std::size_t>(index)]; }
    QLabel* ValueLabel(int index) const { return values_[static_cast<std::size_t>(index)]; }
    QLabel* Note() const { return note_; }
    QPushButton* BlackFrameToggle() const { return black_; }
    // The values the record holds now.
    TDacValues RecordValues() const;

signals:
    void Told(const QString& text);

private:
    void SliderMoved(int index, int value);
    void SetNoteColour(bool changed);

    TVIRKCamera* camera_;
    TDacValues copy_{};
    bool blackWasOn_ = false;
    std::array<QSlider*, kDacCount> sliders_{};
    std::array<QSpinBox*, kDacCount> spins_{};
    std::array<QLabel*, kDacCount> values_{};
    QLabel* note_ = nullptr;
    QPushButton* black_ = nullptr;
};
