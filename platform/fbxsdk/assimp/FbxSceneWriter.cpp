/*
 * Turns an FbxScene into an assimp scene for export, then amends the records of the exported FBX
 * file with settings, names, metadata and curve entries. build walks the node tree and, through
 * meshIndex and materialIndex, fills the lists that end up in the aiScene. For FBX, node and
 * material names carry a list index, and complete reads those indices back to match each record
 * with the node or material it came from. build therefore has to run before complete on the same
 * writer: mNodes, mMaterialSources and mTextureIndex link the two steps.
 */
#include "platform/fbxsdk/assimp/FbxSceneWriter.h"

#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxNode.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "platform/fbxsdk/FbxRecordIndex.h"
#include "platform/fbxsdk/FbxRecords.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace ox::fbx::detail {

namespace {

// Transposes while copying: FbxAMatrix keeps the translation in its last row, assimp in its last
// column, so m.Get(3, 0) lands in a4. The loop writes through a pointer to a1 and relies on the
// sixteen floats lying row after row behind it.
aiMatrix4x4 toAssimp(const FbxAMatrix& m)
{
    aiMatrix4x4 out;
    float* v = &out.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            v[r * 4 + c] = float(m.Get(c, r));
    return out;
}

// "out/car.fbx" gives "out"; a path without a slash gives ".", the current folder. Only forward
// slashes count as separators.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Index of the value of a layer element for one corner.
int elementIndex(const FbxLayerElement& element, int polygon, int corner, int point)
{
    // The result is not checked against the element's array here; the vec lambda in meshIndex does
    // that before reading.
    return int(element.GetValueIndex(polygon, corner, point));
}

FbxRecordValue text(const std::string& value)
{
    return FbxRecordValue::String(value);
}

FbxRecord makeRecord(const std::string& name, std::vector<FbxRecordValue> values)
{
    FbxRecord record;
    record.name = name;
    record.values = std::move(values);
    return record;
}

// Sets one "P" entry of a Properties70 record, laid out as name, type, two further strings, then
// the value. An entry that already exists keeps its own type, so the type argument matters for new
// entries only.
void setP(FbxRecord& properties70, const std::string& name, const std::string& type, FbxRecordValue value)
{
    for (FbxRecord& p : properties70.children)
        if (p.name == "P" && !p.values.empty() && p.values[0].bytes == name) {
            // Cutting back to the four leading strings drops every old value, so an entry that
            // held three numbers holds just the new one afterwards. Callers with more components
            // have to append the rest themselves.
            p.values.resize(4);
            p.values.push_back(std::move(value));
            return;
        }
    properties70.children.push_back(
        makeRecord("P", {text(name), text(type), text(""), text(""), std::move(value)}));
}

// assimp's FBX exporter names each model after its node, and two nodes may
// share a name: each node's model is told by its place in the writer's list,
// carried in the name between two unit separators and taken out again
// before the file is written.
constexpr char kMark = '\x1f';

// "Door" at index 12 becomes "Door", a separator, "#12" and a closing separator. Two nodes both
// called "Door" thus stay distinguishable through the export.
std::string markedName(const std::string& name, size_t index)
{
    return name + kMark + '#' + std::to_string(index) + kMark;
}

// The node index a marked name carries, or npos; the name loses its marks.
size_t takeMarks(std::string& text)
{
    // With several marks in one string, the last one decides the index. Text after a mark, such as
    // a class suffix, is kept.
    size_t index = std::string::npos;
    for (size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at)) {
        const size_t end = text.find(kMark, at + 1);
        if (end == std::string::npos || end < at + 3 || text[at + 1] != '#' ||
            !std::all_of(text.begin() + long(at) + 2, text.begin() + long(end),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            // Not a complete mark, so only this one separator is stepped over. The next one may
            // still open a real mark, which skipping the whole stretch would miss.
            ++at;
            continue;
        }
        index = size_t(std::stoull(text.substr(at + 2, end - at - 2)));
        // The position stays where it is, because the erase moves the following text to it.
        text.erase(at, end + 1 - at);
    }
    return index;
}

// Goes through the whole subtree, since a marked name can turn up in string values other than the
// object's own name. The indices are discarded, so whoever needs them must have read them before.
void takeAllMarks(FbxRecord& record)
{
    for (FbxRecordValue& value : record.values)
        if (value.isString())
            (void)takeMarks(value.bytes);
    for (FbxRecord& child : record.children)
        takeAllMarks(child);
}

// Creates the record when the object has none. The reference points into object.children, so
// adding another child to the same object can invalidate it.
FbxRecord& properties70Of(FbxRecord& object)
{
    if (FbxRecord* existing = object.child("Properties70"))
        return *existing;
    object.children.push_back(makeRecord("Properties70", {}));
    return object.children.back();
}

} // namespace

