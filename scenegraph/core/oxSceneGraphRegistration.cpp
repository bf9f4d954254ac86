/*
 * Builds one table of the library's streamable classes and walks it to fill or empty the factory
 * registry of oxRttiInterface. A row pairs a class name with pointers to that class's static
 * register and unregister functions, so both walks cover the same classes. initializeOxSceneGraph
 * runs the registering walk after CreateFactoryMap, and terminateOxSceneGraph runs the other
 * before DestroyFactoryMap; without the map the registry calls add and remove nothing. Once the
 * rows are in, a stored type name can be turned into the function that creates the object.
 */
#include "scenegraph/core/oxSceneGraphRegistration.h"

#include "scenegraph/animation/oxBillBoardController.h"
#include "scenegraph/animation/oxController.h"
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/animation/oxLightKeyFrameController.h"
#include "scenegraph/animation/oxMaterialKeyFrameController.h"
#include "scenegraph/animation/oxSkinControllerBase.h"
#include "scenegraph/animation/oxTextureKeyFrameController.h"
#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/annotation/oxAnnotationView.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxCoreSettings.h"
#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/bounds/oxLegacyBoundingVolume.h"
#include "scenegraph/bounds/oxLegacyBoxBV.h"
#include "scenegraph/bounds/oxLegacySphereBV.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/metadata/oxMetadataInterface.h"
#include "scenegraph/metadata/oxCommonInterface.h"
#include "scenegraph/metadata/oxDecalMetadata.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxMultiScreenMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxBillboardNode.h"
#include "scenegraph/nodes/oxCutPlane.h"
#include "scenegraph/nodes/oxDummy.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxPhysicsSceneParameters.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/geometry/oxPoint.h"
#include "scenegraph/geometry/oxSelectionCube.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/geometry/oxTriangles.h"
#include "scenegraph/lights/oxLight.h"
#include "scenegraph/lights/oxLightNode.h"
#include "scenegraph/states/oxAlphaState.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/states/oxCullState.h"
#include "scenegraph/states/oxGlobalState.h"
#include "scenegraph/states/oxPolygonOffsetState.h"
#include "scenegraph/states/oxStencilState.h"
#include "scenegraph/states/oxWireframeState.h"
#include "scenegraph/states/oxZBufferState.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/images/oxMipMapImage.h"
#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxDynamicTexture.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

// Adding a class: include its header above and enable its row; the order of
// the rows is the order of registration and never changes. Rows still
// commented out name classes that are not built yet: this table is the one
// place that lists them, start-up code names only what exists.
#define OX_CLASS(Class)                                            \
    oxClassRegistration                                            \
    {                                                              \
#Class, &Class::RegisterFactory, &Class::UnRegisterFactory \
    }

