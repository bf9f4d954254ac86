/*
 * Constructor and destructor are defined here because unique_ptr needs the complete scene type.
 */
#include "glview/view/detail/ox3DViewPrivate.h"

#include "glview/view/detail/ox3DViewPrivateScene.h"

namespace ox {

ox3DViewPrivate::ox3DViewPrivate() = default;
ox3DViewPrivate::~ox3DViewPrivate() = default;

} // namespace ox
