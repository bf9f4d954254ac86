#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QObject>
#include <QtGui/QQuaternion>
#include <QtGui/QVector3D>

namespace ox {

// An invisible node that reports its world pose as a Qt signal each time the
// scene graph recomputes its world data. It lives in two trees (the scene's,
// reference counted, and Qt's): whoever creates it keeps the owners consistent.
class OX_GLVIEW_API oxSpyNode : public QObject, public oxNode {
    Q_OBJECT
public:
    explicit oxSpyNode(QObject* parent = nullptr);
    ~oxSpyNode() override;

    void UpdateWorldData() override;

signals:
    // Emitted synchronously from within the scene graph's update.
    void transformChanged(QVector3D position, QQuaternion orientation);
};

} // namespace ox
