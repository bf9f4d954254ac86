#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/engine/oxGenericMetaPass.h"

#include <string>

namespace ox {

class oxOpenGLPassRenderingContext;

// Base of the OpenGL passes that draw a sub-pipeline. It is not an
// oxOpenGLPass; it shares that class's context handling and error report.
class OX_RENDERING_API oxOpenGLMetaPass : public oxGenericMetaPass {
public:
    explicit oxOpenGLMetaPass(const std::string& name);
    ~oxOpenGLMetaPass() override;

    void setCurrentContext(oxGenericRenderingContext* context) override;
    void begin(bool nested) override;
    // Never finishes: the sub-pipeline's own passes do when they are timed.
    void end(bool nested, bool finish, bool checkErrors) override;

protected:
    oxOpenGLPassRenderingContext* mCurrentContext = nullptr;
    int mLastGLError = 0;
};

} // namespace ox
