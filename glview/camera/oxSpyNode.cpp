/*
 * Turns every world update of the node into one Qt signal carrying its pose.
 */
#include "glview/camera/oxSpyNode.h"

#include "platform/wm4/Wm4Quaternion.h"

namespace ox {

oxSpyNode::oxSpyNode(QObject* parent) : QObject(parent)
{
    setCullingMode(CULLING_HIDDEN);
}

oxSpyNode::~oxSpyNode() = default;

void oxSpyNode::UpdateWorldData()
{
    // Comes first, because it refreshes the world transform that is read below.
    oxNode::UpdateWorldData();
    const oxGenericTransformation<float>& world = getWorldTransform();
    const Wm4::Vector3<float>& position = world.GetTranslate();
    const Wm4::Quaternion<float> rotation(world.GetRotate());
    // QQuaternion takes the scalar part first.
    emit transformChanged(QVector3D(position[0], position[1], position[2]),
                          QQuaternion(rotation.W(), rotation.X(), rotation.Y(), rotation.Z()));
}

} // namespace ox
