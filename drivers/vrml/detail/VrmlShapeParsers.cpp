/*
 * Turns the fields of VRML shape, appearance, material, texture, primitive, face-set and array
 * nodes into scene-graph objects. Each constructor registers a handler per field name; the
 * handlers keep what they read in members, and build() makes a node item from those members. Items
 * flow upward: arrays go into face sets, materials and textures into appearances, and appearances
 * and geometries into shapes. Members outlive a single node, so reset() has to restore the field
 * defaults before the next node of the same type is read.
 */
#include "drivers/vrml/detail/VrmlShapeParsers.h"

#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlPrimitiveMesh.h"

#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxHugePages.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace ox::vrml {

namespace {

constexpr uint32_t kMaterialDirty = 0x1000;

// Null for a null item. The handlers for geometry, material and texture skip a null result, while
// those of the face set store it, which there means that the array was not given.
template <class T>
T* objectOf(const tNodeItem* item)
{
    return item ? oxStaticCast<T>(item->object()) : nullptr;
}

} // namespace

ShapeParser::ShapeParser(VrmlLoader& loader) : mLoader(loader)
{
    // An appearance replaces both states together, so one that carries only a material also clears
    // a texture set earlier. When no appearance item is found, both stay as they are.
    on<ShapeParser>("appearance", [](ShapeParser& parser, tNodeBodyElement& value) {
        if (const tNodeItem* item = readSingleNode(value, tNodeItem::kAppearance)) {
            const auto* appearance = static_cast<const tNodeItemAppearance*>(item);
            parser.mMaterial = appearance->material;
            parser.mTexture = appearance->texture;
        }
    });
    on<ShapeParser>("geometry", [](ShapeParser& parser, tNodeBodyElement& value) {
        if (auto* geometry = objectOf<oxBaseGeometry>(readSingleNode(value, tNodeItem::kGeometry)))
            parser.mGeometry = geometry;
    });
}

void ShapeParser::reset()
{
    mGeometry = nullptr;
    mMaterial = nullptr;
    mTexture = nullptr;
}

// Geometry is what makes a shape: an appearance alone gives no item. Without an appearance both
// state pointers are null, and the geometry is given null for each.
std::unique_ptr<tNodeItem> ShapeParser::build(const VrmlTokenLocation&)
{
    if (!mGeometry)
        return nullptr;
    mGeometry->setMaterialState(mMaterial.get(), true);
    mGeometry->setTextureState(mTexture.get(), true);
    // This local pointer keeps the geometry, or the node that replaces it below, alive past
    // reset(), which drops the member's reference before the item is made.
    oxPointer<oxSpatial> shape = mGeometry.get();
    // The loader's option decides what the shape is: the bare geometry, or a new node with the
    // geometry as its only child.
    if (mLoader.shouldLoadShapeAsNode()) {
        oxPointer<oxNode> node = new oxNode;
        (void)node->attachChild(mGeometry.get());
        shape = node.get();
    }
    reset();
    return std::make_unique<tNodeItemShape>(shape.get());
}

AppearanceParser::AppearanceParser()
{
    on<AppearanceParser>("material", [](AppearanceParser& parser, tNodeBodyElement& value) {
        if (auto* material = objectOf<oxMaterialState>(readSingleNode(value, tNodeItem::kMaterial)))
            parser.mMaterial = material;
    });
    on<AppearanceParser>("texture", [](AppearanceParser& parser, tNodeBodyElement& value) {
        if (auto* texture = objectOf<oxTextureState>(readSingleNode(value, tNodeItem::kTexture)))
            parser.mTexture = texture;
    });
}

void AppearanceParser::reset()
{
    mMaterial = nullptr;
    mTexture = nullptr;
}

// One of the two states is enough; the item then carries null for the other. The item is made from
// raw pointers that the members keep alive, so reset() has to come after it.
std::unique_ptr<tNodeItem> AppearanceParser::build(const VrmlTokenLocation&)
{
    if (!mMaterial && !mTexture)
        return nullptr;
    auto item = std::make_unique<tNodeItemAppearance>(mMaterial.get(), mTexture.get());
    reset();
    return item;
}

