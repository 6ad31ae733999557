// TKYGenieCamera against Aravis's fake GigE Vision camera on the loopback interface (a process
// of its own, stopped or killed by process id): the real GVCP/GVSP path. Recordings are checked
// by reading the written KYF files back with the file reader and comparing them with the
// frames the camera object shows.
#include "common/kyf/KyfReader.h"
#include "common/link/ByteOrder.h"
#include "tests/virklink_camera_genie/GenieTestSupport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;
using kestryl::test::ChildProcess;
using kestryl::test::WaitFor;

namespace {

// Creates one QGuiApplication for the whole test process on the first call and returns it on every
// later call; the pointer is never deleted, so the application outlives every test and every
// camera.
QGuiApplication& App() {
    // These are static because QGuiApplication keeps references to argc and argv, which must stay
    // valid as long as the application exists.
    static int argc = 1;
    static char name[] = "virklink_camera_genie_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // An existing platform setting is kept; otherwise the offscreen platform lets the tests
        // create a GUI application without a display.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// The camera messages a camera posted, from whichever thread.
struct Messages {
    // Guards posted, because the poster may be called on camera threads while the test thread
    // reads the log through Has.
    std::mutex mutex;
    // Each entry is one posted message as (id, w, l), widened to int64_t so the unsigned and
    // signed parameters compare the same way.
    std::vector<std::array<int64_t, 3>> posted;
    // The callback captures this, so Messages must outlive every camera given the poster; as a
    // fixture member it is destroyed after the cameras that are locals in the test bodies.
    TKYGenieCamera::MessagePoster Poster() {
        return [this](uint32_t id, uintptr_t w, intptr_t l) {
            std::lock_guard lock(mutex);
            posted.push_back({int64_t{id}, static_cast<int64_t>(w), static_cast<int64_t>(l)});
        };
    }
    // True only when all three values match one entry, at any position; a message posted several
    // times still counts once.
    bool Has(int64_t id, int64_t w, int64_t l) {
        std::lock_guard lock(mutex);
        return std::find(posted.begin(), posted.end(), std::array<int64_t, 3>{id, w, l}) != posted.end();
    }
};

class GenieCamera : public ::testing::Test {
protected:
    void SetUp() override {
        // App() is called before anything else so the shared application exists before any camera
        // is constructed.
        App();
        ASSERT_TRUE(dir_.isValid());
        fake_ = kestryl::test::StartFakeCamera();
        ASSERT_NE(fake_, nullptr) << "the fake GigE Vision camera did not start on 127.0.0.1";
    }

    // mode and kyfStream go straight into TestGenieSettings; going by the case names below, mode 0
    // is the host ring, mode 1 is two scratch files or, with kyfStream, a direct KYF stream, and
    // mode 2 is the pre-trigger stream.
    std::unique_ptr<TKYGenieCamera> Open(int mode, bool kyfStream) {
        auto camera =
            std::make_unique<TKYGenieCamera>(kestryl::test::TestGenieSettings(dir_.path(), mode, kyfStream),
                                             CameraSettings{}, messages_.Poster());
        return camera;
    }

    // Polls GetStatus until it equals state; false when the time-out passes first, which the
    // callers turn into a failed assertion.
    static bool WaitState(TKYGenieCamera& camera, int32_t state, std::chrono::milliseconds timeout = 20s) {
        return WaitFor([&] { return camera.GetStatus() == state; }, timeout);
    }

    // Writes the recording, reads it back and checks it frame by frame against GetFrame.
    void CheckRecordingFile(TKYGenieCamera& camera, const QString& path) {
        // GetFrameRange fills Segment, so it must run before FirstFrame and LastFrame are read.
        ASSERT_EQ(camera.GetFrameRange(), 0);
        const int32_t first = camera.Segment.FirstFrame;
        const int32_t last = camera.Segment.LastFrame;
        ASSERT_LE(first, last);
        ASSERT_EQ(camera.WriteRecordingFile(path), 0);
        // The save keeps running while this thread waits; the wait ends when GetSaveProgress
        // reports 101, the value treated here as finished, or fails after 60 s.
        ASSERT_TRUE(WaitFor([&] { return camera.GetSaveProgress() == 101; }, 60s));

        kestryl::kyf::KyfReader reader;
        ASSERT_TRUE(reader.open(path.toStdString())) << reader.error();
        const auto& info = reader.info();
        EXPECT_EQ(info.segment.firstFrame, first);
        EXPECT_EQ(info.segment.lastFrame, last);
        // Computed in int64_t so that last - first + 1 cannot overflow int32_t; for example, the
        // range -8 to 20 gives 29 frames.
        EXPECT_EQ(info.frameCount, int64_t{last} - first + 1);
        EXPECT_EQ(info.frameCount, info.expectedFrameCount);
        // Each stored frame is a 384-byte header followed by the 640 x 480 pixels, 307584 bytes in
        // all; the pixel comparison below skips the header.
        EXPECT_EQ(info.frameSize, 384u + 640u * 480u);
        std::vector<uint8_t> bytes;
        uint32_t previous = 0;
        for (int32_t n = first; n <= last; ++n) {
            ASSERT_TRUE(reader.readFrame(n, bytes)) << n << " " << reader.error();
            // The first four header bytes hold a little-endian stamp, read as unsigned so the
            // strictly increasing check catches repeated or reordered frames.
            const auto stamp = static_cast<uint32_t>(kestryl::link::readLeI32(bytes, 0));
            if (n > first) {
                EXPECT_GT(stamp, previous) << "frame " << n << " out of order";
            }
            previous = stamp;
            // Every few frames: the file holds what the camera object shows.
            if ((n - first) % 7 == 0 || n == last) {
                // GetFrame loads frame n into Buffers.Frame.Pixels, which must equal the file's
                // bytes after the header.
                ASSERT_EQ(camera.GetFrame(n), 0) << n;
                ASSERT_EQ(camera.Buffers.Frame.Pixels.size(), bytes.size() - 384);
                EXPECT_TRUE(std::equal(bytes.begin() + 384, bytes.end(), camera.Buffers.Frame.Pixels.begin()))
                    << "frame " << n;
            }
        }
    }

    // QTemporaryDir removes the folder and the recordings written into it when the fixture is
    // destroyed.
    QTemporaryDir dir_;
    // This is null once a test has killed the fake camera; the lost-camera test starts a new one
    // when it finds it null.
    std::unique_ptr<kestryl::test::FakeCamera> fake_;
    Messages messages_;
};

TEST_F(GenieCamera, ConnectsAndShowsLiveFrames) {
    auto camera = Open(0, false);
    ASSERT_TRUE(camera->Found()) << camera->NotFoundReason().toStdString();
    EXPECT_EQ(camera->Identity.ModelName, QStringLiteral("E64"));
    EXPECT_EQ(camera->Identity.ModelCode, QStringLiteral("20"));
    EXPECT_EQ(camera->Identity.CameraId, 11);
    EXPECT_EQ(camera->IpAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(camera->Acquisition.Aoi.Width(), 640);
    EXPECT_EQ(camera->Acquisition.Aoi.Height(), 480);
    EXPECT_EQ(camera->BufferCount(), 39);

    // From READY, SetFps moves the camera into csView, as the status check below shows.
    ASSERT_EQ(camera->SetFps(100), 0);
    EXPECT_EQ(camera->Acquisition.Fps, 100);
    EXPECT_EQ(camera->GetStatus(), csView);
    // The second value is 11 * 65536 plus the new state, 11 being the CameraId checked above; the
    // third value is 31.
    EXPECT_TRUE(messages_.Has(1325, 11 * 65536 + csView, 31));
    // Waits until frames are flowing so that GetFrame(0) has a frame to show.
    ASSERT_TRUE(WaitFor([&] { return camera->FramesReceived() > 5; }, 10s));
    ASSERT_EQ(camera->GetFrame(0), 0);
    ASSERT_EQ(camera->Buffers.Frame.Pixels.size(), 640u * 480u);
    EXPECT_EQ(camera->Buffers.DisplayImage.size(), QSize(640, 480));
    // The fake camera's picture is not flat.
    const auto [low, high] =
        std::minmax_element(camera->Buffers.Frame.Pixels.begin(), camera->Buffers.Frame.Pixels.end());
    EXPECT_LT(*low, *high);
    EXPECT_EQ(camera->DroppedFrames(), 0);
    // ReturnToReady leaves live view and brings the status back to csReady.
    EXPECT_EQ(camera->ReturnToReady(), 0);
    EXPECT_EQ(camera->GetStatus(), csReady);
}

// For each recording mode, the test arms, waits for framesInArm frames, triggers by software and
// waits for csRecd, then checks the frame range and the written file.
TEST_F(GenieCamera, RecordsIntoEveryMode) {
    struct Case {
        const char* what;
        int mode;
        bool kyf;
        // This is the number of frames that must have arrived in ARM before the software trigger
        // is sent.
        int64_t framesInArm;
        int32_t first, last; // frame range the recording gives
    };
    // 100 fps; ring: 39 buffers at 50 %; streams: E64XRT 1 s -> 200 frames.
    const Case cases[] = {
        {"host ring", 0, false, 60, -8, 20},
        {"two scratch files", 1, false, 5, 0, 197},
        {"direct KYF stream", 1, true, 5, 0, 198},
        {"pre-trigger stream", 2, false, 120, -88, 99},
    };
    // Each case opens its own camera on the same fake camera; the previous case's camera is
    // destroyed at the end of its iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto camera = Open(c.mode, c.kyf);
        ASSERT_TRUE(camera->Found()) << camera->NotFoundReason().toStdString();
        ASSERT_EQ(camera->SetFps(100), 0);
        ASSERT_EQ(camera->EnterArm(), 0);
        EXPECT_EQ(camera->GetStatus(), csArm);
        ASSERT_TRUE(WaitFor([&] { return camera->FramesReceived() >= c.framesInArm; }, 20s));
        ASSERT_EQ(camera->SoftwareTrigger(), 0);
        EXPECT_EQ(camera->GetStatus(), csRec);
        QStringList shown;
        // The handler is set after the trigger, so it only catches messages shown while the
        // recording finishes.
        camera->Windows.ShowMessage = [&](TMessageKind, const QString& text) { shown << text; };
        // Only the two-scratch-files case shows "Recording Complete"; the ring and the direct
        // stream show nothing.
        ASSERT_TRUE(WaitState(*camera, csRecd, 30s));
        EXPECT_TRUE(messages_.Has(1325, 11 * 65536 + csRecd, 31));
        // The scratch files are read back once the recording is complete.
        EXPECT_EQ(shown, c.mode != 0 && !c.kyf ? QStringList{"Recording Complete"} : QStringList{});
        ASSERT_EQ(camera->GetFrameRange(), 0);
        EXPECT_EQ(camera->Segment.FirstFrame, c.first);
        EXPECT_EQ(camera->Segment.LastFrame, c.last);
        // &c - cases is the case index, 0 to 3, so each case writes its own file, rec0.kyf to
        // rec3.kyf.
        CheckRecordingFile(*camera, dir_.path() + QStringLiteral("/rec%1.kyf").arg(&c - cases));
        if (c.kyf) {
            kestryl::kyf::KyfReader stream;
            // The stream written during the recording is itself a readable KYF file holding frames
            // 0 to last, so its frameCount is last + 1, which is 199 for this case.
            ASSERT_TRUE(stream.open(camera->StreamFileName().toStdString()));
            EXPECT_EQ(stream.info().frameCount, c.last + 1);
            EXPECT_EQ(stream.info().expectedFrameCount, c.last + 1); // the last frame was patched
        }
        EXPECT_EQ(camera->DroppedFrames(), 0);
    }
}

// Kills the fake camera with SIGKILL in mid-recording, then checks that the recording still ends
// and holds only frames that arrived whole.
TEST_F(GenieCamera, CameraLostInRecordingKeepsEveryWholeFrame) {
    struct Case {
        const char* what;
        int mode;
        bool kyf;
    };
    for (const Case& c : {Case{"host ring", 0, false}, Case{"direct KYF stream", 1, true}}) {
        SCOPED_TRACE(c.what);
        // The previous iteration killed and reset fake_, so the second case starts a new fake
        // camera.
        if (!fake_)
            fake_ = kestryl::test::StartFakeCamera();
        ASSERT_NE(fake_, nullptr);
        GenieSettings settings = kestryl::test::TestGenieSettings(dir_.path(), c.mode, c.kyf);
        settings.GbufferCount = 1000; // a ring far longer than the test runs
        // At the 1 s to 200 frames rate noted above, 60 s gives 12000 frames, far more than arrive
        // before the kill.
        settings.E64XRT = 60;
        auto camera = std::make_unique<TKYGenieCamera>(settings, CameraSettings{}, messages_.Poster());
        ASSERT_TRUE(camera->Found());
        ASSERT_EQ(camera->SetFps(100), 0);
        ASSERT_EQ(camera->EnterArm(), 0);
        ASSERT_TRUE(WaitFor([&] { return camera->FramesReceived() >= 50; }, 20s));
        ASSERT_EQ(camera->SoftwareTrigger(), 0);
        // atTrigger is read right after the trigger returns, so frames counted later are the ones
        // after the trigger.
        const int64_t atTrigger = camera->FramesReceived();
        ASSERT_TRUE(WaitFor([&] { return camera->FramesReceived() >= atTrigger + 40; }, 20s));
        // Every frame counted before the kill arrived whole (the camera was still sending).
        const int64_t beforeKill = camera->FramesReceived();
        // SIGKILL cannot be caught, so the camera stops sending without warning and the recording
        // has to end from the loss alone.
        fake_->kill9();
        fake_.reset();
        ASSERT_TRUE(WaitState(*camera, csRecd, 30s)) << "the recording did not end when the camera went";
        ASSERT_EQ(camera->GetFrameRange(), 0);
        // Every whole frame after the trigger is in the recording, and nothing the camera did
        // not send. The ring counts the trigger frame as frame 0, the stream starts after it.
        const int64_t first = c.mode == 0 ? 0 : 1;
        // The lower bound is the frames counted before the kill, minus those up to the trigger.
        // For example, beforeKill 100 and atTrigger 55 need a LastFrame of at least 45 for the
        // ring and 44 for the stream.
        EXPECT_GE(camera->Segment.LastFrame, beforeKill - atTrigger - first);
        // The upper bound is every frame received at all, so the recording holds nothing the
        // camera never sent.
        EXPECT_LE(camera->Segment.LastFrame, camera->FramesReceived() - atTrigger - first);
        CheckRecordingFile(*camera, dir_.path() + QStringLiteral("/lost%1.kyf").arg(c.mode));
    }
}

// Runs the stream-writer helper as a child process, waits for three flushes, kills it with SIGKILL
// and checks that the partly written KYF file still reads back.
TEST_F(GenieCamera, StreamWriterKilledKeepsItsFlushedFrames) {
    ChildProcess writer(GENIE_STREAM_WRITER, {dir_.path().toStdString()});
    // start waits for a line beginning with "ready"; the next line names the file as "file
    // <path>".
    ASSERT_TRUE(writer.start("ready", 30s));
    std::string line;
    ASSERT_TRUE(writer.readLine(line, 30s));
    // rfind(prefix, 0) == 0 is a starts-with test; substr(5) drops the "file " prefix.
    ASSERT_EQ(line.rfind("file ", 0), 0u) << line;
    const std::string path = line.substr(5);
    // Three flushes (every 100 frames at 100 fps), then the writer is killed mid-recording.
    int64_t flushed = 0;
    // Only "flushed N" lines with N above 0 count; other lines are skipped, and each line must
    // arrive within 30 s.
    for (int flushes = 0; flushes < 3;) {
        ASSERT_TRUE(writer.readLine(line, 30s));
        // substr(8) drops the "flushed " prefix; flushed keeps the count from the last such line.
        if (line.rfind("flushed ", 0) == 0 && std::stoll(line.substr(8)) > 0) {
            flushed = std::stoll(line.substr(8));
            ++flushes;
        }
    }
    // The writer gets no chance to finish the file, so only what it flushed is sure to be on disk.
    writer.kill9();

    kestryl::kyf::KyfReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.error();
    // Frames written after the last flush may also be present, hence the at-least comparisons
    // rather than equality.
    EXPECT_GE(reader.info().frameCount, flushed);
    // The segment names the flushed frames, and every frame it names is there.
    EXPECT_EQ(reader.info().segment.firstFrame, 0);
    EXPECT_GE(reader.info().segment.lastFrame, flushed - 1);
    EXPECT_GE(reader.info().frameCount, reader.info().expectedFrameCount);
    std::vector<uint8_t> bytes;
    uint32_t previous = 0;
    // Reads every frame the file holds, not only the flushed ones, and checks that the stamps
    // strictly increase.
    for (int64_t n = 0; n < reader.info().frameCount; ++n) {
        ASSERT_TRUE(reader.readFrame(n, bytes)) << n << " " << reader.error();
        const auto stamp = static_cast<uint32_t>(kestryl::link::readLeI32(bytes, 0));
        if (n > 0) {
            EXPECT_GT(stamp, previous) << n;
        }
        previous = stamp;
    }
}

// Covers three kinds of refusal. Bad addresses find no camera and give a clear reason.
// SetNetworkAddress refuses malformed addresses and any call outside READY. Trigger and save are
// refused out of turn.
TEST_F(GenieCamera, BadInputsAnswerClearly) {
    struct Case {
        const char* address;
        const char* says;
    };
    // The first four are malformed and rejected as not IP addresses; the last is not an address at
    // all and finds no camera.
    for (const Case& c :
         {Case{"192.168.1.300", "is not an IP address"}, Case{"10.0.0", "is not an IP address"},
          Case{"1.2.3.4.5", "is not an IP address"}, Case{"..", "is not an IP address"},
          Case{"NoSuchCamera-XYZ", "No Genie Cameras Connected"}}) {
        GenieSettings settings = kestryl::test::TestGenieSettings(dir_.path(), 0, false);
        settings.Address = QString::fromLatin1(c.address);
        // These cameras are given a null poster, so construction and the not-found path have to
        // work with no one to post to.
        TKYGenieCamera camera(settings, CameraSettings{}, nullptr);
        EXPECT_FALSE(camera.Found()) << c.address;
        EXPECT_TRUE(camera.NotFoundReason().contains(QLatin1String(c.says)))
            << camera.NotFoundReason().toStdString();
    }

    auto camera = Open(0, false);
    ASSERT_TRUE(camera->Found());
    QStringList shown;
    camera->Windows.ShowMessage = [&](TMessageKind, const QString& text) { shown << text; };
    // Each bad address returns -1 and shows exactly one message: the address in quotes followed by
    // "is not an IP address".
    for (const char* bad : {"300.1.1.1", "abc", "1.2.3"}) {
        shown.clear();
        EXPECT_EQ(camera->SetNetworkAddress(QString::fromLatin1(bad), QStringLiteral("255.255.255.0"),
                                            QStringLiteral("0.0.0.0")),
                  -1);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.front(),
                  QStringLiteral("\"") + QLatin1String(bad) + QStringLiteral("\" is not an IP address"));
    }
    // A well-formed address goes to the camera, which reports it back.
    shown.clear();
    // A well-formed address returns 0 with no message, and ReadNetworkAddress then reads back what
    // the fake camera stores.
    EXPECT_EQ(camera->SetNetworkAddress(QStringLiteral("192.168.5.9"), QStringLiteral("255.255.255.0"),
                                        QStringLiteral("192.168.5.1")),
              0);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    QString address, mask, gateway;
    ASSERT_EQ(camera->ReadNetworkAddress(address, mask, gateway), 0);
    EXPECT_EQ(address, QStringLiteral("192.168.5.9"));
    EXPECT_EQ(gateway, QStringLiteral("192.168.5.1"));
    // The mask is accepted in either form, dotted or with a /24 suffix.
    EXPECT_TRUE(mask.startsWith(QStringLiteral("255.255.255.0")) || mask.endsWith(QStringLiteral("/24")))
        << mask.toStdString();
    // Outside READY the address is left alone.
    ASSERT_EQ(camera->EnterView(), 0);
    shown.clear();
    EXPECT_EQ(camera->SetNetworkAddress(QStringLiteral("192.168.5.9"), QStringLiteral("255.255.255.0"),
                                        QStringLiteral("192.168.5.1")),
              -1);
    EXPECT_EQ(shown.size(), 1);
    // A trigger outside ARM and a save with no recording are refused.
    EXPECT_EQ(camera->SoftwareTrigger(), -1);
    EXPECT_EQ(camera->WriteRecordingFile(dir_.path() + QStringLiteral("/none.kyf")), -1);
}

TEST_F(GenieCamera, TestStreamAppendsEveryFrameAndReadsItBack) {
    auto camera = Open(0, false);
    ASSERT_TRUE(camera->Found()) << camera->NotFoundReason().toStdString();
    ASSERT_EQ(camera->SetFps(100), 0);
    const QString path = dir_.path() + QStringLiteral("/GenieStream.BIN");
    // Each record is a 64-byte header plus one 640 x 480 frame, 307264 bytes, so the file size
    // must be exactly records * kRecord, with no partial record.
    constexpr int64_t kRecord = 64 + 640 * 480;

    ASSERT_EQ(camera->StartTestStream(path), 0);
    EXPECT_TRUE(camera->TestStreamWriting());
    ASSERT_TRUE(WaitFor([&] { return camera->TestStreamRecords() >= 12; }, 20s));
    camera->StopTestStream();
    EXPECT_FALSE(camera->TestStreamWriting());
    // records is read after StopTestStream, once the count no longer changes.
    const int64_t records = camera->TestStreamRecords();
    EXPECT_EQ(QFileInfo(path).size(), records * kRecord);
    // Closed: frames keep arriving, the file stays as it is.
    const int64_t received = camera->FramesReceived();
    // Waiting for ten more frames shows that the file stopped growing because the stream was
    // closed, not because frames stopped.
    ASSERT_TRUE(WaitFor([&] { return camera->FramesReceived() >= received + 10; }, 20s));
    EXPECT_EQ(QFileInfo(path).size(), records * kRecord);

    // Each record: the time stamp in its header, then the frame the camera showed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The bytes were read separately through QFile above; the camera now opens the same file with
    // its own reader.
    ASSERT_EQ(camera->OpenTestStreamForReading(path), 0);
    uint32_t previous = 0;
    for (int32_t n = 0; n < records; ++n) {
        // Record n starts at byte n * kRecord; its stamp is the first four header bytes,
        // little-endian.
        const auto* record = reinterpret_cast<const uint8_t*>(bytes.constData()) + n * kRecord;
        const auto stamp = static_cast<uint32_t>(kestryl::link::readLeI32(std::span(record, 64), 0));
        if (n > 0) {
            EXPECT_GT(stamp, previous) << "record " << n;
        }
        previous = stamp;
        // Every fifth record and the last are shown through the camera and compared byte for byte
        // with the pixels after the header.
        if (n % 5 == 0 || n == records - 1) {
            ASSERT_EQ(camera->ShowTestStreamFrame(n), 0) << n;
            ASSERT_EQ(camera->Buffers.Frame.Pixels.size(), 640u * 480u);
            EXPECT_TRUE(std::equal(record + 64, record + kRecord, camera->Buffers.Frame.Pixels.begin())) << n;
            EXPECT_EQ(camera->Buffers.DisplayImage.size(), QSize(640, 480));
        }
    }
    // An index equal to records, or below 0, gives kEndOfStream; after CloseTestStreamForReading
    // any index gives -1.
    EXPECT_EQ(camera->ShowTestStreamFrame(static_cast<int32_t>(records)), TKYGenieCamera::kEndOfStream);
    EXPECT_EQ(camera->ShowTestStreamFrame(-1), TKYGenieCamera::kEndOfStream);
    camera->CloseTestStreamForReading();
    EXPECT_EQ(camera->ShowTestStreamFrame(0), -1);

    // A file that cannot be created is reported and nothing is streamed.
    QStringList shown;
    camera->Windows.ShowMessage = [&](TMessageKind, const QString& text) { shown << text; };
    // The folder does not exist, so StartTestStream returns -1, writing stays off and one message
    // is shown.
    EXPECT_EQ(camera->StartTestStream(dir_.path() + QStringLiteral("/no/such/folder/GenieStream.BIN")), -1);
    EXPECT_FALSE(camera->TestStreamWriting());
    EXPECT_EQ(shown.size(), 1);
    // A full disk ends the stream at the first frame that does not fit.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        // /dev/full opens but fails every write with a full-disk error, so the start succeeds and
        // the stream then stops itself with no record counted.
        ASSERT_EQ(camera->StartTestStream(QStringLiteral("/dev/full")), 0);
        EXPECT_TRUE(WaitFor([&] { return !camera->TestStreamWriting(); }, 20s));
        EXPECT_EQ(camera->TestStreamRecords(), 0);
        camera->StopTestStream();
    }
    EXPECT_EQ(camera->ReturnToReady(), 0);
}

