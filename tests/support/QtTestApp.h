#pragma once
// One QApplication for the whole test program, on the offscreen platform.

#include <QApplication>

#include <cstdlib>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "virklink_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}