MaterialParser::MaterialParser()
{
    // A value of the wrong shape leaves the material as it is, shared or not.
    on<MaterialParser>("diffuseColor", [](MaterialParser& p, tNodeBodyElement& v) {
        if (float c[3]; readFloats(v, c, 3))
            p.editable().setDiffuse(Wm4::ColorRGB(c));
    });
    on<MaterialParser>("emissiveColor", [](MaterialParser& p, tNodeBodyElement& v) {
        if (float c[3]; readFloats(v, c, 3))
            p.editable().setEmissive(Wm4::ColorRGB(c));
    });
    on<MaterialParser>("specularColor", [](MaterialParser& p, tNodeBodyElement& v) {
        if (float c[3]; readFloats(v, c, 3)) {
            // The level is touched only when a specular colour is read; otherwise the material
            // keeps the level of the default it was copied from.
            p.editable().setSpecularLevel(1.0f);
            p.editable().setSpecular(Wm4::ColorRGB(c));
        }
    });
    // VRML gives shininess from 0 to 1 and the material state takes it a hundred times larger: 0.2
    // in the file is stored as 20.
    on<MaterialParser>("shininess", [](MaterialParser& p, tNodeBodyElement& v) {
        if (float s; readFloats(v, &s, 1))
            p.editable().setShininess(s * 100.0f);
    });
    // Transparency runs opposite to alpha: 0.25 in the file becomes an alpha of 0.75.
    on<MaterialParser>("transparency", [](MaterialParser& p, tNodeBodyElement& v) {
        if (float t; readFloats(v, &t, 1))
            p.editable().setAlpha(1.0f - t);
    });
}

// From here until the first edit both pointers name the same object. editable() recognises an
// untouched material by that equality.
void MaterialParser::reset()
{
    mCurrent = mDefault;
}

// Copy on first write. The first field that changes something clones the default into mCurrent;
// later fields of the node find the two pointers different and write into that same copy. With no
// default there is nothing to clone, and a plain new material is made. Writing through mDefault
// instead would change every material that shares it.
oxMaterialState& MaterialParser::editable()
{
    if (mCurrent == mDefault && mDefault) {
        oxRttiInterface* copy = nullptr;
        if (mDefault->Clone(copy))
            mCurrent = static_cast<oxMaterialState*>(copy);
    }
    if (!mCurrent)
        mCurrent = new oxMaterialState;
    return *mCurrent;
}

std::unique_ptr<tNodeItem> MaterialParser::build(const VrmlTokenLocation&)
{
    return handOver(mCurrent, tNodeItem::kMaterial);
}

ImageTextureParser::ImageTextureParser(VrmlLoader& loader) : mLoader(loader)
{
    // An empty list still counts as given: build() then finds no image, reports nothing and
    // returns null.
    on<ImageTextureParser>("url", [](ImageTextureParser& parser, tNodeBodyElement& value) {
        if (const tStringArrayElement* urls = readStrings(value)) {
            parser.mUrls = urls->texts;
            parser.mHasUrls = true;
        }
    });
    on<ImageTextureParser>("repeatS", [](ImageTextureParser& parser, tNodeBodyElement& value) {
        if (const tBoolElement* flag = readBool(value))
            parser.mRepeatS = flag->value;
    });
    on<ImageTextureParser>("repeatT", [](ImageTextureParser& parser, tNodeBodyElement& value) {
        if (const tBoolElement* flag = readBool(value))
            parser.mRepeatT = flag->value;
    });
}

// Both directions repeat unless the node says otherwise, as VRML defines it.
void ImageTextureParser::reset()
{
    mUrls.clear();
    mHasUrls = false;
    mRepeatS = mRepeatT = true;
}

std::unique_ptr<tNodeItem> ImageTextureParser::build(const VrmlTokenLocation& location)
{
    if (!mHasUrls)
        return nullptr;
    // The urls are alternatives, most wanted first: the first that loads is
    // the texture, and the others are neither needed nor reported.
    std::vector<oxImage*> images;
    for (const std::string& url : mUrls)
        if (oxImage* image = mLoader.getTextureImage(url)) {
            images.push_back(image);
            break;
        }
    // Only a complete failure is reported, with one message per url at the line where the node
    // starts: three urls that all fail give three messages.
    if (images.empty())
        for (const std::string& url : mUrls)
            mLoader.addErrorMessage(VrmlLoader::IMAGE_FAILED, location.first_line, url);
    // Copied first because reset() turns both flags back to true, which would lose a FALSE read
    // from the file before the wrap types are set.
    const bool repeatS = mRepeatS, repeatT = mRepeatT;
    reset();
    if (images.empty())
        return nullptr;
    oxPointer<oxTextureState> state = new oxTextureState;
    for (oxImage* image : images) {
        oxPointer<oxTexture> texture = new oxTexture(image->GetName().c_str(), image, oxTexture::CT_NONE, true);
        // Coordinate 0 is S and coordinate 1 is T.
        texture->SetWrapType(0, repeatS ? oxTexture::REPEAT : oxTexture::CLAMP);
        texture->SetWrapType(1, repeatT ? oxTexture::REPEAT : oxTexture::CLAMP);
        state->addTexture(texture.get());
    }
    return std::make_unique<tNodeItemOx>(tNodeItem::kTexture, state.get());
}

