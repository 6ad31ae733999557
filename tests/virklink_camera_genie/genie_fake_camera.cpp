// Aravis's own fake GigE Vision camera (ArvGvFakeCamera) as a process of its own, on the interface
// or address given as first argument (default 127.0.0.1): the Genie tests and the benchmark start
// it, talk to it over the real GVCP/GVSP protocol and stop or kill it by process id. It prints
// "ready" once the camera answers discovery; SIGTERM and SIGINT end it cleanly.
#include <arv.h>
#include <glib-unix.h>

#include <cstdio>

namespace {

gboolean Quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    const char* where = argc > 1 ? argv[1] : "127.0.0.1";
    const char* serial = argc > 2 ? argv[2] : "GV01";
    ArvGvFakeCamera* camera = arv_gv_fake_camera_new(where, serial);
    if (camera == nullptr || !arv_gv_fake_camera_is_running(camera)) {
        std::fprintf(stderr, "cannot start the fake camera on %s\n", where);
        if (camera != nullptr)
            g_object_unref(camera);
        return 1;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, Quit, loop);
    g_unix_signal_add(SIGINT, Quit, loop);
    std::printf("ready\n");
    std::fflush(stdout);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(camera);
    return 0;
}
