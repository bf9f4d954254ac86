#pragma once

// The application the settings pages and hosts are tested with: the
// kernel's test application with a main window whose 3D view hosts a
// recording engine, a side panel, and a record of the engine-update
// switches. The renderer keeps what it was told.

#include "kernel/tests/application/kydTestApplication.h"

#include "glview/view/ox3DViewInterface.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtWidgets/QGraphicsView>

#include <memory>
#include <vector>

namespace kyd::test {

// Records the core numbers the pages hand to the running engine.
class RecordingEngine : public ox::test::oxTestEngine {
public:
    void setCoreNumber(uint32_t cores) override { mCoreNumbers.push_back(cores); }
    std::vector<uint32_t> mCoreNumbers;
};

// The 3D view: a plain widget that hosts the engine.
class FakeViewWidget : public QWidget, public ox::ox3DViewInterface {
public:
    explicit FakeViewWidget(QWidget* parent) : QWidget(parent) {}
    void setEngine(ox::oxEngineInterface* engine) override { mEngine = engine; }
    ox::oxEngineInterface* getEngine() override { return mEngine; }
    const ox::oxEngineInterface* getEngine() const override { return mEngine; }
    bool isVisible() const override { return QWidget::isVisible(); }
    void redraw() override {}
    void makeCurrent() override {}
    void drawImage(ox::oxImageInterface*) override {}
    void drawBuffer(const unsigned char*, unsigned int, unsigned int) override {}
    void drawText(int, int, const std::list<std::string>&) override {}
    bool screenShot(ox::oxImage*&) override { return false; }
    bool screenShot(const std::string&) override { return false; }
    void setOpenGLSupport(bool, const QGLFormat&) override {}
    bool getOpenGLFormat(QGLFormat&) override { return false; }
    bool isOpenGLSupport() const override { return false; }
    void* getBackgroundEventHandler() override { return nullptr; }

private:
    ox::oxEngineInterface* mEngine = nullptr;
};

// A main window with the 3D graphics view on the left and the side panel
// on the right, each 200 x 200 pixels.
class ControlCenterGUI : public TestGUI {
public:
    ControlCenterGUI();
    QWidget* get3DView() override { return mView; }
    QGraphicsView* get3DGraphicsView() override { return mGraphicsView; }
    QWidget* getPanel() override { return mPanel; }

    RecordingEngine mEngine;
    FakeViewWidget* mView;
    QGraphicsView* mGraphicsView;
    QWidget* mPanel;
    // Where the control centre goes.
    QWidget* mHost;
};

// Starts the view tests' widget application (on the X server of the test)
// before the kernel's test application would start an off-screen one.
struct WidgetApplicationFirst {
    WidgetApplicationFirst();
};

class ControlCenterApplication : private WidgetApplicationFirst, public TestApplication {
public:
    // Without a main window the hosts ask nothing.
    explicit ControlCenterApplication(bool withWindow = true);
    ~ControlCenterApplication() override;

    kydGUIInterface* getGUI() const override { return mWindow.get(); }
    ControlCenterGUI* window() const { return mWindow.get(); }
    void setUpdateEngineEnabled(bool enabled) override { mEngineUpdates.push_back(enabled); }

    std::vector<bool> mEngineUpdates;

private:
    std::unique_ptr<ControlCenterGUI> mWindow;
};

} // namespace kyd::test
