#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/engine/oxImageInterface.h"

class QImage;

namespace ox {

// An engine's frame as a Qt image, for views that draw it with a painter.
// The image is not owned: it must outlive its wrapper.
class OX_GLVIEW_API oxQTImage : public oxImageInterface {
public:
    explicit oxQTImage(QImage* image) : mImage(image) {}

    QImage* getImage() const { return mImage; }

private:
    QImage* mImage;
};

} // namespace ox
