#pragma once
// The viewer variant "KYV": instead of the main window, one window that connects a single Genie
// camera and shows its live video. The program starts it when the settings say so (IsKYV).
//
// The window owns its camera (at most one, freed when the window closes) and its live-video
// thread, and receives the camera's messages itself. Connecting looks for the camera on a worker
// thread (discovery is a network round trip) and hands the camera object to the GUI thread when
// it is made; the window never waits.
//
// Only "Connect", "LIVE", "Stop" and the menus "Exit" and "About" act; the play controls, the
// settings lists, the stream file option and "save As.." are shown disabled, as the viewer
// neither plays back nor records.
//
// Threading: GUI thread; the connect worker and the camera's own threads reach the window only
// through posted events.

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QWidget;
class TCameraEventSink;
class TFrameGrabThread;
class TFrameSlider;
class TImageView;
class TKYGenieCamera;
class Tconform;

class TKYVForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 949;
    static constexpr int kHeight = 655;

    explicit TKYVForm(QWidget* parent = nullptr);
    ~TKYVForm() override;

    TKYGenieCamera* Camera() const { return camera_.get(); }
    TFrameGrabThread* LiveThread() const { return liveThread_; }
    TImageView* ImageControl() const { return image_; }
    QString StatusText() const;
    bool Connecting() const { return connecting_; }

    // ---- controls, under the names the operators' notes use --------------------------------
    QPushButton* LiveBut = nullptr;
    QPushButton* StopBut = nullptr;
    QPushButton* ConnectBut = nullptr;
    QPushButton* SettingsToggle = nullptr;
    QTreeWidget* ItemList = nullptr;
    QLineEdit* StreamFileEdit = nullptr;
    QWidget* SettingsPanel = nullptr;

public slots:
    void ConnectClick();
    void LiveClick();
    void StopClick();

signals:
    // The connect procedure ended (camera found or not).
    void ConnectFinished();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildSettingsPanel(QWidget* parent);
    void BuildMenus();
    // Looks for the camera unless one is held; `tellWhenNone` shows "No cameras found".
    void StartConnect(bool tellWhenNone);
    void WaitForConnect(bool tellWhenNone);
    void ConnectDone(std::unique_ptr<TKYGenieCamera> camera, bool tellWhenNone);
    void SetStatusText(const QString& text);
    void FreeCamera();

    std::unique_ptr<TKYGenieCamera> camera_;
    std::unique_ptr<TCameraEventSink> sink_;
    TFrameGrabThread* liveThread_ = nullptr;
    TImageView* image_ = nullptr;
    TFrameSlider* slider_ = nullptr;
    QLabel* status_ = nullptr;
    // Cleared by Qt when the wait window goes (it deletes itself once closed).
    QPointer<Tconform> connectingForm_;
    bool shownOnce_ = false;
    bool connecting_ = false;
    // The connect worker and what it made; joined on the GUI thread.
    std::thread worker_;
    struct ConnectResult;
    std::shared_ptr<ConnectResult> result_;
};
