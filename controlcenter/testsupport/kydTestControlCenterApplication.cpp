/*
 * Builds a main window with host, graphics view and panel side by side, and the application that
 * owns it. The window's own recording engine is handed to the fake view, so tests can read back
 * what pages sent it.
 */
#include "controlcenter/testsupport/kydTestControlCenterApplication.h"

#include "glview/testsupport/oxTestGlViewEngine.h"

#include <QtWidgets/QHBoxLayout>

namespace kyd::test {

ControlCenterGUI::ControlCenterGUI()
{
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mHost = new QWidget(central);
    new QHBoxLayout(mHost);
    mHost->layout()->setContentsMargins(0, 0, 0, 0);
    mGraphicsView = new QGraphicsView(central);
    mGraphicsView->setFixedSize(200, 200);
    mView = new FakeViewWidget(mGraphicsView);
    mView->setEngine(&mEngine);
    mPanel = new QWidget(central);
    mPanel->setFixedSize(200, 200);
    layout->addWidget(mHost);
    layout->addWidget(mGraphicsView);
    layout->addWidget(mPanel);
    setCentralWidget(central);
}

WidgetApplicationFirst::WidgetApplicationFirst()
{
    // Base classes are constructed in declaration order, so this call precedes TestApplication's
    // constructor.
    ox::test::oxTestApplication();
}

ControlCenterApplication::ControlCenterApplication(bool withWindow)
{
    // Without the window, getGUI() and window() return null.
    if (withWindow)
        mWindow = std::make_unique<ControlCenterGUI>();
}

ControlCenterApplication::~ControlCenterApplication() = default;

} // namespace kyd::test