// The folder is computed from the member, as the parameter has been moved from by then. Members
// are initialised in the order they are declared, so mFileName must be declared before mFolder.
FbxSceneWriter::FbxSceneWriter(FbxScene& scene, bool collada, std::string fileName)
    : mScene(scene), mCollada(collada), mFileName(std::move(fileName)), mFolder(folderOf(mFileName))
{}

// Defined here, where aiScene is a complete type, because destroying mOut deletes one.
FbxSceneWriter::~FbxSceneWriter() = default;

// Returns a scene that the writer still owns: it lives as long as mOut does, and the caller must
// not delete it. Returns null when the content of a mesh could not be loaded.
aiScene* FbxSceneWriter::build()
{
    mOut = std::make_unique<aiScene>();
    aiNode* root = new aiNode(mScene.GetRootNode()->GetName());
    mOut->mRootNode = root;
    if (mCollada) {
        // assimp writes the unit and the up axis of Collada from the root's
        // scale and rotation: Z up is its own X turn of -90 degrees.
        const FbxSystemUnit& unit = mScene.GetGlobalSettings().GetSystemUnit();
        // The unit is held in centimetres and Collada wants metres: an inch, 2.54 with a
        // multiplier of 1, gives 0.0254.
        const float metres = float(unit.GetScaleFactor() * unit.GetMultiplier() / 100.0);
        int sign = 1;
        const auto up = mScene.GetGlobalSettings().GetAxisSystem().GetUpVector(sign);
        // Stays the identity for Y up. With Z up and sign 1, the matrix takes (0, 0, 1) to (0, 1,
        // 0); with X up it takes (1, 0, 0) there.
        aiMatrix4x4 turn;
        if (up == FbxAxisSystem::eZAxis)
            turn = aiMatrix4x4(1, 0, 0, 0, 0, 0, float(sign), 0, 0, -float(sign), 0, 0, 0, 0, 0, 1);
        else if (up == FbxAxisSystem::eXAxis)
            turn = aiMatrix4x4(0, -float(sign), 0, 0, float(sign), 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        aiMatrix4x4 scale;
        aiMatrix4x4::Scaling(aiVector3D(metres, metres, metres), scale);
        root->mTransformation = scale * turn;
    }
    // A failing mesh does not stop the walk; it sets mFailed, which is looked at once the whole
    // tree is done.
    buildNode(*mScene.GetRootNode(), *root);
    if (mFailed)
        return nullptr;
    // Keeps the scene from having no material at all. This one has no entry in mMaterialSources
    // and no mark in its name, so complete passes over it.
    if (mMaterials.empty())
        mMaterials.push_back(new aiMaterial);
    // Moves a list of pointers into one of assimp's counted arrays, leaving the array null when
    // the list is empty. From then on the aiScene owns the objects, and clearing the list only
    // forgets the pointers.
    auto fill = [](auto& list, auto*& array, unsigned& count) {
        count = unsigned(list.size());
        array = count ? new std::remove_reference_t<decltype(*array)>[count] : nullptr;
        std::copy(list.begin(), list.end(), array);
        list.clear();
    };
    fill(mMeshes, mOut->mMeshes, mOut->mNumMeshes);
    fill(mMaterials, mOut->mMaterials, mOut->mNumMaterials);
    fill(mTextures, mOut->mTextures, mOut->mNumTextures);
    return mOut.get();
}

// Adds the children of node below target, depth first. The scene's root is the starting point and
// never enters mNodes, so complete has to treat it separately.
void FbxSceneWriter::buildNode(FbxNode& node, aiNode& target)
{
    for (int i = 0; i < node.GetChildCount(); ++i) {
        FbxNode& child = *node.GetChild(i);
        // The push comes before the name is made, so size() - 1 is this child's own place.
        // complete depends on that place, so mNodes must not be reordered or shortened between the
        // two steps.
        mNodes.push_back(&child);
        auto* out =
            new aiNode(mCollada ? std::string(child.GetName()) : markedName(child.GetName(), mNodes.size() - 1));
        out->mParent = &target;
        out->mTransformation = toAssimp(child.EvaluateLocalTransform());
        FbxNodeAttribute* attribute = child.GetNodeAttribute();
        if (attribute && attribute->GetClassId().Is(FbxMesh::ClassId)) {
            // Only the node's first material reaches the mesh. A negative index means the load
            // failed, and the node then stays without a mesh.
            const int index = meshIndex(*static_cast<FbxMesh*>(attribute), child.GetMaterial(0));
            if (index >= 0) {
                out->mNumMeshes = 1;
                out->mMeshes = new unsigned[1]{unsigned(index)};
            }
        }
        // assimp's child list is a plain array with a count, so it is replaced by one that is
        // longer by one for each child. For the first child the old array is null, and both the
        // copy and the delete do nothing.
        aiNode** children = new aiNode*[target.mNumChildren + 1];
        std::copy(target.mChildren, target.mChildren + target.mNumChildren, children);
        children[target.mNumChildren] = out;
        delete[] target.mChildren;
        target.mChildren = children;
        ++target.mNumChildren;
        buildNode(child, *out);
    }
}

// Gives the place of a material in mMaterials, creating it on first use. Null is a valid key too:
// all meshes without a material share one aiMaterial with no properties set here.
unsigned FbxSceneWriter::materialIndex(FbxSurfaceMaterial* material)
{
    const auto known = mMaterialIndex.find(material);
    if (known != mMaterialIndex.end())
        return known->second;
    auto* out = new aiMaterial;
    const unsigned index = unsigned(mMaterials.size());
    mMaterials.push_back(out);
    // Grows in step with mMaterials, null entries included, so that the index in a marked name
    // finds the same material in both lists.
    mMaterialSources.push_back(material);
    mMaterialIndex[material] = index;
    if (!material)
        return index;
    aiString name(mCollada ? std::string(material->GetName()) : markedName(material->GetName(), index));
    out->AddProperty(&name, AI_MATKEY_NAME);
    const bool phong = material->GetClassId().Is(FbxSurfacePhong::ClassId);
    int shading = phong ? aiShadingMode_Phong : aiShadingMode_Gouraud;
    out->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    // Any other kind of material ends here with just a name and a shading model. Phong goes on,
    // since FbxSurfacePhong derives from FbxSurfaceLambert.
    if (!material->GetClassId().Is(FbxSurfaceLambert::ClassId))
        return index;
    auto* lambert = static_cast<FbxSurfaceLambert*>(material);
    const FbxDouble3 diffuse = lambert->Diffuse.Get<FbxDouble3>();
    const FbxDouble3 emissive = lambert->Emissive.Get<FbxDouble3>();
    aiColor3D colour{float(diffuse[0]), float(diffuse[1]), float(diffuse[2])};
    out->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
    colour = aiColor3D(float(emissive[0]), float(emissive[1]), float(emissive[2]));
    out->AddProperty(&colour, 1, AI_MATKEY_COLOR_EMISSIVE);
    float transparency = float(lambert->TransparencyFactor.Get<double>());
    out->AddProperty(&transparency, 1, AI_MATKEY_TRANSPARENCYFACTOR);
    // assimp keeps both views of the same value: a transparency of 0.25 is written along with an
    // opacity of 0.75.
    float opacity = 1.0f - transparency;
    out->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    if (phong) {
        float shininess = float(static_cast<FbxSurfacePhong*>(material)->Shininess.Get<double>());
        out->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    }
    const int textures = lambert->Diffuse.GetSrcObjectCount(FbxFileTexture::ClassId);
    for (int t = 0; t < textures; ++t) {
        auto* texture = static_cast<FbxFileTexture*>(lambert->Diffuse.GetSrcObject(FbxFileTexture::ClassId, t));
        std::string path = texture->GetFileName();
        if (mCollada) {
            // Collada names its images; they stay beside the file.
            if (folderOf(path) == mFolder)
                path = path.substr(mFolder.size() + 1);
        } else if (!mTextureIndex.count(path)) {
            // Each image is embedded once, however many textures use it. A file that is empty or
            // can't be opened yields no bytes and is not embedded; the texture then refers to it
            // by its path.
            std::ifstream file(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!bytes.empty()) {
                auto* embedded = new aiTexture;
                // A height of 0 tells assimp that pcData holds a compressed image file, with the
                // width as its size in bytes instead of pixels.
                embedded->mWidth = unsigned(bytes.size());
                embedded->mHeight = 0;
                // Rounds up to whole texels of four bytes: a file of 10 bytes gets 3 texels, room
                // for 12.
                embedded->pcData = new aiTexel[(bytes.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
                std::memcpy(embedded->pcData, bytes.data(), bytes.size());
                std::strncpy(embedded->achFormatHint, "png", HINTMAXTEXTURELEN - 1);
                embedded->mFilename = aiString(path);
                mTextureIndex[path] = int(mTextures.size());
                mTextures.push_back(embedded);
            }
        }
        // assimp's FBX exporter embeds the images referenced as "*index".
        const auto embedded = mTextureIndex.find(path);
        // The first embedded image is referenced as "*0". For Collada mTextureIndex stays empty,
        // so the path itself is used.
        aiString file(embedded == mTextureIndex.end() ? path : "*" + std::to_string(embedded->second));
        out->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(unsigned(t)));
        int wrap = texture->GetWrapModeU() == FbxTexture::eClamp ? aiTextureMapMode_Clamp : aiTextureMapMode_Wrap;
        out->AddProperty(&wrap, 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(unsigned(t)));
        wrap = texture->GetWrapModeV() == FbxTexture::eClamp ? aiTextureMapMode_Clamp : aiTextureMapMode_Wrap;
        out->AddProperty(&wrap, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(unsigned(t)));
        // Only the translation is carried over; scaling and rotation keep the neutral values that
        // aiUVTransform starts with.
        aiUVTransform transform;
        transform.mTranslation = aiVector2D(float(texture->GetTranslationU()), float(texture->GetTranslationV()));
        out->AddProperty(&transform, 1, AI_MATKEY_UVTRANSFORM_DIFFUSE(unsigned(t)));
        // "texture_k" names the k-th UV set of the meshes the export makes.
        const std::string uvSet = texture->UVSet.Get<std::string>();
        // "texture_2" selects channel 2, the 8 being the length of the prefix. Any other UV set
        // name selects channel 0.
        int channel = 0;
        if (uvSet.rfind("texture_", 0) == 0)
            channel = std::atoi(uvSet.c_str() + 8);
        out->AddProperty(&channel, 1, AI_MATKEY_UVWSRC_DIFFUSE(unsigned(t)));
    }
    return index;
}

// Converts a mesh once for each material it is used with, because an aiMesh has a single material
// index. Nodes that share both mesh and material share the result. Returns -1, and sets mFailed,
// when the content can't be loaded.
int FbxSceneWriter::meshIndex(FbxMesh& mesh, FbxSurfaceMaterial* material)
{
    const auto key = std::make_pair(&mesh, material);
    const auto known = mMeshIndex.find(key);
    if (known != mMeshIndex.end())
        return known->second;
    // Remembered so that a mesh loaded just for this conversion is unloaded again, while one that
    // was already loaded is left alone.
    const bool wasLoaded = mesh.ContentIsLoaded();
    if (!wasLoaded && !mesh.ContentLoad()) {
        mFailed = true;
        return -1;
    }
    const int polygons = mesh.GetPolygonCount();
    const int points = mesh.GetControlPointsCount();
    FbxLayer* layer0 = mesh.GetLayer(0);
    const FbxLayerElementNormal* normals = layer0 ? layer0->GetNormals() : nullptr;
    const FbxLayerElementTangent* tangents = layer0 ? layer0->GetTangents() : nullptr;
    const FbxLayerElementBinormal* binormals = layer0 ? layer0->GetBinormals() : nullptr;
    std::vector<const FbxLayerElementUV*> uvs;
    // Layers without UVs are skipped, so k counts UV sets and not layers: with UVs on layers 0 and
    // 2, the second set becomes channel 1.
    for (int l = 0; l < mesh.GetLayerCount(); ++l)
        if (const FbxLayerElementUV* uv = mesh.GetLayer(l)->GetUVs())
            uvs.push_back(uv);
    uvs.resize(std::min<size_t>(uvs.size(), AI_MAX_NUMBER_OF_TEXTURECOORDS));

    // One vertex per control point when every element follows them, else one per corner.
    bool byPoint = true;
    // One element with another mapping is enough to split the vertices, because an aiMesh has a
    // single index for position, normal and UV together. Elements that are absent don't count
    // against sharing.
    for (const FbxLayerElement* e : {static_cast<const FbxLayerElement*>(normals),
                                      static_cast<const FbxLayerElement*>(tangents),
                                      static_cast<const FbxLayerElement*>(binormals)})
        byPoint = byPoint && (!e || e->GetMappingMode() == FbxLayerElement::eByControlPoint);
    for (const FbxLayerElementUV* e : uvs)
        byPoint = byPoint && e->GetMappingMode() == FbxLayerElement::eByControlPoint;

    auto* out = new aiMesh;
    out->mName = aiString(mesh.GetName());
    out->mMaterialIndex = materialIndex(material);
    // A cube of six quads gets 8 vertices when everything follows its control points, and 24 when,
    // say, its normals differ from corner to corner.
    const unsigned vertexCount = byPoint ? unsigned(points) : unsigned(mesh.GetPolygonVertexCount());
    out->mNumVertices = vertexCount;
    out->mVertices = new aiVector3D[vertexCount];
    if (normals)
        out->mNormals = new aiVector3D[vertexCount];
    // Tangents are exported only along with binormals. The loop below tests out->mTangents alone
    // and relies on both arrays being made together.
    if (tangents && binormals) {
        out->mTangents = new aiVector3D[vertexCount];
        out->mBitangents = new aiVector3D[vertexCount];
    }
    for (size_t k = 0; k < uvs.size(); ++k) {
        out->mTextureCoords[k] = new aiVector3D[vertexCount];
        out->mNumUVComponents[k] = 2;
        out->SetTextureCoordsName(unsigned(k), aiString(uvs[k]->GetName()));
    }
    // Reads one element value as a 3D vector. An index outside the array gives a zero vector, and
    // a UV, having two components, gets 0 as its third.
    auto vec = [](const auto& element, int index) {
        const auto& direct = element.GetDirectArray();
        if (index < 0 || index >= direct.GetCount())
            return aiVector3D();
        const auto value = direct.GetAt(index);
        return aiVector3D(float(value[0]), float(value[1]), value.size() > 2 ? float(value[2]) : 0.0f);
    };
    out->mNumFaces = unsigned(polygons);
    out->mFaces = new aiFace[size_t(polygons)];
    const FbxVector4* controlPoints = mesh.GetControlPoints();
    for (int p = 0; p < polygons; ++p) {
        const int size = mesh.GetPolygonSize(p);
        const int first = mesh.GetPolygonVertexIndex(p);
        aiFace& face = out->mFaces[p];
        face.mNumIndices = unsigned(size);
        face.mIndices = new unsigned[size_t(size)];
        // A set of flags for the whole mesh: triangles mixed with quads set both the triangle and
        // the polygon bit.
        out->mPrimitiveTypes |= size == 1   ? aiPrimitiveType_POINT
                                : size == 2 ? aiPrimitiveType_LINE
                                : size == 3 ? aiPrimitiveType_TRIANGLE
                                            : aiPrimitiveType_POLYGON;
        for (int k = 0; k < size; ++k) {
            // The corner's place in the list of all polygon corners. When vertices follow the
            // control points, corners that meet in one point write the same vertex again with the
            // same values.
            const int corner = first + k;
            const int point = mesh.GetPolygonVertex(p, k);
            const unsigned v = byPoint ? unsigned(point) : unsigned(corner);
            face.mIndices[k] = v;
            if (point >= 0 && point < points)
                out->mVertices[v] = aiVector3D(float(controlPoints[point][0]), float(controlPoints[point][1]),
                                               float(controlPoints[point][2]));
            if (normals)
                out->mNormals[v] = vec(*normals, elementIndex(*normals, p, corner, point));
            if (out->mTangents) {
                out->mTangents[v] = vec(*tangents, elementIndex(*tangents, p, corner, point));
                out->mBitangents[v] = vec(*binormals, elementIndex(*binormals, p, corner, point));
            }
            for (size_t u = 0; u < uvs.size(); ++u)
                out->mTextureCoords[u][v] = vec(*uvs[u], elementIndex(*uvs[u], p, corner, point));
        }
    }
    // Has to wait until here: the element and control point pointers above refer to the mesh's
    // content, and the loop has copied what it needs from them.
    if (!wasLoaded)
        mesh.ContentUnload();
    const int index = int(mMeshes.size());
    mMeshes.push_back(out);
    mMeshIndex[key] = index;
    return index;
}

// Edits the records of the exported FBX file in place, using the lists build left behind. The
// marks are read first and then removed everywhere; version and global settings follow, and they
// are done even if the file has no Objects or Connections record. The object records come last.
void FbxSceneWriter::complete(FbxRecordFile& file) const
{
    // Each node's model record, by the node's place in mNodes.
    constexpr size_t kNone = std::string::npos;
    // Holds positions in the Objects list. They remain right because later steps only append to
    // that list.
    std::vector<size_t> modelAt(mNodes.size(), kNone);
    std::vector<int64_t> modelIdOf(mNodes.size(), 0);
    std::map<int64_t, size_t> nodeOfModel;
    // The material records that stand for a Phong material, by position.
    std::set<size_t> phongAt;
    if (FbxRecord* objects = file.find("Objects"))
        for (size_t at = 0; at < objects->children.size(); ++at) {
            FbxRecord& object = objects->children[at];
            if (object.name == "Material" && object.values.size() > 1) {
                // Material marks index mMaterialSources, model marks index mNodes; the record's
                // kind says which list is meant. A name without a mark gives npos, which fails the
                // range check.
                const size_t material = takeMarks(object.values[1].bytes);
                if (material < mMaterialSources.size() && mMaterialSources[material] &&
                    mMaterialSources[material]->GetClassId().Is(FbxSurfacePhong::ClassId))
                    phongAt.insert(at);
            }
            if (object.name != "Model" || object.values.size() < 2)
                continue;
            const size_t node = takeMarks(object.values[1].bytes);
            // Should several model records carry the same index, the first one stands for the
            // node.
            if (node < mNodes.size() && modelAt[node] == kNone) {
                modelAt[node] = at;
                modelIdOf[node] = object.values[0].asInteger();
                nodeOfModel[modelIdOf[node]] = node;
            }
        }
    // Must follow the loop above, which still needs the indices. It clears the marks left in any
    // other record, so that none reach the written file.
    for (FbxRecord& record : file.records)
        takeAllMarks(record);

    file.version = 7400;
    if (FbxRecord* header = file.find("FBXHeaderExtension"))
        if (FbxRecord* version = header->child("FBXVersion"); version && !version->values.empty())
            version->values[0] = FbxRecordValue::Integer(7400, 'I');

    const FbxGlobalSettings& globals = mScene.GetGlobalSettings();
    if (FbxRecord* settings = file.find("GlobalSettings")) {
        FbxRecord& p70 = properties70Of(*settings);
        double basis[3][3];
        globals.GetAxisSystem().GetBasis(basis);
        // Finds which axis a column of the basis points along, and in which direction. Column 0 is
        // the coordinate axis, 1 up and 2 front; an up column of (0, 0, 1) gives UpAxis 2 with
        // sign 1. The results stay unchanged if the column is all zero.
        auto axisOf = [&](int column, int& axis, int& sign) {
            for (int row = 0; row < 3; ++row)
                if (basis[row][column] != 0.0) {
                    axis = row;
                    sign = basis[row][column] < 0 ? -1 : 1;
                }
        };
        int axis = 0, sign = 1;
        axisOf(1, axis, sign);
        setP(p70, "UpAxis", "int", FbxRecordValue::Integer(axis, 'I'));
        setP(p70, "UpAxisSign", "int", FbxRecordValue::Integer(sign, 'I'));
        axisOf(2, axis, sign);
        setP(p70, "FrontAxis", "int", FbxRecordValue::Integer(axis, 'I'));
        setP(p70, "FrontAxisSign", "int", FbxRecordValue::Integer(sign, 'I'));
        axisOf(0, axis, sign);
        setP(p70, "CoordAxis", "int", FbxRecordValue::Integer(axis, 'I'));
        setP(p70, "CoordAxisSign", "int", FbxRecordValue::Integer(sign, 'I'));
        const FbxSystemUnit& unit = globals.GetSystemUnit();
        // Stays in centimetres, unlike the Collada scale in build, which is divided by 100.
        setP(p70, "UnitScaleFactor", "double", FbxRecordValue::Real(unit.GetScaleFactor() * unit.GetMultiplier()));
    }

    FbxRecord* objects = file.find("Objects");
    FbxRecord* connections = file.find("Connections");
    if (!objects || !connections)
        return;
    // Ends up one above the highest id in use: if that is 500, the first new record gets 501.
    // Starting from 1 keeps 0 free, the id that stands for the scene's root.
    int64_t nextId = 1;
    // Positions, not pointers (modelAt): the records added below move the list.
    for (const FbxRecord& object : objects->children)
        if (!object.values.empty())
            nextId = std::max(nextId, object.values[0].asInteger() + 1);
    // Joins two objects, the child's id first and the owner's second. Both ids have to be known by
    // then; nothing is checked here.
    auto addConnection = [&](int64_t source, int64_t destination) {
        connections->children.push_back(makeRecord(
            "C", {text("OO"), FbxRecordValue::Integer(source), FbxRecordValue::Integer(destination)}));
    };

    // Texture records name their UV set; the names of the export's UV sets
    // are the element names of the meshes.
    std::map<std::string, const FbxFileTexture*> textureOfFile;
    // Collects the textures of all materials of a node, not just of the first. The key is the file
    // name without its folder, so when textures share a name the last one visited stays.
    for (FbxNode* node : mNodes)
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            if (auto* material = node->GetMaterial(m); material && material->GetClassId().Is(FbxSurfaceLambert::ClassId)) {
                const FbxProperty diffuse = static_cast<FbxSurfaceLambert*>(material)->Diffuse;
                for (int t = 0; t < diffuse.GetSrcObjectCount(FbxFileTexture::ClassId); ++t) {
                    auto* texture = static_cast<FbxFileTexture*>(diffuse.GetSrcObject(FbxFileTexture::ClassId, t));
                    std::string name = texture->GetFileName();
                    // Without a slash, find_last_of gives npos, and adding 1 wraps it to 0, which
                    // keeps the whole name.
                    name = name.substr(name.find_last_of('/') + 1);
                    textureOfFile[name] = texture;
                    // Embedded images are named by their index.
                    if (const auto e = mTextureIndex.find(texture->GetFileName()); e != mTextureIndex.end())
                        textureOfFile["*" + std::to_string(e->second)] = texture;
                }
            }
    // Geometry records are found through the model they are connected to.
    std::map<int64_t, const FbxMesh*> meshOfGeometry;
    // Only connections that end in a known model count. Other things joined to a model, such as
    // its materials, enter the map as well, but it is only ever asked about Geometry ids. emplace
    // keeps the first mesh found for an id.
    for (const FbxRecord& c : connections->children)
        if (c.name == "C" && c.values.size() >= 3 && c.values[0].bytes == "OO") {
            const auto model = nodeOfModel.find(c.values[2].asInteger());
            if (model == nodeOfModel.end())
                continue;
            const FbxNodeAttribute* attribute = mNodes[model->second]->GetNodeAttribute();
            if (attribute && attribute->GetClassId().Is(FbxMesh::ClassId))
                meshOfGeometry.emplace(c.values[1].asInteger(), static_cast<const FbxMesh*>(attribute));
        }
    // Changes records in place and adds none to the Objects list, so the reference to the current
    // object and the positions in phongAt hold throughout.
    for (size_t at = 0; at < objects->children.size(); ++at) {
        FbxRecord& object = objects->children[at];
        if (object.name == "Material" && phongAt.count(at)) {
            // assimp calls a material without specular terms Lambert.
            if (FbxRecord* shading = object.child("ShadingModel"))
                shading->values = {text("phong")};
        } else if (object.name == "Texture") {
            // Takes the first of the two entries that isn't empty. A texture whose name is not in
            // textureOfFile is left as it was exported.
            std::string name;
            for (const char* key : {"FileName", "RelativeFilename"})
                if (const FbxRecord* f = object.child(key); f && !f->values.empty() && name.empty())
                    name = f->values[0].bytes;
            // Cuts at either kind of slash. An embedded reference such as "*0" has none and passes
            // through whole to match its own key.
            name = name.substr(name.find_last_of("/\\") + 1);
            const auto found = textureOfFile.find(name);
            if (found == textureOfFile.end())
                continue;
            const FbxFileTexture& texture = *found->second;
            FbxRecord& p70 = properties70Of(object);
            setP(p70, "UVSet", "KString", text(texture.UVSet.Get<std::string>()));
            setP(p70, "WrapModeU", "enum", FbxRecordValue::Integer(texture.GetWrapModeU(), 'I'));
            setP(p70, "WrapModeV", "enum", FbxRecordValue::Integer(texture.GetWrapModeV(), 'I'));
            // setP leaves a single number, and the loop after it appends the other two: offsets of
            // 0.5 and 0.25 end up as 0.5, 0.25, 0. The order matters, since setP would drop
            // numbers appended earlier.
            setP(p70, "Translation", "Vector", FbxRecordValue::Real(texture.GetTranslationU()));
            for (FbxRecord& p : p70.children)
                if (p.name == "P" && p.values[0].bytes == "Translation") {
                    p.values.push_back(FbxRecordValue::Real(texture.GetTranslationV()));
                    p.values.push_back(FbxRecordValue::Real(0.0));
                }
        } else if (object.name == "Geometry" && !object.values.empty()) {
            const auto found = meshOfGeometry.find(object.values[0].asInteger());
            if (found == meshOfGeometry.end())
                continue;
            // Gathered in the same layer order as in meshIndex, so the k-th LayerElementUV of the
            // record gets the name of the k-th UV set. Elements beyond the names keep what they
            // have.
            std::vector<std::string> names;
            for (int l = 0; l < found->second->GetLayerCount(); ++l)
                if (const FbxLayerElementUV* uv = found->second->GetLayer(l)->GetUVs())
                    names.push_back(uv->GetName());
            size_t k = 0;
            for (FbxRecord& element : object.children)
                if (element.name == "LayerElementUV" && k < names.size()) {
                    if (FbxRecord* name = element.child("Name"))
                        name->values = {text(names[k])};
                    else
                        element.children.insert(element.children.begin(), makeRecord("Name", {text(names[k])}));
                    ++k;
                }
        }
    }

    // A metadata object attached to several nodes is written once; every further node only gets a
    // connection to the same id.
    std::map<const FbxObject*, int64_t> metadataIds;
    auto exportMetadata = [&](const FbxNode& node, int64_t modelId) {
        for (int i = 0; i < node.GetSrcObjectCount(FbxObjectMetaData::ClassId); ++i) {
            const FbxObject* metadata = node.GetSrcObject(FbxObjectMetaData::ClassId, i);
            auto known = metadataIds.find(metadata);
            if (known == metadataIds.end()) {
                const int64_t id = nextId++;
                // The object's name and its class are joined by the bytes 0 and 1. The explicit
                // length of 2 is needed, because a string made from the literal alone would end at
                // the zero byte.
                FbxRecord record = makeRecord(
                    "ObjectMetaData", {FbxRecordValue::Integer(id),
                                       text(std::string(metadata->GetName()) + std::string("\0\1", 2) + "ObjectMetaData"),
                                       text("")});
                record.children.push_back(makeRecord("Version", {FbxRecordValue::Integer(100, 'I')}));
                FbxRecord p70 = makeRecord("Properties70", {});
                for (FbxProperty p = metadata->GetFirstProperty(); p.IsValid(); p = metadata->GetNextProperty(p)) {
                    const FbxPropertyRecord& value = *p.record();
                    FbxRecord entry = makeRecord(
                        "P", {text(value.name), text(value.type.GetName()), text(""), text("U")});
                    // Picks the stored form by property type: text, a 32-bit integer marked 'I',
                    // an integer without that mark, or real numbers. Types not listed are written
                    // as one real number.
                    switch (value.type.GetType()) {
                    case eFbxString: entry.values.push_back(text(value.text)); break;
                    case eFbxBool:
                    case eFbxInt: entry.values.push_back(FbxRecordValue::Integer(value.integer, 'I')); break;
                    case eFbxUInt:
                    case eFbxLongLong:
                    case eFbxULongLong:
                    case eFbxEnum: entry.values.push_back(FbxRecordValue::Integer(value.integer)); break;
                    case eFbxDouble2:
                    case eFbxDouble3:
                    case eFbxDouble4:
                    case eFbxDouble4x4: {
                        const int count = value.type.GetType() == eFbxDouble2   ? 2
                                          : value.type.GetType() == eFbxDouble3 ? 3
                                          : value.type.GetType() == eFbxDouble4 ? 4
                                                                                : 16;
                        // One entry takes all components in a row, so a double3 has seven values:
                        // four strings and three numbers.
                        for (int k = 0; k < count; ++k)
                            entry.values.push_back(FbxRecordValue::Real(value.numbers[size_t(k)]));
                        break;
                    }
                    default: entry.values.push_back(FbxRecordValue::Real(value.numbers[0])); break;
                    }
                    p70.children.push_back(std::move(entry));
                }
                record.children.push_back(std::move(p70));
                objects->children.push_back(std::move(record));
                known = metadataIds.emplace(metadata, id).first;
            }
            addConnection(known->second, modelId);
        }
    };

    // The root has no model record of its own and is addressed by id 0.
    exportMetadata(*mScene.GetRootNode(), 0);
    for (size_t n = 0; n < mNodes.size(); ++n) {
        const FbxNode* node = mNodes[n];
        // Without a model record there is no id to connect to, so the node's visibility, metadata
        // and curve are all passed over.
        if (modelAt[n] == kNone)
            continue;
        const int64_t modelId = modelIdOf[n];
        // Written for hidden nodes only; a visible node gets no entry here.
        if (!node->Show.Get<bool>())
            setP(properties70Of(objects->children[modelAt[n]]), "Show", "bool", FbxRecordValue::Integer(0, 'I'));
        exportMetadata(*node, modelId);
        const FbxNodeAttribute* attribute = node->GetNodeAttribute();
        if (attribute && attribute->GetClassId().Is(FbxNurbsCurve::ClassId)) {
            // assimp writes no curves: the line's node gets its empty one here.
            const int64_t id = nextId++;
            objects->children.push_back(makeRecord(
                "Geometry", {FbxRecordValue::Integer(id),
                             text(std::string(attribute->GetName()) + std::string("\0\1", 2) + "Geometry"),
                             text("NurbsCurve")}));
            // Looked up after the push_back above, which may move the list and would leave an
            // earlier reference dangling.
            FbxRecord& modelRecord = objects->children[modelAt[n]];
            // A model record is only known to have two values, so the third, its kind, may have to
            // be added before it is set.
            modelRecord.values.resize(3);
            modelRecord.values[2] = text("NurbsCurve");
            addConnection(id, modelId);
        }
    }
}

} // namespace ox::fbx::detail
