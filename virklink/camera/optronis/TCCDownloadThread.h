#pragma once
// Downloads a recording from an Optronis camera's memory into a KYF file: the application
// writer's leading chunks (0, 1, 2, 3, 5) on the caller's thread, then one frame chunk per
// memory frame on a thread of its own. Progress runs 10..100 over the frames and reads 101 once
// the thread has ended and the file is closed.
//
// A frame the camera does not deliver, or a write that fails, ends the download early: the
// frames written so far stay readable (the last frame number in the file is corrected to the
// last frame written) and Error() says what happened. Abort() ends it the same way. A download
// that ends before its first frame leaves no file.
//
// Threading: construct, Start, Progress, Abort, Wait and Error on one thread (the GUI thread);
// the download thread owns the file and its own pixel buffer and uses the library only for
// this camera's node.

#include "common/kyf/KyfApplicationWriter.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CCApi;

class TCCDownloadThread {
public:
    struct Job {
        const CCApi* Api = nullptr;
        int32_t Node = 0;
        int32_t Width = 0, Height = 0; // of the recording
        int32_t PreTriggerFrames = 0;  // memory index = frame + PreTriggerFrames
        int32_t First = 0, Last = 0;   // frame numbers, inclusive
        std::vector<uint8_t> Settings, SegmentRecord, BlackReference, HostData;
    };

    explicit TCCDownloadThread(Job job);
    ~TCCDownloadThread(); // aborts and waits
    TCCDownloadThread(const TCCDownloadThread&) = delete;
    TCCDownloadThread& operator=(const TCCDownloadThread&) = delete;

    // Creates `path`, writes the leading chunks and starts the frames; false (Error()) when
    // the file cannot be written, nothing started.
    bool Start(const QString& path);
    int32_t Progress() const { return progress_.load(); }
    bool Running() const { return progress_.load() < 101; }
    void Abort() { abort_ = true; }
    void Wait();
    QString Error() const;
    int32_t FramesWritten() const { return written_.load(); }

    // One memory frame, turned upside down in place (the camera sends the bottom row first).
    static int32_t ReadFrame(const CCApi& api, int32_t node, int32_t memoryIndex, int32_t width,
                             int32_t height, std::vector<uint8_t>& pixels);

private:
    void Run();
    void Fail(const QString& text);

    Job job_;
    QString path_;
    kestryl::kyf::KyfApplicationWriter writer_;
    std::thread thread_;
    std::atomic<int32_t> progress_{0};
    std::atomic<int32_t> written_{0};
    std::atomic<bool> abort_{false};
    mutable std::mutex errorLock_;
    QString error_;
};
