// Streams the fake camera straight into a KYF file until it is killed: the Genie direct stream
// as a process of its own, for the test that SIGKILLs the writer mid-recording. Arguments: the
// folder for the stream file. Prints "ready", "file <path>" once recording, then "flushed <n>"
// each time more frames have reached the disk.
#include "tests/virklink_camera_genie/GenieTestSupport.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    GenieSettings settings = kestryl::test::TestGenieSettings(QString::fromLocal8Bit(argv[1]), 1, true);
    settings.E64XRT = 600; // long enough never to end by itself
    TKYGenieCamera camera(settings, CameraSettings{}, nullptr);
    if (!camera.Found()) {
        std::printf("error %s\n", camera.NotFoundReason().toLocal8Bit().constData());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (camera.SetFps(100) != 0 || camera.EnterArm() != 0 || camera.SoftwareTrigger() != 0) {
        std::printf("error arm\n");
        return 1;
    }
    std::printf("file %s\n", camera.StreamFileName().toLocal8Bit().constData());
    std::fflush(stdout);
    int64_t reported = 0;
    for (;;) {
        kestryl::test::WaitFor([&] { return camera.FlushedFrames() != reported; }, std::chrono::seconds(30));
        reported = camera.FlushedFrames();
        std::printf("flushed %lld\n", static_cast<long long>(reported));
        std::fflush(stdout);
    }
}
