#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"

class QGLFormat;

namespace ox {

// What engines and the statistics collector reach of a Qt view: the core view
// operations plus the choice of an OpenGL viewport and the object on which
// input that no graphics item took is re-sent.
class OX_GLVIEW_API ox3DViewInterface : public ox3DViewCoreInterface {
public:
    // With enable, the viewport becomes an OpenGL widget of that format;
    // without, a plain widget.
    virtual void setOpenGLSupport(bool enable, const QGLFormat& format) = 0;
    // False, and format untouched, while OpenGL support is off.
    [[nodiscard]] virtual bool getOpenGLFormat(QGLFormat& format) = 0;
    virtual bool isOpenGLSupport() const = 0;
    // A QObject on which input filters are installed.
    virtual void* getBackgroundEventHandler() = 0;

protected:
    ox3DViewInterface() = default;
    ox3DViewInterface(const ox3DViewInterface&) = default;
    ox3DViewInterface& operator=(const ox3DViewInterface&) = default;
};

} // namespace ox