// Maps device event names to DeviceEvent values, then feeds events straight to the camera to check
// overflow counting, arm-only trigger latching and the chosen stream name.
TEST_F(GenieCamera, DeviceEventsAndTheChosenStreamName) {
    // Aravis has no GigE Vision message channel: the events are handed in as the device
    // callbacks would deliver them.
    struct Case {
        const char* name;
        TKYGenieCamera::DeviceEvent event;
    };
    for (const Case& c : {Case{"Camera Event Overflow", TKYGenieCamera::DeviceEvent::CameraEventOverflow},
                          Case{"Memory Overflow", TKYGenieCamera::DeviceEvent::MemoryOverflow},
                          Case{"Input Event 0", TKYGenieCamera::DeviceEvent::InputEvent0},
                          Case{"Input Event 1", TKYGenieCamera::DeviceEvent::Other}}) {
        // Any name not listed maps to Other, as "Input Event 1" shows.
        EXPECT_EQ(TKYGenieCamera::DeviceEventFor(QLatin1String(c.name)), c.event) << c.name;
    }

    auto camera = Open(1, true);
    ASSERT_TRUE(camera->Found());
    ASSERT_EQ(camera->SetFps(100), 0);
    // An overflow is a dropped frame, reported as camera event 8.
    const int32_t dropped = camera->DroppedFrames();
    camera->OnDeviceEvent(TKYGenieCamera::DeviceEvent::MemoryOverflow);
    EXPECT_EQ(camera->DroppedFrames(), dropped + 1);
    // The message carries 11 * 65536 + 8, that is camera id 11 and event 8, with 32 as the third
    // value where state changes post 31.
    EXPECT_TRUE(messages_.Has(1325, 11 * 65536 + 8, 32));
    // The trigger input counts only while armed.
    camera->OnDeviceEvent(TKYGenieCamera::DeviceEvent::InputEvent0);
    EXPECT_FALSE(camera->HardwareTriggerSeen());

    // A name chosen beforehand is the next direct stream recording's file.
    const QString chosen = dir_.path() + QStringLiteral("/chosen007.kyf");
    // The name is set before arming and takes effect only at the next trigger.
    camera->SetStreamRecordingName(chosen);
    ASSERT_EQ(camera->EnterArm(), 0);
    ASSERT_TRUE(WaitFor([&] { return camera->FramesReceived() >= 5; }, 20s));
    // Armed and with frames flowing, the same event is now latched.
    camera->OnDeviceEvent(TKYGenieCamera::DeviceEvent::InputEvent0);
    EXPECT_TRUE(camera->HardwareTriggerSeen());
    // The next frame fetched while armed takes the trigger.
    camera->GetFrame(0);
    EXPECT_EQ(camera->GetStatus(), csRec);
    EXPECT_FALSE(camera->HardwareTriggerSeen());
    EXPECT_EQ(camera->StreamFileName(), chosen);
    EXPECT_TRUE(camera->StreamRecordingName().isEmpty()); // used once
    ASSERT_TRUE(WaitState(*camera, csRecd, 30s));
    kestryl::kyf::KyfReader stream;
    ASSERT_TRUE(stream.open(chosen.toStdString())) << stream.error();
    EXPECT_GT(stream.info().frameCount, 0);
}

} // namespace
