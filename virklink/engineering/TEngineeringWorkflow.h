#pragma once
// Engineering mode's controls in the main window: the "Debug" page (test bench), the
// "Debug Pixel Clock" group on the "Control" page, and the debug auto run group on the
// "Advanced" page. Until engineering mode is switched on the "Debug" and "Advanced" pages have
// no tab and the groups are hidden; once on, they stay visible whatever item is selected.
//
// Created by the program after the record workflow (which builds the "Advanced" page); owned by
// the main window.
//
// Threading: GUI thread only.

#include <QObject>

class QGroupBox;
class TDebugAutoRun;
class TTestBench;
class TVIRKMain;

class TEngineeringWorkflow : public QObject {
    Q_OBJECT
public:
    explicit TEngineeringWorkflow(TVIRKMain& main);

    TTestBench& TestBench() const { return *testBench_; }
    TDebugAutoRun& DebugAutoRun() const { return *autoRun_; }

private:
    void ShowEngineeringControls(bool visible);

    TVIRKMain& main_;
    TTestBench* testBench_ = nullptr;
    TDebugAutoRun* autoRun_ = nullptr;
};
