#pragma once
// A window that shows the main log's lines as they are written (the debug window). The logs
// know it only through this interface, so they need no widget library.
//
// Threading: AddLine and ShowNumber are called on the thread of LogReceiver() (the GUI
// thread); the logs queue calls from other threads to it.

class QObject;
class QString;

class TLogWindow {
public:
    virtual ~TLogWindow() = default;

    virtual void AddLine(const QString& line) = 0;
    // Toggles the status lamp and shows n.
    virtual void ShowNumber(int n) = 0;
    // The object whose thread receives the calls; its destruction ends the delivery.
    virtual QObject* LogReceiver() = 0;
};
