/*
 * Tracks a set of points over the frames firstFrame..lastFrame, one frame per Step. Start checks
 * its preconditions, sets each active point's anchor to its first sample with data, and picks the
 * frame to resume from. Step shows that frame, locates every point lacking data there and judges
 * each one; it then either accepts them all and advances the source, or pauses on the first point
 * that needs the user. Confirm and DefineOnShownFrame set a point's position and resumeFrame_,
 * after which a paused run can go on. Stop clears a frame left half judged. Status and panel codes
 * map to user texts here.
 */
#include "virklink/analysis/tracking/TTrackingSession.h"

#include <algorithm>

namespace tracking {

// Statuses not listed give an empty string.
QString PointStatusText(int status) {
    switch (status) {
    case psReady:
        return QStringLiteral("Ready");
    case psDisabled:
        return QStringLiteral("Disabled..");
    case psAutoTracking:
        return QStringLiteral("AutoTracking..");
    case psSearching:
        return QStringLiteral("Searching Target..");
    case psNeedPlace:
        return QStringLiteral("Need to Place");
    case psNeedConfirm:
        return QStringLiteral("Need to Confirm");
    case psTracked:
        return QStringLiteral("Tracked");
    case psVanished:
        return QStringLiteral("Vanished");
    case psThreshold:
        return QStringLiteral("Threshhold");
    case psCentre:
        return QStringLiteral("Centre");
    default:
        return {};
    }
}

QString PanelMessage(int code, const QString& name) {
    switch (code) {
    case pcSearching:
        return QStringLiteral("Searching");
    case pcTracking:
        return QStringLiteral("Tracking");
    case pcLostThreshold:
        return QStringLiteral("%1 is LOST (Below Threshold)").arg(name);
    case pcLostCentre:
        return QStringLiteral("%1 is LOST (Can't Find Centre)").arg(name);
    case pcNeedPlace:
        return QStringLiteral("%1 need to place").arg(name);
    case pcNeedConfirm:
        return QStringLiteral("%1 needs to be Confirmed").arg(name);
    default:
        return {};
    }
}

QString StartMessage(StartResult result) {
    switch (result) {
    case StartResult::NoRecording:
        return QStringLiteral("No Tracking Defined");
    case StartResult::Unconfirmed:
        return QStringLiteral("Please confirm all the points before start tracking.");
    case StartResult::NoActivePoint:
        return QStringLiteral("There are no Points to be tracked");
    case StartResult::NothingToDo:
        return QStringLiteral("Nothing to do! All points are tracked within the current range.");
    default:
        return {};
    }
}

// lastFrame is raised to firstFrame, so the range always has at least one frame.
TTrackingSession::TTrackingSession(int firstFrame, int lastFrame, double fps)
    : firstFrame_(firstFrame), lastFrame_(std::max(firstFrame, lastFrame)), fps_(fps) {}

// Linear search by pointer identity; returns -1 when the point is not held here.
int TTrackingSession::IndexOf(const TTrackingPoint* point) const {
    for (size_t i = 0; i < points_.size(); ++i)
        if (points_[i].point.get() == point)
            return static_cast<int>(i);
    return -1;
}

QString TTrackingSession::MaximumPointsMessage() {
    return QStringLiteral("Maximum Tracking Points is %1").arg(kMaxTrackingPoints);
}

TTrackingPoint* TTrackingSession::MakePoint(const LumaImage& image, int frame, double x, double y,
                                            TrackMethod method, QString* error) {
    if (points_.size() >= static_cast<size_t>(kMaxTrackingPoints)) {
        if (error)
            *error = MaximumPointsMessage();
        return nullptr;
    }
    // Ids are the lowest not in use: after deleting id 1 of 0, 1, 2, the next point gets 1 and
    // that id's colour.
    int id = 0;
    while (
        std::any_of(points_.begin(), points_.end(), [id](const PointEntry& e) { return e.point->id == id; }))
        ++id;
    PointEntry entry;
    entry.point = std::make_unique<TTrackingPoint>(id, method, firstFrame_, lastFrame_, fps_);
    // The new point ends up the only selected one, since it keeps its default selected flag.
    for (PointEntry& other : points_)
        other.point->selected = false;
    // Place's found flag is not checked, so a point is added even where its target was not found.
    entry.point->Place(image, frame, x, y);
    entry.anchorFrame = frame;
    points_.push_back(std::move(entry));
    return points_.back().point.get();
}

void TTrackingSession::DeletePoint(int index) {
    if (index >= 0 && index < static_cast<int>(points_.size()))
        points_.erase(points_.begin() + index);
}

// Every sample but the anchor frame's is cleared, so the point keeps the position it was defined
// at.
void TTrackingSession::DeleteTrackedData(int index) {
    if (index < 0 || index >= static_cast<int>(points_.size()))
        return;
    PointEntry& e = points_[static_cast<size_t>(index)];
    for (int f = firstFrame_; f <= lastFrame_; ++f)
        if (f != e.anchorFrame)
            e.point->ClearSample(f);
}

// Only x, y change; the sample and reference wait for Confirm, and the unconfirmed mark blocks
// Start.
void TTrackingSession::MovePoint(int index, double x, double y) {
    if (index < 0 || index >= static_cast<int>(points_.size()))
        return;
    PointEntry& e = points_[static_cast<size_t>(index)];
    e.point->x = x;
    e.point->y = y;
    e.point->markState = msUnconfirmed;
    e.status = psNeedConfirm;
}

void TTrackingSession::Confirm(int index, const LumaImage& image, int frame) {
    if (index < 0 || index >= static_cast<int>(points_.size()))
        return;
    PointEntry& e = points_[static_cast<size_t>(index)];
    TTrackingPoint& p = *e.point;
    // A position with both coordinates unset is ignored.
    if (p.x == kNoPosition && p.y == kNoPosition)
        return;
    // The position becomes this frame's sample, the anchor, the reference and the placed template.
    // During a run, Confirm unpauses and resumes at this frame.
    p.SetSample(frame, static_cast<double>(p.x), static_cast<double>(p.y));
    e.anchorFrame = frame;
    p.Accept();
    p.GrabPlacedTemplate(image);
    e.needsPlacing = false;
    e.accepted = true;
    e.status = running_ ? psAutoTracking : psReady;
    if (running_) {
        paused_ = false;
        resumeFrame_ = frame;
    }
}

bool TTrackingSession::AnyUnconfirmed() const {
    return std::any_of(points_.begin(), points_.end(),
                       [](const PointEntry& e) { return e.point->markState == msUnconfirmed; });
}

// Inactive points count as having data. A frame outside the range counts as missing for every
// active point.
bool TTrackingSession::ActiveHasData(int frame) const {
    return std::all_of(points_.begin(), points_.end(),
                       [frame](const PointEntry& e) { return !e.active || e.point->HasData(frame); });
}

bool TTrackingSession::AllTracked() const {
    for (int f = firstFrame_; f <= lastFrame_; ++f)
        if (!ActiveHasData(f))
            return false;
    return true;
}

// For each active point lacking some frame, the candidate is the frame before its first gap after
// data. Failing that, it is lastFrame if the point has data, else firstFrame. Example on range
// 0..10: data on 0..4 gives 4, data on 5..10 gives 10, no data gives 0. The minimum over points is
// returned, or -1 when no active point lacks a frame.
int TTrackingSession::StartFrame() const {
    int start = -1;
    bool any = false;
    for (const PointEntry& e : points_) {
        if (!e.active)
            continue;
        bool met = false, lacking = false;
        int candidate = -1;
        for (int f = firstFrame_; f <= lastFrame_; ++f) {
            if (e.point->HasData(f)) {
                met = true;
            } else {
                lacking = true;
                if (met) {
                    candidate = f - 1;
                    break;
                }
            }
        }
        if (!lacking)
            continue;
        if (candidate < 0)
            candidate = met ? lastFrame_ : firstFrame_;
        start = any ? std::min(start, candidate) : candidate;
        any = true;
    }
    return any ? start : -1;
}

StartResult TTrackingSession::Start(TFrameSource& source) {
    // Checks run in order: no image, an unconfirmed point, no active point, nothing left. The
    // first that fails is returned.
    if (source.Image().IsNull())
        return StartResult::NoRecording;
    if (AnyUnconfirmed())
        return StartResult::Unconfirmed;
    if (std::none_of(points_.begin(), points_.end(), [](const PointEntry& e) { return e.active; }))
        return StartResult::NoActivePoint;
    if (AllTracked())
        return StartResult::NothingToDo;
    int shown = source.ShownFrame();
    // A shown frame outside the range is replaced by firstFrame; a read failure there is ignored.
    if (shown < firstFrame_ || shown > lastFrame_) {
        QString error;
        source.ShowFrame(firstFrame_, error);
    }
    running_ = true;
    paused_ = false;
    finished_ = false;
    stepCount_ = 0;
    undefined_.clear();
    for (PointEntry& e : points_) {
        e.searchedHere = false;
        e.accepted = true;
        // The first step takes the search centre again from the point's own samples.
        e.point->refX = e.point->refY = kNoPosition;
        if (!e.active)
            continue;
        bool found = false;
        // The anchor is each active point's first frame with data; Step never searches a point
        // before its anchor.
        for (int f = firstFrame_; f <= lastFrame_ && !found; ++f) {
            if (e.point->HasData(f)) {
                e.anchorFrame = f;
                found = true;
            }
        }
        if (!found)
            undefined_.push_back(e.point->name);
    }
    // running_ stays set; the caller can ask UndefinedPointsQuestion and then call
    // DefineOnShownFrame.
    if (!undefined_.empty())
        return StartResult::PointsWithoutData;
    // AllTracked having failed, some active point lacks a frame, so this is a frame of the range.
    resumeFrame_ = StartFrame();
    return StartResult::Started;
}

QString TTrackingSession::UndefinedPointsQuestion() const {
    QString list;
    for (const QString& name : undefined_)
        list += name + QLatin1Char('\n');
    return QStringLiteral("The Following points have no data within the current range:\n") + list +
           QStringLiteral("Do you Want To define the points on the Current Frame?");
}

void TTrackingSession::DefineOnShownFrame(const TFrameSource& source) {
    const int shown = source.ShownFrame();
    const LumaImage& image = source.Image();
    bool currentChosen = false;
    for (size_t k = 0; k < points_.size(); ++k) {
        PointEntry& e = points_[k];
        TTrackingPoint& p = *e.point;
        if (!e.active || std::find(undefined_.begin(), undefined_.end(), p.name) == undefined_.end())
            continue;
        // The nearest sample with data anywhere, else spread out from the frame's centre.
        double px = image.Width() / 2.0 + static_cast<double>(k) * p.searchMarginX;
        double py = image.Height() / 2.0 + static_cast<double>(k) * p.searchMarginX;
        int bestDistance = -1;
        for (const TrackSample& s : p.samples) {
            // The nearest sample by frame distance wins; the first of two equally near samples is
            // kept.
            if (s.hasData && (bestDistance < 0 || std::abs(s.frame - shown) < bestDistance)) {
                bestDistance = std::abs(s.frame - shown);
                px = s.x;
                py = s.y;
            }
        }
        p.x = px;
        p.y = py;
        p.SetSample(shown, px, py);
        e.anchorFrame = shown;
        p.markState = msLost;
        e.status = psNeedPlace;
        p.score = 0.1;
        e.needsPlacing = true;
        // Only the first undefined point is selected.
        p.selected = !currentChosen;
        currentChosen = true;
    }
    undefined_.clear();
    // Step resumes on this frame and pauses on the first point that needs placing.
    resumeFrame_ = shown;
}

StepResult TTrackingSession::Step(TFrameSource& source) {
    StepResult result;
    if (!running_) {
        result.kind = StepResult::Stopped;
        return result;
    }
    if (paused_) {
        result.kind = StepResult::Paused;
        return result;
    }
    QString error;
    // The pending resume frame is shown first, so Confirm or DefineOnShownFrame decide where
    // tracking goes on.
    if (resumeFrame_ >= 0) {
        const int frame = resumeFrame_;
        resumeFrame_ = -1;
        if (frame != source.ShownFrame() && !source.ShowFrame(frame, error)) {
            result.kind = StepResult::FrameError;
            result.message = error;
            result.frame = frame;
            return result;
        }
    }
    int shown = source.ShownFrame();
    result.frame = shown;

    // Any active point still to be placed pauses the run before anything is searched.
    for (size_t k = 0; k < points_.size(); ++k) {
        PointEntry& e = points_[k];
        if (e.active && e.needsPlacing) {
            e.status = psNeedPlace;
            paused_ = true;
            result.kind = StepResult::Paused;
            result.panelCode = pcNeedPlace;
            result.pointIndex = static_cast<int>(k);
            result.message = PanelMessage(pcNeedPlace, e.point->name);
            return result;
        }
    }

    // Frames every point already has are not tracked again: go to where data is missing.
    if (shown != lastFrame_ && ActiveHasData(shown) && ActiveHasData(shown + 1)) {
        const int start = StartFrame();
        if (start < 0) {
            running_ = false;
            finished_ = true;
            result.kind = StepResult::Finished;
            return result;
        }
        if (start != shown && !source.ShowFrame(start, error)) {
            result.kind = StepResult::FrameError;
            result.message = error;
            result.frame = start;
            return result;
        }
        shown = start;
        result.frame = shown;
    }

    const LumaImage& image = source.Image();
    std::vector<int> codes(points_.size(), jcNotProcessed);
    std::vector<bool> hadData(points_.size(), false);
    for (size_t k = 0; k < points_.size(); ++k) {
        PointEntry& e = points_[k];
        TTrackingPoint& p = *e.point;
        p.currentFrame = shown;
        if (!e.active)
            continue;
        // A point not accepted since a pause waits until the run is back on its anchor frame.
        if (!e.accepted && shown != e.anchorFrame) {
            e.status = psSearching;
            continue;
        }
        // Frames before the anchor are left alone and keep jcNotProcessed.
        if (e.anchorFrame > shown)
            continue;
        // Existing data is reused as a good result without a search; hadData makes it accepted
        // below.
        if (p.HasData(shown)) {
            const TrackSample* s = p.SampleAt(shown);
            p.x = s->x;
            p.y = s->y;
            hadData[k] = true;
            codes[k] = jcGood;
            continue;
        }
        // Start reset refX, so only the run's first search takes its reference from the nearest
        // earlier sample; later searches use the reference Accept set. With no earlier sample it
        // stays kNoPosition, and the search fails its bounds test.
        if (p.refX == kNoPosition) {
            // The run's first search: the reference is the point's last sample before this frame.
            for (int f = shown - 1; f >= firstFrame_; --f) {
                if (const TrackSample* s = p.SampleAt(f); s && s->hasData) {
                    p.refX = s->x;
                    p.refY = s->y;
                    break;
                }
            }
        }
        p.Locate(image, shown);
        e.searchedHere = true;
        codes[k] = p.Judge(true);
    }

    // The first point that needs the user decides the pause message; every such point is marked
    // not accepted.
    int stopIndex = -1, stopCode = pcTracking;
    for (size_t k = 0; k < points_.size(); ++k) {
        PointEntry& e = points_[k];
        TTrackingPoint& p = *e.point;
        if (!e.active)
            continue;
        int panel = -1;
        switch (hadData[k] ? jcGood : codes[k]) {
        case jcGood:
        case jcLowScoreFound:
            e.status = psAutoTracking;
            p.Accept();
            e.accepted = true;
            // updateEvery 0 or 1 grabs every frame. With 3, the counter goes 0, 1, 2 and the grab
            // happens when it is 2, so every third accepted frame, since GrabTemplate resets it.
            if (p.updateTemplate && p.updateCounter + 1 >= p.updateEvery)
                p.GrabTemplate(image);
            else
                ++p.updateCounter;
            break;
        case jcLostScore:
            p.markState = msUnconfirmed;
            e.status = psThreshold;
            panel = pcLostThreshold;
            break;
        case jcLostCentre:
            p.markState = msUnconfirmed;
            e.status = psCentre;
            panel = pcLostCentre;
            break;
        case jcConfirmEach:
            p.markState = msUnconfirmed;
            e.status = psNeedConfirm;
            panel = pcNeedConfirm;
            break;
        case jcPlaceEach:
            p.markState = msLost;
            e.status = psNeedPlace;
            panel = pcNeedPlace;
            break;
        // Skipped points (waiting or before their anchor) keep searching status and do not pause
        // the run.
        default:
            e.status = psSearching;
            break;
        }
        if (panel >= 0) {
            e.accepted = false;
            if (stopIndex < 0) {
                stopIndex = static_cast<int>(k);
                stopCode = panel;
            }
        }
    }
    ++stepCount_;
    if (stopIndex >= 0) {
        paused_ = true;
        result.kind = StepResult::Paused;
        result.panelCode = stopCode;
        result.pointIndex = stopIndex;
        result.message = PanelMessage(stopCode, points_[static_cast<size_t>(stopIndex)].point->name);
        return result;
    }
    result.panelCode = pcTracking;
    result.message = PanelMessage(pcTracking, {});
    // The last frame finishes the run without advancing.
    if (shown >= lastFrame_) {
        running_ = false;
        finished_ = true;
        result.kind = StepResult::Finished;
        return result;
    }
    // Cleared before moving on, so Stop only clears a frame that was searched and then paused on.
    for (PointEntry& e : points_)
        e.searchedHere = false;
    // A failed read returns FrameError but leaves running_ set.
    if (!source.ShowFrame(shown + 1, error)) {
        result.kind = StepResult::FrameError;
        result.message = error;
        result.frame = shown + 1;
        return result;
    }
    result.kind = StepResult::Advanced;
    return result;
}

// Every point returns to confirmed and ready, whether or not the run finished.
void TTrackingSession::Stop(int shownFrame) {
    for (PointEntry& e : points_) {
        TTrackingPoint& p = *e.point;
        p.markState = msConfirmed;
        e.status = psReady;
        e.needsPlacing = false;
        if (e.searchedHere && !finished_) {
            // A frame left half done is tracked again by the next run, not kept half judged.
            p.ClearSample(shownFrame);
            // A score of -1 lies below any threshold, so the point reads as not located.
            p.score = -1.0;
        }
        e.searchedHere = false;
    }
    running_ = false;
    paused_ = false;
    resumeFrame_ = -1;
}

} // namespace tracking
