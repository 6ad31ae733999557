#pragma once
// The About window ("About Kestryl Link"): product picture, "Version 1.3", the program's file
// version in BuildLab, and the "Camera Info" group for the current item. Typing the engineering
// word while it is open shows "!!!!!!Super User!!!!!!" and sets EngineeringModeRequested(); the
// main window switches engineering mode on once the window has closed.
//
// Threading: GUI thread.

#include "virklink/mainwindow/dialogs/LetterSequence.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QGroupBox;
class QLabel;

// What the About window shows of the current item. The main window fills it from its camera.
struct TAboutCameraInfo {
    enum class Item { None, NotVirkCamera, VirkCamera };
    Item item = Item::None;

    // VIRK cameras only, as the settings record holds them.
    QString nickName;
    QString serialNumber;
    QString partNumber;
    int32_t memoryConfig = 0;
    int32_t memorySize = 0;
    int32_t pxaVersion = 0;
    uint32_t cpuVersion = 0;
    uint32_t memVersion = 0;
    uint32_t imgVersion = 0;
    QString imgDay;
    QString imgMonth;
    QString imgYear;
    int32_t syncOut = 0;
    int32_t syncIn = 0;
};

class TAboutform : public QDialog {
    Q_OBJECT
public:
    // The engineering word; six distinct letters.
    static constexpr const char* kEngineeringWord = "ORVENG";

    TAboutform(const TAboutCameraInfo& camera, const QString& fileVersion, QWidget* parent = nullptr);

    bool EngineeringModeRequested() const { return engineeringRequested_; }
    QGroupBox* CameraInfoGroup() const { return cameraGroup_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillCameraInfo(const TAboutCameraInfo& camera);

    QGroupBox* cameraGroup_ = nullptr;
    TLetterSequence engineeringWord_{QLatin1String(kEngineeringWord)};
    bool engineeringRequested_ = false;
};
