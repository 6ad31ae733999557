#pragma once
// Downloading one camera to a name: the camera layer saves the recording (the chosen range of
// the current segment, or of every recording segment into name + "[S" i "]" + ".kyf") while
// this object asks for the progress every 500 ms; the waits between the steps are timers, so the
// event loop keeps turning. A VIRK camera that subtracts its own black reference gets it written
// into each new file. Used by the download window (with its progress window) and by the
// automatic saving after a recording (without one).
//
// Threading: GUI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TAnyCamera;

class TCameraDownload : public QObject {
    Q_OBJECT
public:
    // The waits between the steps, in ms.
    static constexpr int kBeforeSaveMs = 1000;
    static constexpr int kAfterStartMs = 250;
    static constexpr int kPollMs = 500;
    static constexpr int kBetweenSegmentsMs = 500;

    enum class Outcome {
        Saved,      // every file written
        Aborted,    // Abort(): the file being written was deleted
        Refused,    // the camera refused to start (-99: it told the operator why)
        CameraGone, // the camera was closed meanwhile; what it wrote stays on disk
    };

    struct Request {
        TAnyCamera* camera = nullptr;
        QString path; // the file (".kyf"); with all segments the base of the segment names
        int32_t start = 0;
        int32_t end = 0;
        bool allSegments = false;
        // An existing file of a segment name is kept and the new one numbered.
        bool uniqueSegmentNames = true;
    };

    // What a window shows of the download; every member may be empty.
    struct Display {
        // A save of `file` begins (only for a camera holding a recording).
        std::function<void(const QString& file)> saveBegins;
        // The poll: percent (0..100), the status line, and the pass number (for the caption).
        std::function<void(int percent, const QString& status, int pass)> progress;
        // The status line alone ("Updating Black Frame Data ...").
        std::function<void(const QString& status)> status;
        // The save of the file has ended (the progress window closes).
        std::function<void()> saveEnds;
        // A message for the operator (the save failed to start, the black frame).
        std::function<void(const QString& text)> error;
        // The segment being saved was selected on the camera.
        std::function<void(TAnyCamera& camera)> segmentSelected;
    };

    explicit TCameraDownload(QObject* parent = nullptr);

    // Starts; false when a download is already running or there is no camera.
    bool Start(const Request& request, Display display = {});
    bool Running() const { return request_.camera != nullptr; }
    TAnyCamera* Camera() const { return request_.camera; }
    // Stops the camera's save; the file being written is deleted at the end.
    void Abort();
    // The camera is about to be freed: the download ends at once (CameraGone).
    void Forget(TAnyCamera* camera);
    // The files written (in order) and the first failure status of the camera (0 none).
    const QStringList& Files() const { return files_; }
    int32_t Status() const { return status_; }

signals:
    void Finished(TCameraDownload::Outcome outcome);

private:
    void StartSegment();
    void BeginSave();
    void StartSave();
    void Poll();
    void AfterSave();
    void End(Outcome outcome);
    void Later(int ms, void (TCameraDownload::*step)());

    Request request_;
    Display display_;
    std::vector<int32_t> segments_;
    std::size_t segment_ = 0;
    QString file_;
    QStringList files_;
    int32_t status_ = 0;
    bool aborted_ = false;
    int serial_ = 0;
    int pass_ = 0;
    int32_t lastPercent_ = -1;
    double rate_ = 0;
    int64_t totalMB_ = 0;
    QElapsedTimer clock_;
};
