/*
 * Ties a new rendering context back to its engine, and logs each draw before running the optional
 * hook.
 */
#include "scenegraph/testsupport/oxTestEngine.h"

#include "scenegraph/engine/oxGenericRenderingContext.h"

namespace ox::test {

oxTestEngine::oxTestEngine()
{
    mRenderingContext = new oxGenericRenderingContext;
    mRenderingContext->mEngine = this;
}

void oxTestEngine::privateDraw()
{
    ++mDraws;
    mCalls.push_back("draw");
    if (mOnDraw)
        mOnDraw();
}

} // namespace ox::test
