/*
 * Declares the parsers that collect the fields of VRML shape-related nodes and build scene-graph
 * items from them. They share one pattern from UnifiedParser: the constructor registers field
 * handlers, reset() restores the defaults and build() makes the item. Parsers that need options,
 * images or error reporting keep a reference to the loader, which therefore has to outlive them.
 */
#pragma once

#include "drivers/vrml/detail/IndexedFaceSetBuilder.h"
#include "drivers/vrml/detail/UnifiedParser.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxBaseGeometry.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

namespace ox::vrml {

class VrmlLoader;

class ShapeParser : public UnifiedParser {
public:
    explicit ShapeParser(VrmlLoader& loader);
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    VrmlLoader& mLoader;
    // Null until the field has been read; build() needs the geometry, while the two states may
    // stay null.
    oxPointer<oxBaseGeometry> mGeometry;
    oxPointer<oxMaterialState> mMaterial;
    oxPointer<oxTextureState> mTexture;
};

class AppearanceParser : public UnifiedParser {
public:
    AppearanceParser();
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    oxPointer<oxMaterialState> mMaterial;
    oxPointer<oxTextureState> mTexture;
};

// Every Material starts from the load's default material; a node whose
// fields change nothing shares that default itself.
class MaterialParser : public UnifiedParser {
public:
    MaterialParser();
    // Takes effect at the next reset(), which copies the pointer to mCurrent; a material already
    // being read is not changed.
    void setDefaultMaterial(oxMaterialState* material) { mDefault = material; }
    oxMaterialState* getDefaultMaterial() const { return mDefault.get(); }
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    // To be called for writing only, since the call itself may replace the shared default with a
    // copy.
    oxMaterialState& editable();

    oxPointer<oxMaterialState> mDefault;
    oxPointer<oxMaterialState> mCurrent;
};

// Builds a texture state with one texture, from the first url that gives an image.
class ImageTextureParser : public UnifiedParser {
public:
    explicit ImageTextureParser(VrmlLoader& loader);
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    VrmlLoader& mLoader;
    std::vector<std::string> mUrls;
    bool mHasUrls = false;
    bool mRepeatS = true;
    bool mRepeatT = true;
};

// Box, Sphere and Cylinder: standard meshes with positions, normals and one
// texture-coordinate set.
class PrimitiveParser : public UnifiedParser {
public:
    enum Kind { BOX, SPHERE, CYLINDER };
    explicit PrimitiveParser(Kind kind);
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    Kind mKind;
    // Zero here, which build() refuses for a box; reset() has to run before the first box to set
    // the sides to 2.
    float mSize[3] = {};
    float mRadius = 1.0f;
    float mHeight = 2.0f;
};

// The parser base reads the fields and the builder base checks them and makes the geometry; the
// handlers store straight into the builder's members.
class IndexedFaceSetParser : public UnifiedParser, public IndexedFaceSetBuilder {
public:
    explicit IndexedFaceSetParser(VrmlLoader& loader);
    void reset() override;
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;
    void addErrorMessage(int64_t kind, int64_t line, const std::string& text) override;

private:
    VrmlLoader& mLoader;
};

// Color, Coordinate and Normal (three instances), TextureCoordinate.
template <class Vector, int N>
class VecArrayParser : public UnifiedParser {
public:
    // field is the one field name the instance reads, and kind is the tag given to its items.
    VecArrayParser(const char* field, uint32_t kind);
    void reset() override {}
    std::unique_ptr<tNodeItem> build(const VrmlTokenLocation& location) override;

private:
    uint32_t mKind;
    oxPointer<oxTSharedArray<Vector>> mArray;
};
using Vec3fArrayParser = VecArrayParser<Wm4::Vector3<float>, 3>;
using Vec2fArrayParser = VecArrayParser<Wm4::Vector2<float>, 2>;

} // namespace ox::vrml