// Each kind accepts all three fields, and build() uses just those its kind needs: a radius given
// to a box is stored and has no effect.
PrimitiveParser::PrimitiveParser(Kind kind) : mKind(kind)
{
    on<PrimitiveParser>("size", [](PrimitiveParser& p, tNodeBodyElement& v) { (void)readFloats(v, p.mSize, 3); });
    on<PrimitiveParser>("radius", [](PrimitiveParser& p, tNodeBodyElement& v) { (void)readFloats(v, &p.mRadius, 1); });
    on<PrimitiveParser>("height", [](PrimitiveParser& p, tNodeBodyElement& v) { (void)readFloats(v, &p.mHeight, 1); });
}

// The VRML defaults: a box of 2 by 2 by 2, a radius of 1 and a height of 2.
void PrimitiveParser::reset()
{
    mSize[0] = mSize[1] = mSize[2] = 2.0f;
    mRadius = 1.0f;
    mHeight = 2.0f;
}

// The vertex layout set up here serves the box alone; VrmlPrimitiveMesh is given only the
// dimensions of spheres and cylinders. A size or radius that is not positive gives no item.
std::unique_ptr<tNodeItem> PrimitiveParser::build(const VrmlTokenLocation&)
{
    oxAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    layout.SetTCoordChannels(0, 2);
    oxPointer<oxGeometry> geometry;
    switch (mKind) {
    case BOX: {
        if (mSize[0] <= 0.0f || mSize[1] <= 0.0f || mSize[2] <= 0.0f)
            return nullptr;
        oxStandardMesh mesh(layout, false, nullptr);
        // The mesh builder takes half lengths measured from the centre, so a side of 2 is passed
        // as 1 and spans -1 to 1.
        geometry = mesh.Box(mSize[0] / 2, mSize[1] / 2, mSize[2] / 2);
        break;
    }
    case SPHERE: {
        if (mRadius <= 0.0f)
            return nullptr;
        geometry = VrmlPrimitiveMesh::sphere(mRadius);
        break;
    }
    case CYLINDER: {
        if (mRadius <= 0.0f)
            return nullptr;
        geometry = VrmlPrimitiveMesh::cylinder(mRadius, mHeight);
        break;
    }
    }
    if (!geometry)
        return nullptr;
    geometry->UpdateMS(false, -2);
    if (mKind != BOX)
        geometry->setDirty(kMaterialDirty, false, false);
    return std::make_unique<tNodeItemOx>(tNodeItem::kGeometry, geometry.get());
}

IndexedFaceSetParser::IndexedFaceSetParser(VrmlLoader& loader) : mLoader(loader)
{
    using P = IndexedFaceSetParser;
    on<P>("color", [](P& p, tNodeBodyElement& v) {
        p.color = objectOf<oxTSharedArray<Wm4::Vector3<float>>>(readSingleNode(v, tNodeItem::kColors));
    });
    on<P>("coord", [](P& p, tNodeBodyElement& v) {
        p.coord = objectOf<oxTSharedArray<Wm4::Vector3<float>>>(readSingleNode(v, tNodeItem::kPoints));
    });
    on<P>("normal", [](P& p, tNodeBodyElement& v) {
        p.normal = objectOf<oxTSharedArray<Wm4::Vector3<float>>>(readSingleNode(v, tNodeItem::kNormals));
    });
    on<P>("texCoord", [](P& p, tNodeBodyElement& v) {
        p.texCoord = objectOf<oxTSharedArray<Wm4::Vector2<float>>>(readSingleNode(v, tNodeItem::kTexCoords));
    });
    on<P>("colorIndex", [](P& p, tNodeBodyElement& v) { p.colorIndex = readIntegers(v); });
    on<P>("coordIndex", [](P& p, tNodeBodyElement& v) { p.coordIndex = readIntegers(v); });
    on<P>("normalIndex", [](P& p, tNodeBodyElement& v) { p.normalIndex = readIntegers(v); });
    on<P>("texCoordIndex", [](P& p, tNodeBodyElement& v) { p.texCoordIndex = readIntegers(v); });
    // A value that is not a boolean leaves the flag at its present setting, which after reset() is
    // true.
    on<P>("colorPerVertex", [](P& p, tNodeBodyElement& v) {
        if (const tBoolElement* flag = readBool(v))
            p.colorPerVertex = flag->value;
    });
    on<P>("normalPerVertex", [](P& p, tNodeBodyElement& v) {
        if (const tBoolElement* flag = readBool(v))
            p.normalPerVertex = flag->value;
    });
}

