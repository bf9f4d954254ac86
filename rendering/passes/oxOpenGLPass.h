#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/engine/oxGenericPass.h"

#include <string>

namespace ox {

class oxOpenGLPassRenderingContext;

// Base of every OpenGL pass: keeps the context the pipeline hands over and
// reports the GL errors the pass leaves behind.
class OX_RENDERING_API oxOpenGLPass : public oxGenericPass {
public:
    explicit oxOpenGLPass(const std::string& name);
    ~oxOpenGLPass() override;

    // A context of another engine is stored as null.
    void setCurrentContext(oxGenericRenderingContext* context) override;
    void begin(bool nested) override;
    void end(bool nested, bool finish, bool checkErrors) override;
    virtual oxOpenGLPassRenderingContext* getCurrentContext() const { return mCurrentContext; }

protected:
    oxOpenGLPassRenderingContext* mCurrentContext = nullptr;
    int mLastGLError = 0;
};

} // namespace ox
