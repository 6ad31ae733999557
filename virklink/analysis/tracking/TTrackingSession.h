#pragma once
// The tracking points of one recording and the frame-by-frame tracking run over them. The run
// is a sequence of steps, one frame each, so a window can drive it from a timer on its own
// thread and a command-line tool from a loop; both go through the same judgement and messages.

#include "virklink/analysis/tracking/TTrackingPoint.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tracking {

// Point list status texts, by index.
enum PointStatus : int {
    psReady = 1,
    psDisabled = 2,
    psAutoTracking = 3,
    psSearching = 4,
    psNeedPlace = 5,
    psNeedConfirm = 6,
    psTracked = 7,
    psVanished = 8,
    psThreshold = 9,
    psCentre = 10,
};
QString PointStatusText(int status);

// Message panel codes of a run.
enum PanelCode : int {
    pcSearching = 0,
    pcTracking = 1,
    pcLostThreshold = 2,
    pcLostCentre = 3,
    pcNeedPlace = 4,
    pcNeedConfirm = 5,
};
// The panel's message line for `code` about the point named `name`.
QString PanelMessage(int code, const QString& name);

// The frames a run reads: the window shows them through the playback, virkctl reads the file.
class TFrameSource {
public:
    virtual ~TFrameSource() = default;
    virtual int ShownFrame() const = 0;
    // Shows `frame`; false (with `error` set) when it cannot be read.
    virtual bool ShowFrame(int frame, QString& error) = 0;
    // The display image of the shown frame.
    virtual const LumaImage& Image() const = 0;
};

struct PointEntry {
    std::unique_ptr<TTrackingPoint> point;
    bool active = true; // the list row's check box
    int status = psReady;
    int anchorFrame = 0;       // frame at which the point was last placed or defined
    bool needsPlacing = false; // defined without data: the user must place it
    bool accepted = true;      // accepted in the previous step
    bool searchedHere = false; // located (searched) in the shown frame during the run
};

enum class StartResult {
    Started,           // the run starts at StartFrame()
    NoRecording,       // "No Tracking Defined"
    Unconfirmed,       // "Please confirm all the points before start tracking."
    NoActivePoint,     // "There are no Points to be tracked"
    NothingToDo,       // "Nothing to do! All points are tracked within the current range."
    PointsWithoutData, // ask with UndefinedPointsQuestion(), then DefineOnShownFrame() or Cancel
};
QString StartMessage(StartResult result);

struct StepResult {
    enum Kind { Advanced, Paused, Finished, Stopped, FrameError } kind = Advanced;
    int panelCode = pcTracking;
    int pointIndex = -1; // the point that paused the run
    int frame = 0;       // the frame the step worked on
    QString message;     // panel line, or the read error
};

class TTrackingSession {
public:
    TTrackingSession(int firstFrame, int lastFrame, double fps);

    int FirstFrame() const { return firstFrame_; }
    int LastFrame() const { return lastFrame_; }
    double Fps() const { return fps_; }

    std::vector<PointEntry>& Points() { return points_; }
    const std::vector<PointEntry>& Points() const { return points_; }
    int IndexOf(const TTrackingPoint* point) const;

    // "Maximum Tracking Points is 12" when full.
    static QString MaximumPointsMessage();
    // Makes a point at (x, y) on `frame` of the shown image and places it; nullptr (and
    // `error` set) when 12 points exist.
    TTrackingPoint* MakePoint(const LumaImage& image, int frame, double x, double y, TrackMethod method,
                              QString* error = nullptr);
    void DeletePoint(int index);
    // Clears every sample of the point in the range except the one of its anchor frame.
    void DeleteTrackedData(int index);

    // The user moved the point to (x, y) in the shown frame: unconfirmed until confirmed.
    void MovePoint(int index, double x, double y);
    // Confirms the point at its position in `frame`. While a run is paused the next step
    // resumes at the same frame.
    void Confirm(int index, const LumaImage& image, int frame);
    bool AnyUnconfirmed() const;

    // Run.
    StartResult Start(TFrameSource& source);
    // The names of the points without data in the range, for the question Start asks.
    QString UndefinedPointsQuestion() const;
    // Yes to the question: defines those points on the shown frame; the run pauses at its first
    // step asking to place them.
    void DefineOnShownFrame(const TFrameSource& source);
    // Algorithm of the start frame: -1 when no active point lacks data in the range.
    int StartFrame() const;
    // One step: locates every point in the shown frame, judges, pauses or advances.
    StepResult Step(TFrameSource& source);
    // The user ends the run (also while paused).
    void Stop(int shownFrame);
    bool Running() const { return running_; }
    bool Paused() const { return running_ && paused_; }
    int StepCount() const { return stepCount_; }
    int ResumeFrame() const { return resumeFrame_; }

private:
    bool ActiveHasData(int frame) const;
    bool AllTracked() const;

    int firstFrame_, lastFrame_;
    double fps_;
    std::vector<PointEntry> points_;
    bool running_ = false;
    bool paused_ = false;
    bool finished_ = false;
    int resumeFrame_ = -1;
    int stepCount_ = 0;
    std::vector<QString> undefined_;
};

} // namespace tracking