// Hands out the single table by reference, so callers share it and nothing is copied. className
// holds the C++ name as spelled in the row, not the registry key: the row for oxIntArray gives
// "oxIntArray", while its RegisterFactory files the factory under "oxCore.oxIntArray", the name in
// its type record. Look up a factory by the type record's name, not by className.
const std::vector<oxClassRegistration>& sceneGraphClassRegistrations()
{
    // Built on the first call and kept from then on; C++ makes that construction happen once even
    // when threads race to it. Rows hold only a literal and function pointers, so building the
    // table registers nothing and reads no type record. A base class need not stand before its
    // derived classes: oxRttiInterface, the root type, comes after oxController, because a
    // registration adds one name to a map and looks at no other entry.
    static const std::vector<oxClassRegistration> table = {
        OX_CLASS(oxController),
        OX_CLASS(oxKeyframeController),
        OX_CLASS(oxBillBoardController),
        OX_CLASS(oxSkinControllerBase),
        OX_CLASS(oxLightKeyFrameController),
        OX_CLASS(oxMaterialKeyFrameController),
        OX_CLASS(oxTextureKeyFrameController),
        OX_CLASS(oxGlobalState),
        OX_CLASS(oxAlphaState),
        OX_CLASS(oxCullState),
        OX_CLASS(oxPolygonOffsetState),
        OX_CLASS(oxStencilState),
        OX_CLASS(oxWireframeState),
        OX_CLASS(oxZBufferState),
        OX_CLASS(oxLegacyBoundingVolume),
        OX_CLASS(oxLegacyBoxBV),
        OX_CLASS(oxLegacySphereBV),
        OX_CLASS(oxPhysicsSceneParameters),
        OX_CLASS(oxRttiInterface),
        OX_CLASS(oxObject),
        OX_CLASS(oxSpatial),
        OX_CLASS(oxRenderableSpatial),
        OX_CLASS(oxBaseGeometry),
        OX_CLASS(oxTriangles),
        OX_CLASS(oxTriMesh),
        OX_CLASS(oxGeometry),
        OX_CLASS(oxGenericGeometry),
        OX_CLASS(oxNode),
        OX_CLASS(oxLightNode),
        OX_CLASS(oxBillboardNode),
        OX_CLASS(oxCameraNode),
        OX_CLASS(oxDummy),
        OX_CLASS(oxCutPlane),
        OX_CLASS(oxLine),
        OX_CLASS(oxLODNode),
        OX_CLASS(oxPoint),
        OX_CLASS(oxScene),
        OX_CLASS(oxSelectionCube),
        OX_CLASS(oxXRefNode),
        OX_CLASS(oxCamera),
        OX_CLASS(oxImage),
        OX_CLASS(oxMipMapImage),
        OX_CLASS(oxIndexBuffer),
        OX_CLASS(oxVertexBuffer),
        OX_CLASS(oxLight),
        OX_CLASS(oxTexture),
        OX_CLASS(oxDynamicTexture),
        OX_CLASS(oxFalloffTexture),
        OX_CLASS(oxMixTexture),
        OX_CLASS(oxCubeTexture),
        OX_CLASS(oxMetadataInterface),
        OX_CLASS(oxSemanticMetaData),
        OX_CLASS(oxInstanceMetaData),
        OX_CLASS(oxInstanceDefId),
        OX_CLASS(oxWorldUnitsMetaData),
        OX_CLASS(oxAnnotationMetaData),
        OX_CLASS(oxAnnotationView),
        OX_CLASS(oxCommonInterface),
        OX_CLASS(oxDecalMetadata),
        OX_CLASS(oxMultiScreenMetaData),
        OX_CLASS(oxMaterialState),
        OX_CLASS(oxTextureState),

        // Shared arrays, registered under their type names.
        OX_CLASS(oxVector4fArray),
        OX_CLASS(oxVector4dArray),
        OX_CLASS(oxVector3fArray),
        OX_CLASS(oxVector3dArray),
        OX_CLASS(oxVector2fArray),
        OX_CLASS(oxVector2dArray),
        OX_CLASS(oxQuaternionfArray),
        OX_CLASS(oxQuaterniondArray),
        OX_CLASS(oxPlane3fArray),
        OX_CLASS(oxPlane3dArray),
        OX_CLASS(oxMatrix2fArray),
        OX_CLASS(oxMatrix2dArray),
        OX_CLASS(oxMatrix3fArray),
        OX_CLASS(oxMatrix3dArray),
        OX_CLASS(oxMatrix4fArray),
        OX_CLASS(oxMatrix4dArray),
        OX_CLASS(oxIntArray),
        OX_CLASS(oxFloatArray),
        OX_CLASS(oxDoubleArray),
        OX_CLASS(oxColorRGBArray),
        OX_CLASS(oxColorRGBAArray),

        OX_CLASS(oxCoreSettings),
    };
    return table;
}

#undef OX_CLASS

// Runs the register function of each row, which for oxRttiInterface and the shared arrays adds the
// type name and its Factory to the map. The map must exist first.
void registerSceneGraphFactories()
{
    // The bool results are dropped. A name that is already in the map keeps the factory it had,
    // since emplace does not overwrite, so a second walk without an unregister between them
    // replaces nothing.
    for (const oxClassRegistration& entry : sceneGraphClassRegistrations())
        entry.registerFactory();
}

// Takes the names of the rows out one at a time and leaves the map itself in place, along with
// names that were registered from outside this table.
void unregisterSceneGraphFactories()
{
    // Erasing a name that is not there only answers false, so the walk also works after a partial
    // registration.
    for (const oxClassRegistration& entry : sceneGraphClassRegistrations())
        entry.unregisterFactory();
}

} // namespace ox
