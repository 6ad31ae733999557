/*
 * Drives one camera's save as a chain of timer steps. StartSegment selects a segment and names its
 * file, BeginSave clamps the range and estimates the size, and StartSave asks the camera to save.
 * Poll repeats until the camera reports no save running, then AfterSave writes the black frame,
 * records the file and starts the next segment or ends. Every step goes through Later, which drops
 * it once serial_ has moved on. request_.camera doubles as the running flag.
 */
#include "virklink/review/download/TCameraDownload.h"

#include "virklink/camera/TAnyCamera.h"
#include "virklink/camera/file/TVIRKFILECAM.h"
#include "virklink/camera/virk/TVIRKCamera.h"
#include "virklink/review/download/DownloadNames.h"
#include "virklink/settings/FileHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>

TCameraDownload::TCameraDownload(QObject* parent) : QObject(parent) {}

// With all segments, ids 1 to SegmentCount - 1 are listed (SegmentCount 3 gives 1 and 2). If that
// list is empty, the current segment is used and allSegments is cleared, so StartSegment saves
// straight to request_.path.
bool TCameraDownload::Start(const Request& request, Display display) {
    if (Running() || request.camera == nullptr)
        return false;
    request_ = request;
    display_ = std::move(display);
    files_.clear();
    status_ = 0;
    // A new serial makes any step still queued from an earlier download do nothing once this one
    // is running.
    ++serial_;
    segments_.clear();
    if (request_.allSegments)
        for (int32_t id = 1; id < request_.camera->Sizes.SegmentCount; ++id)
            segments_.push_back(id);
    if (segments_.empty()) {
        request_.allSegments = false;
        segments_.push_back(request_.camera->Segment.SegmentId);
    }
    segment_ = 0;
    StartSegment();
    return true;
}

void TCameraDownload::Abort() {
    // Only sets the flag and asks the camera to stop; StartSave or AfterSave acts on it, and
    // AfterSave deletes the partial file.
    if (!Running() || aborted_)
        return;
    aborted_ = true;
    request_.camera->AbortSave();
}

void TCameraDownload::Forget(TAnyCamera* camera) {
    if (!Running() || camera != request_.camera)
        return;
    // The camera is not touched again because it is about to be freed; what it wrote stays on
    // disk.
    if (display_.saveEnds)
        display_.saveEnds();
    End(Outcome::CameraGone);
}

void TCameraDownload::StartSegment() {
    if (!request_.allSegments) {
        file_ = request_.path;
        BeginSave();
        return;
    }
    TAnyCamera& camera = *request_.camera;
    // The camera itself is switched to this segment and its info reloaded, so the FirstFrame and
    // LastFrame used in BeginSave belong to it.
    camera.Segment.SegmentId = segments_[segment_];
    camera.LoadSegmentInfo();
    if (display_.segmentSelected)
        display_.segmentSelected(camera);
    file_ = review::SegmentFileName(request_.path, segments_[segment_]);
    if (request_.uniqueSegmentNames && QFileInfo::exists(file_))
        MakeFileNameUnique(file_);
    Later(kBetweenSegmentsMs, &TCameraDownload::BeginSave);
}

void TCameraDownload::BeginSave() {
    TAnyCamera& camera = *request_.camera;
    aborted_ = false;
    SegmentState& segment = camera.Segment;
    // The range holds for every segment, inside what each recorded.
    segment.SaveStart = std::clamp(request_.start, segment.FirstFrame, segment.LastFrame);
    segment.SaveEnd =
        std::clamp(std::max(request_.end, request_.start), segment.FirstFrame, segment.LastFrame);
    if (camera.Status.State == csRecd && display_.saveBegins)
        display_.saveBegins(file_);
    totalMB_ = review::DownloadSizeMB(camera.Acquisition.Aoi.Width(), camera.Acquisition.Aoi.Height(),
                                      segment.SaveStart, segment.SaveEnd, camera.Identity.SensorWidth,
                                      camera.Identity.SensorHeight);
    Later(kBeforeSaveMs, &TCameraDownload::StartSave);
}

void TCameraDownload::StartSave() {
    if (aborted_) {
        AfterSave(); // aborted before the camera started
        return;
    }
    const int32_t status = request_.camera->SaveRecording(file_);
    if (status == -99) {
        // The camera layer has told the operator why (not enough space).
        status_ = status;
        if (display_.saveEnds)
            display_.saveEnds();
        End(Outcome::Refused);
        return;
    }
    // Other failures are reported, but the poll still runs; status_ keeps only the first failure.
    if (status != 0) {
        if (status_ == 0)
            status_ = status;
        if (display_.error)
            display_.error(QStringLiteral("Save Failed Status : ") + QString::number(status));
    }
    clock_.start();
    lastPercent_ = -1;
    rate_ = 0;
    pass_ = 0;
    Later(kAfterStartMs, &TCameraDownload::Poll);
}

void TCameraDownload::Poll() {
    ++pass_;
    int32_t percent = request_.camera->GetSaveProgress();
    if (percent < 0)
        percent = 101; // no save running: it has ended
    const int shown = std::min(percent, 100);
    if (shown != lastPercent_) {
        // The rate changes only with the percent: between two changes nothing new is known.
        const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
        const double done = shown / 100.0 * static_cast<double>(totalMB_);
        // The rate is the average since the save started: 50 % of 200 MB after 20 s gives 5 MB/s.
        rate_ = seconds > 0 ? done / seconds : 0;
        lastPercent_ = shown;
    }
    if (display_.progress)
        display_.progress(shown, review::DownloadProgressText(file_, shown, totalMB_, rate_), pass_);
    if (percent >= 101)
        AfterSave();
    else
        Later(kPollMs, &TCameraDownload::Poll);
}

void TCameraDownload::AfterSave() {
    TAnyCamera& camera = *request_.camera;
    // A camera that subtracts its own black reference puts it into the file.
    if (!aborted_ && dynamic_cast<TVIRKCamera*>(&camera) != nullptr && camera.Display.UseHostBlack &&
        !camera.Buffers.HostBlackImage.isNull() && QFileInfo::exists(file_)) {
        if (display_.status)
            display_.status(QStringLiteral("Updating Black Frame Data ..."));
        const std::unique_ptr<TVIRKFILECAM> file = TVIRKFILECAM::CreateFromFile(file_, camera.Settings);
        if ((file->ParseHeader() != 0 || file->WriteBlackImage(camera.Buffers.HostBlackImage) != 0) &&
            display_.error)
            display_.error(QStringLiteral("Unable to write the black frame into ") + file_ +
                           QStringLiteral(" : ") + file->LastError());
    }
    if (display_.saveEnds)
        display_.saveEnds();
    // The progress is closed before the file is deleted, and no later segment is started.
    if (aborted_) {
        QFile::remove(file_);
        End(Outcome::Aborted);
        return;
    }
    files_ << file_;
    if (++segment_ < segments_.size()) {
        StartSegment();
        return;
    }
    End(Outcome::Saved);
}

void TCameraDownload::End(Outcome outcome) {
    ++serial_;
    // Clearing the camera ends Running(), so queued steps are dropped and Start accepts a new
    // download; Finished is emitted once the object is already idle.
    request_.camera = nullptr;
    aborted_ = false;
    emit Finished(outcome);
}

void TCameraDownload::Later(int ms, void (TCameraDownload::*step)()) {
    // The serial captured here is compared when the timer fires; with `this` as the timer's
    // context, the call is also dropped if the object is destroyed first.
    QTimer::singleShot(ms, this, [this, step, serial = serial_] {
        if (serial == serial_ && Running())
            (this->*step)();
    });
}
