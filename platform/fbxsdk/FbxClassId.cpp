/*
 * Gives the classes of the FBX object model their identities and answers whether one derives from
 * another. Each class has one constant record that points to its parent's record, and the ClassId
 * members wrap pointers to these records. Identity is the record's address; names play no part in
 * it.
 */
#include "platform/fbxsdk/FbxClassId.h"

#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxNode.h"
#include "platform/fbxsdk/FbxObject.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"

namespace ox::fbx {

namespace {

// Constant-initialised, so every class id is valid before any constructor runs.
constexpr FbxClassInfo kObject{"FbxObject", nullptr};
// A parent has to stand above its children, since they take its address. The links make the path
// that Is climbs: FbxMesh leads to FbxGeometryBase, FbxNodeAttribute and FbxObject.
constexpr FbxClassInfo kNodeAttribute{"FbxNodeAttribute", &kObject};
constexpr FbxClassInfo kGeometryBase{"FbxGeometryBase", &kNodeAttribute};
constexpr FbxClassInfo kMesh{"FbxMesh", &kGeometryBase};
constexpr FbxClassInfo kNurbsCurve{"FbxNurbsCurve", &kGeometryBase};
constexpr FbxClassInfo kNode{"FbxNode", &kObject};
constexpr FbxClassInfo kSurfaceMaterial{"FbxSurfaceMaterial", &kObject};
constexpr FbxClassInfo kSurfaceLambert{"FbxSurfaceLambert", &kSurfaceMaterial};
constexpr FbxClassInfo kSurfacePhong{"FbxSurfacePhong", &kSurfaceLambert};
constexpr FbxClassInfo kTexture{"FbxTexture", &kObject};
constexpr FbxClassInfo kFileTexture{"FbxFileTexture", &kTexture};
constexpr FbxClassInfo kObjectMetaData{"FbxObjectMetaData", &kObject};
constexpr FbxClassInfo kDocument{"FbxDocument", &kObject};
constexpr FbxClassInfo kScene{"FbxScene", &kDocument};

} // namespace

bool FbxClassId::Is(const FbxClassId& base) const
{
    // Starts at the class itself, so a class counts as its own base. FbxSurfacePhong asked about
    // FbxSurfaceMaterial matches at the third record, after FbxSurfaceLambert. An id without a
    // record answers false, even against another such id.
    for (const FbxClassInfo* info = mInfo; info; info = info->parent)
        if (info == base.mInfo)
            return true;
    return false;
}

// A class added to the model needs a record above and a definition here.
const FbxClassId FbxObject::ClassId{&kObject};
const FbxClassId FbxNodeAttribute::ClassId{&kNodeAttribute};
const FbxClassId FbxGeometryBase::ClassId{&kGeometryBase};
const FbxClassId FbxMesh::ClassId{&kMesh};
const FbxClassId FbxNurbsCurve::ClassId{&kNurbsCurve};
const FbxClassId FbxNode::ClassId{&kNode};
const FbxClassId FbxSurfaceMaterial::ClassId{&kSurfaceMaterial};
const FbxClassId FbxSurfaceLambert::ClassId{&kSurfaceLambert};
const FbxClassId FbxSurfacePhong::ClassId{&kSurfacePhong};
const FbxClassId FbxTexture::ClassId{&kTexture};
const FbxClassId FbxFileTexture::ClassId{&kFileTexture};
const FbxClassId FbxObjectMetaData::ClassId{&kObjectMetaData};
const FbxClassId FbxDocument::ClassId{&kDocument};
const FbxClassId FbxScene::ClassId{&kScene};

} // namespace ox::fbx
