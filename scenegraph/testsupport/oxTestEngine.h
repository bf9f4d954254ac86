#pragma once

#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/engine/oxGenericRenderingContext.h"
#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <functional>
#include <list>
#include <string>
#include <vector>

namespace ox::test {

// An engine that draws nothing and counts what the base asks of it.
class oxTestEngine : public oxEngineInterface {
public:
    oxTestEngine();

    bool needOpenGL() const override { return mNeedOpenGL; }
    bool isReady() const override { return mReady; }
    bool loadCoreSettings(const std::string&) override { return true; }
    void initializeEngine() override {}
    void privateRestorePreviousFrame() override { ++mRestores; }

    using oxEngineInterface::addRenderingMode;
    using oxEngineInterface::clearRenderingMode;

    bool mReady = true;
    bool mNeedOpenGL = false;
    bool mPreDrawResult = true;
    int mDraws = 0;
    int mRestores = 0;
    // Calls in order: "store", "preDraw", "draw", "post", "restore"; "idle"
    // for releaseIdleResources, "idle+scene" when it may also give back what
    // the frames keep.
    std::vector<std::string> mCalls;
    std::function<void()> mOnDraw;

protected:
    void storeGLAttribs() override { mCalls.push_back("store"); }
    void restoreGLAttribs() override { mCalls.push_back("restore"); }
    bool preDraw() override
    {
        mCalls.push_back("preDraw");
        return mPreDrawResult;
    }
    void privateDraw() override;
    void postDraw() override { mCalls.push_back("post"); }
    void releaseIdleResources() override { mCalls.push_back(takeSceneResourcesRelease() ? "idle+scene" : "idle"); }
};

// A controller that logs its calls into a shared journal.
class oxTestController : public oxGenericControllerInterface {
public:
    explicit oxTestController(std::string name, std::vector<std::string>* journal = nullptr, int priority = 0)
        : mName(std::move(name)), mJournal(journal)
    {
        setPriority(priority);
    }
    void updateController(oxGenericRenderingContext*) override { note("update"); }
    void beforeDraw(oxGenericRenderingContext*) override { note("beforeDraw"); }
    void clearController() override { note("clear"); }
    void newPipeline() override { note("newPipeline"); }
    void setStatsText(const std::string& text) { mStats = text; }

    std::string mName;

private:
    void note(const std::string& what)
    {
        if (mJournal)
            mJournal->push_back(mName + ":" + what);
    }
    std::vector<std::string>* mJournal;
};

// A view that counts redraw requests and keeps the last text it drew.
class oxTestView : public ox3DViewCoreInterface {
public:
    void setEngine(oxEngineInterface* engine) override { mEngine = engine; }
    oxEngineInterface* getEngine() override { return mEngine; }
    const oxEngineInterface* getEngine() const override { return mEngine; }
    bool isVisible() const override { return mVisible; }
    void redraw() override
    {
        ++mRedraws;
        mAreas.push_back(oxGenericRenderingContext::Area());
    }
    // Recorded as the area asked; a whole redraw as an empty one.
    void redrawArea(int x, int y, int width, int height) override
    {
        ++mRedraws;
        mAreas.push_back({x, y, width, height});
    }
    void makeCurrent() override { ++mMakeCurrent; }
    void drawImage(oxImageInterface*) override {}
    void drawBuffer(const unsigned char*, unsigned int, unsigned int) override {}
    void drawText(int x, int y, const std::list<std::string>& lines) override
    {
        mTextX = x;
        mTextY = y;
        mText = lines;
    }
    bool screenShot(oxImage*& image) override { return screenShotInternal(image); }
    bool screenShot(const std::string& fileName) override { return screenShotInternal(fileName); }
    // The protected helper, for tests.
    bool saveScreenShot(const std::string& fileName) { return screenShotInternal(fileName); }

    oxEngineInterface* mEngine = nullptr;
    bool mVisible = true;
    int mRedraws = 0;
    std::vector<oxGenericRenderingContext::Area> mAreas;
    int mMakeCurrent = 0;
    int mTextX = 0;
    int mTextY = 0;
    std::list<std::string> mText;
};

} // namespace ox::test
