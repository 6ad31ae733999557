/*
 * Places the engineering controls in the main window. The test bench page gets its own tab, the
 * bench's pixel clock group goes onto the Control page, and the auto run group goes onto the
 * Advanced page, or onto the bench page when no Advanced page is found. The pages and groups are
 * first shown or hidden to match the current engineering mode, then shown when the mode switches
 * on; nothing here hides them again. A selection change passes the bench's FPS debug flag to the
 * newly selected item.
 */
#include "virklink/engineering/TEngineeringWorkflow.h"

#include "virklink/camera/TBaseCamera.h"
#include "virklink/engineering/TDebugAutoRun.h"
#include "virklink/engineering/TTestBench.h"
#include "virklink/mainwindow/TVIRKMain.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLayout>
#include <QTabWidget>

namespace {

const char* const kAdvancedPageName = "AdvancedPage";
const char* const kDebugPageTitle = "Debug";

void SetPageVisible(QTabWidget* pages, QWidget* page, bool visible) {
    // indexOf gives -1 for a widget that is not a tab, and such a widget is left alone.
    const int index = pages->indexOf(page);
    if (index >= 0)
        pages->setTabVisible(index, visible);
}

// Appends `widget` to the end of `page`'s layout (before a closing stretch when it has one).
void AppendToPage(QWidget* page, QWidget* widget) {
    auto* box = qobject_cast<QBoxLayout*>(page->layout());
    // Without a box layout the widget is only reparented, not placed in any layout.
    if (box == nullptr) {
        widget->setParent(page);
        return;
    }
    const int last = box->count() - 1;
    // Inserting before a trailing spacer keeps the stretch last, so the group sits under the
    // existing controls rather than at the page's bottom edge.
    if (last >= 0 && box->itemAt(last)->spacerItem() != nullptr)
        box->insertWidget(last, widget);
    else
        box->addWidget(widget);
}

} // namespace

TEngineeringWorkflow::TEngineeringWorkflow(TVIRKMain& main) : QObject(&main), main_(main) {
    QTabWidget* pages = main_.PageControl();
    testBench_ = new TTestBench(main_, pages);
    pages->addTab(testBench_->Page(), QString::fromLatin1(kDebugPageTitle));
    if (QWidget* control = main_.ControlPage())
        AppendToPage(control, testBench_->PixelClockGroup());

    // Found by object name among the page control's children.
    QWidget* advanced = pages->findChild<QWidget*>(QLatin1String(kAdvancedPageName));
    autoRun_ = new TDebugAutoRun(main_, advanced != nullptr ? advanced : testBench_->Page());
    AppendToPage(advanced != nullptr ? advanced : testBench_->Page(), autoRun_->Group());

    ShowEngineeringControls(main_.EngineeringMode());
    connect(&main_, &TVIRKMain::EngineeringModeSwitchedOn, this, [this] { ShowEngineeringControls(true); });
    connect(&main_, &TVIRKMain::CurrentItemChanged, this,
            [this](TBaseCamera* item) { testBench_->ApplyFpsDebug(item); });
}

void TEngineeringWorkflow::ShowEngineeringControls(bool visible) {
    QTabWidget* pages = main_.PageControl();
    SetPageVisible(pages, testBench_->Page(), visible);
    if (QWidget* advanced = pages->findChild<QWidget*>(QLatin1String(kAdvancedPageName)))
        SetPageVisible(pages, advanced, visible);
    testBench_->PixelClockGroup()->setVisible(visible);
    autoRun_->Group()->setVisible(visible);
}
