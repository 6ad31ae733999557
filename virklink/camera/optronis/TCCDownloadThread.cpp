/*
 * Runs one recording download. Start, on the caller's thread, creates the file and writes the
 * leading chunks, then hands the frame loop to a new std::thread running Run. Run reads each
 * requested frame from camera memory through ReadFrame and writes it as a frame chunk. It updates
 * the atomic progress and written counters that the owner polls, while Fail gathers errors under a
 * mutex and keeps only the first. The destructor sets the abort flag and joins, so the object may
 * be destroyed while frames are still being read.
 */
#include "virklink/camera/optronis/TCCDownloadThread.h"

#include "virklink/camera/optronis/TCCLibrary.h"
#include "virklink/settings/LogHelpers.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

// Progress starts at 101 so Running() reports false until Start has begun a download.
TCCDownloadThread::TCCDownloadThread(Job job) : job_(std::move(job)) {
    progress_ = 101;
}

TCCDownloadThread::~TCCDownloadThread() {
    // Abort only sets the flag Run checks between frames; the join then waits for the current
    // frame and the closing steps.
    Abort();
    Wait();
}

void TCCDownloadThread::Wait() {
    if (thread_.joinable())
        thread_.join();
}

QString TCCDownloadThread::Error() const {
    std::lock_guard guard(errorLock_);
    return error_;
}

void TCCDownloadThread::Fail(const QString& text) {
    // Every failure is logged, but only the first is kept for Error(), so a later close or removal
    // message cannot hide the cause.
    Log(text);
    std::lock_guard guard(errorLock_);
    if (error_.isEmpty())
        error_ = text;
}

int32_t TCCDownloadThread::ReadFrame(const CCApi& api, int32_t node, int32_t memoryIndex, int32_t width,
                                     int32_t height, std::vector<uint8_t>& pixels) {
    // Negative sizes count as 0 and give an empty buffer, which returns -1 without calling the
    // library; otherwise the buffer holds one byte per pixel, the size the memory read fills.
    const std::size_t w = std::size_t(std::max(width, 0)), h = std::size_t(std::max(height, 0));
    pixels.resize(w * h);
    if (pixels.empty())
        return -1;
    const int32_t status = api.CAM_FG_GetFrame(pixels.data(), memoryIndex, 0, 1, 1, node);
    if (status != 0)
        return status;
    // Row i becomes row h - 1 - i.
    std::vector<uint8_t> row(w);
    // Rows are swapped pairwise from both ends through a one-row scratch buffer; with odd h the
    // middle row stays, e.g. h = 3 swaps rows 0 and 2 only. h - 1 cannot wrap because h is at
    // least 1 here.
    for (std::size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), pixels.data() + top * w, w);
        std::memcpy(pixels.data() + top * w, pixels.data() + bottom * w, w);
        std::memcpy(pixels.data() + bottom * w, row.data(), w);
    }
    return 0;
}

bool TCCDownloadThread::Start(const QString& path) {
    // Refuses a second start, a missing entry table, an empty frame range or a zero size; Fail
    // keeps the reason for Error().
    if (thread_.joinable() || job_.Api == nullptr || job_.Last < job_.First || job_.Width <= 0 ||
        job_.Height <= 0) {
        Fail(QStringLiteral("Nothing to download"));
        return false;
    }
    // Progress drops below 101 before the file is created, so Running() is true during the leading
    // writes; each failure path puts it back to 101.
    progress_ = 0;
    path_ = path;
    if (!writer_.create(QFile::encodeName(path).toStdString())) {
        Fail(QStringLiteral("Cannot create ") + path + QStringLiteral(" : ") +
             QString::fromStdString(writer_.error()));
        progress_ = 101;
        return false;
    }
    progress_ = 5;
    kestryl::kyf::KyfApplicationWriter::Leading leading;
    leading.settings = job_.Settings;
    leading.firstFrame = job_.First;
    leading.lastFrame = job_.Last;
    leading.segmentRecord = job_.SegmentRecord;
    leading.blackReference = job_.BlackReference;
    leading.hostData = job_.HostData;
    if (!writer_.writeLeading(leading)) {
        Fail(QStringLiteral("Cannot write ") + path + QStringLiteral(" : ") +
             QString::fromStdString(writer_.error()));
        writer_.close();
        progress_ = 101;
        return false;
    }
    progress_ = 10;
    // The thread captures this, so the object must outlive it; the destructor's Abort and Wait
    // guarantee that.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TCCDownloadThread::Run() {
    // Every frame chunk gets the same zeroed 384-byte header.
    const std::array<uint8_t, 384> header{};
    std::vector<uint8_t> pixels;
    // last holds the last frame that reached the file and starts one below First, so it moves only
    // on a successful write.
    int32_t last = job_.First - 1;
    // span is at least 1 so a one-frame range does not divide by zero; progress is (k - First) *
    // 100 / span clamped to 10..99, e.g. First 0, Last 200, k 100 gives 50.
    const int32_t span = std::max(job_.Last - job_.First, 1);
    for (int32_t k = job_.First; k <= job_.Last; ++k) {
        if (abort_) {
            Fail(QStringLiteral("Download aborted after frame ") + QString::number(last));
            break;
        }
        // Memory index is frame number plus pre-trigger count, so frame -PreTriggerFrames reads
        // memory index 0.
        const int32_t status =
            ReadFrame(*job_.Api, job_.Node, k + job_.PreTriggerFrames, job_.Width, job_.Height, pixels);
        if (status != 0) {
            Fail(QStringLiteral("Get Frame Status 4 From MEM= ") + QString::number(status));
            break;
        }
        if (!writer_.writeFrame(header, pixels)) {
            Fail(QStringLiteral("Cannot write frame ") + QString::number(k) + QStringLiteral(" : ") +
                 QString::fromStdString(writer_.error()));
            break;
        }
        last = k;
        written_ = written_ + 1;
        progress_ = std::clamp(int32_t(int64_t(k - job_.First) * 100 / span), 10, 99);
    }
    // An early end leaves a file that says how many frames it holds.
    if (last != job_.Last && last >= job_.First)
        writer_.patchLastFrame(last);
    // Close runs on every path and after the patch, so the last-frame value is final before the
    // file is closed.
    if (!writer_.close())
        Fail(QStringLiteral("Cannot close the recording file : ") + QString::fromStdString(writer_.error()));
    // A file without frames would claim frames it does not hold.
    if (written_ == 0 && QFile::remove(path_))
        Fail(QStringLiteral("No frame downloaded: ") + path_ + QStringLiteral(" removed"));
    // 100 shows only briefly; 101 follows the close and any removal, so a poller that sees 101 can
    // join at once.
    progress_ = 100;
    progress_ = 101;
}