// Colours and normals are bound per vertex by default, as in VRML.
void IndexedFaceSetParser::reset()
{
    color = coord = normal = nullptr;
    texCoord = nullptr;
    colorIndex = coordIndex = normalIndex = texCoordIndex = {};
    colorPerVertex = normalPerVertex = true;
}

// Passes the messages of the face-set builder to the loader, where those of the other parsers go
// too.
void IndexedFaceSetParser::addErrorMessage(int64_t kind, int64_t line, const std::string& text)
{
    mLoader.addErrorMessage(kind, line, text);
}

// readFaces() has to run first: it fills the faces, the triangle count and the largest value that
// the later checks and buildGeometry() take. Missing coordinates, an empty coordIndex or a failed
// readFaces() give no item.
std::unique_ptr<tNodeItem> IndexedFaceSetParser::build(const VrmlTokenLocation& location)
{
    std::unique_ptr<tNodeItem> item;
    std::vector<Face> faces;
    int64_t triangles = 0;
    int32_t largest = 0;
    if (coord && !coordIndex.empty() && readFaces(faces, triangles, largest, location)) {
        // Each optional array is judged on its own. Unusable normals cost the geometry its
        // normals, while colours and texture coordinates that pass their checks are still used.
        const bool useNormals = normal && normalsUsable(faces, largest);
        const bool useColors = color && colorsUsable(faces, largest);
        const bool useTexCoords = texCoord && texCoordsUsable(largest);
        oxPointer<oxGeometry> geometry = buildGeometry(faces, useNormals, useColors, useTexCoords, triangles);
        if (geometry) {
            geometry->setDirty(kMaterialDirty, false, false);
            item = std::make_unique<tNodeItemOx>(tNodeItem::kGeometry, geometry.get());
        }
    }
    // Reached on success and failure alike, so the arrays of a rejected face set are not kept for
    // the next one.
    reset();
    return item;
}

template <class Vector, int N>
VecArrayParser<Vector, N>::VecArrayParser(const char* field, uint32_t kind) : mKind(kind)
{
    this->template on<VecArrayParser>(field, [](VecArrayParser& parser, tNodeBodyElement& value) {
        const tNumericArrayElement* numbers = readNumbers(value);
        // Whole vectors only: with N = 3, ten numbers give three vectors and the tenth is dropped.
        // No numbers, or fewer than N, leave mArray as it was. The upper limit is there because
        // the shared array takes its count as an int.
        const size_t count = numbers ? numbers->size() / N : 0;
        if (count == 0 || count > size_t(std::numeric_limits<int>::max()))
            return;
        // The copy below needs vectors that are exactly N packed floats, and the way the block is
        // allocated and later freed needs them trivially destructible.
        static_assert(sizeof(Vector) == N * sizeof(float) && std::is_trivially_copyable_v<Vector> &&
                      std::is_trivially_destructible_v<Vector>);
        // Millions of points are touched here first: the block asks for huge
        // pages before its elements are made, or each of its small pages
        // would cost a fault. Elements of a trivially destructible type take
        // no array cookie, so the block is what delete[] later frees.
        void* block = ::operator new[](count * sizeof(Vector));
        adviseHugePages(block, count * sizeof(Vector));
        std::unique_ptr<Vector[]> data(new (block) Vector[count]);
        if (!numbers->isInteger) {
            // Millions of points: one copy, not a test per number.
            std::memcpy(static_cast<void*>(data.get()), numbers->floats.data(), count * sizeof(Vector));
        } else {
            // A list held as integers is converted number by number: with N = 3, component 1 of
            // vector 2 is number 2 * 3 + 1 = 7.
            for (size_t i = 0; i < count; ++i)
                for (int k = 0; k < N; ++k)
                    data[i][k] = numbers->asFloat(i * N + size_t(k));
        }
        // release() gives the block to the shared array, which owns it from here on.
        parser.mArray = new oxTSharedArray<Vector>(int(count), data.release());
    });
}

// The kind travels with the item. Colours, points and normals are all arrays of the same vector
// type, so the kind is what tells them apart when a face set asks for one of them.
template <class Vector, int N>
std::unique_ptr<tNodeItem> VecArrayParser<Vector, N>::build(const VrmlTokenLocation&)
{
    return this->handOver(mArray, mKind);
}

// The member bodies are in this source file, so other files can link only against the instances
// named here. A further vector type needs its own line.
template class VecArrayParser<Wm4::Vector3<float>, 3>;
template class VecArrayParser<Wm4::Vector2<float>, 2>;

} // namespace ox::vrml
