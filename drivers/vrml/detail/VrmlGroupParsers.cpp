/*
 * Builds scene nodes for the grouping node types. In each parser that makes a node, reset sets the
 * starting state, the field handlers fill it, and build hands the node over and leaves mNode
 * empty, so reset must run again before the next node. Transform stores its fields first and
 * composes them in build, because they may come in any order. Inline makes its node only when a
 * url value arrives, while the group and LOD parsers start with an empty one.
 */
#include "drivers/vrml/detail/VrmlGroupParsers.h"

#include "drivers/vrml/detail/VrmlLoader.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"
#include "scenegraph/nodes/oxLODNode.h"
#include "scenegraph/nodes/oxNode.h"

#include <cmath>
#include <cstring>

namespace ox::vrml {

namespace {

using Matrix4 = std::array<std::array<float, 4>, 4>;

Matrix4 identity()
{
    Matrix4 m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0f;
    return m;
}

// Vectors are columns, so product(a, b) applies b first and a second. Translations accordingly sit
// in the last column.
Matrix4 product(const Matrix4& a, const Matrix4& b)
{
    Matrix4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                m[r][c] += a[r][k] * b[k][c];
    return m;
}

Matrix4 translation(float x, float y, float z)
{
    Matrix4 m = identity();
    m[0][3] = x, m[1][3] = y, m[2][3] = z;
    return m;
}

// The axis is used as given, not normalised.
Wm4::Matrix3<float> rotation(const float* axisAngle)
{
    // For the axis (0, 0, 1) and a quarter turn, c is 0 and s and t are 1, which gives the rows
    // (0, -1, 0), (1, 0, 0), (0, 0, 1): +X turns to +Y.
    const float x = axisAngle[0], y = axisAngle[1], z = axisAngle[2];
    const float c = std::cos(axisAngle[3]), s = std::sin(axisAngle[3]), t = 1.0f - c;
    return Wm4::Matrix3<float>(t * x * x + c, t * x * y - s * z, t * x * z + s * y,  //
                               t * x * y + s * z, t * y * y + c, t * y * z - s * x,  //
                               t * x * z - s * y, t * y * z + s * x, t * z * z + c);
}

Matrix4 expand(const Wm4::Matrix3<float>& r)
{
    Matrix4 m = identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r(i, j);
    return m;
}

bool isZero(const float* v)
{
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

} // namespace

GroupParser::GroupParser()
{
    on<GroupParser>("children", &GroupParser::onChildren);
}

void GroupParser::reset()
{
    mNode = new oxNode;
}

void GroupParser::onChildren(GroupParser& parser, tNodeBodyElement& value)
{
    if (!parser.mNode)
        return;
    for (oxSpatial* child : readChildren(value))
        (void)parser.mNode->attachChild(child);
}

std::unique_ptr<tNodeItem> GroupParser::build(const VrmlTokenLocation&)
{
    return handOver(mNode, tNodeItem::kGroup);
}

TransformParser::TransformParser()
{
    // The result of readFloats is ignored in these handlers because a malformed value leaves the
    // default from reset in force.
    on<TransformParser>("center", [](TransformParser& p, tNodeBodyElement& v) { (void)readFloats(v, p.mCenter, 3); });
    on<TransformParser>("rotation",
                        [](TransformParser& p, tNodeBodyElement& v) { (void)readFloats(v, p.mRotation, 4); });
    on<TransformParser>("scale", [](TransformParser& p, tNodeBodyElement& v) { (void)readFloats(v, p.mScale, 3); });
    on<TransformParser>("scaleOrientation",
                        [](TransformParser& p, tNodeBodyElement& v) { (void)readFloats(v, p.mScaleOrientation, 4); });
    on<TransformParser>("translation",
                        [](TransformParser& p, tNodeBodyElement& v) { (void)readFloats(v, p.mTranslation, 3); });
}

void TransformParser::reset()
{
    GroupParser::reset();
    // The defaults compose to the identity: both rotations have angle 0 and every scale factor is
    // 1, so composeTransform skips those steps.
    const float zero[3] = {0.0f, 0.0f, 0.0f}, unit[3] = {1.0f, 1.0f, 1.0f}, axis[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(mCenter, zero, sizeof(mCenter));
    std::memcpy(mRotation, axis, sizeof(mRotation));
    std::memcpy(mScale, unit, sizeof(mScale));
    std::memcpy(mScaleOrientation, axis, sizeof(mScaleOrientation));
    std::memcpy(mTranslation, zero, sizeof(mTranslation));
}

// Needs a node in mNode. The full product is gathered in m, while rotation and scale are also kept
// apart so that the simpler setters can be used where the transform allows it.
void TransformParser::composeTransform()
{
    oxGenericTransformation<float>& local = mNode->editLocalTransform(true);
    local.MakeIdentity();
    Matrix4 m = identity();
    const bool translated = !isZero(mTranslation), centred = !isZero(mCenter);
    if (translated)
        m = translation(mTranslation[0], mTranslation[1], mTranslation[2]);
    if (centred)
        m = product(m, translation(mCenter[0], mCenter[1], mCenter[2]));
    // Angles up to 1e-6 radians count as no rotation. In that case r is never read.
    const bool rotated = std::fabs(mRotation[3]) > 1e-6f;
    Wm4::Matrix3<float> r;
    if (rotated) {
        r = rotation(mRotation);
        m = product(m, expand(r));
    }
    const bool scaled = mScale[0] != 1.0f || mScale[1] != 1.0f || mScale[2] != 1.0f;
    bool matrixForm = false;
    if (scaled) {
        Matrix4 s = identity();
        s[0][0] = mScale[0], s[1][1] = mScale[1], s[2][2] = mScale[2];
        if (std::fabs(mScaleOrientation[3]) > 1e-6f) {
            // The same axis with the opposite angle undoes the scale orientation when the axis has
            // unit length.
            const float inverse[4] = {mScaleOrientation[0], mScaleOrientation[1], mScaleOrientation[2],
                                      -mScaleOrientation[3]};
            m = product(product(product(m, expand(rotation(mScaleOrientation))), s), expand(rotation(inverse)));
            // A scale along turned axes is in general no longer a rotation followed by a scale per
            // coordinate axis, so the whole 3x3 part has to be stored.
            matrixForm = true;
        } else {
            m = product(m, s);
        }
    }
    if (centred)
        m = product(m, translation(-mCenter[0], -mCenter[1], -mCenter[2]));
    // The centre adds to the translation even when none was given. With centre (1, 0, 0) and scale
    // 2, m[0][3] is 1 - 2 = -1, so the point x = 1 maps to 2 - 1 = 1 and stays fixed.
    if (translated || centred)
        local.SetTranslate(Wm4::Vector3<float>(m[0][3], m[1][3], m[2][3]));
    if (matrixForm) {
        local.SetMatrix(Wm4::Matrix3<float>(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1],
                                            m[2][2]));
        // The matrix already contains rotation and scale, so the separate setters below must not
        // run.
        return;
    }
    if (rotated)
        local.SetRotate(r);
    if (scaled) {
        // Equal factors such as (2, 2, 2) are stored as one uniform scale; (2, 2, 1) needs the
        // form per axis.
        if (mScale[0] == mScale[1] && mScale[1] == mScale[2])
            local.SetUniformScale(mScale[0]);
        else
            local.SetScale(Wm4::Vector3<float>(mScale[0], mScale[1], mScale[2]));
    }
}

std::unique_ptr<tNodeItem> TransformParser::build(const VrmlTokenLocation& location)
{
    // This must come before GroupParser::build, which empties mNode.
    if (mNode)
        composeTransform();
    return GroupParser::build(location);
}

LODParser::LODParser()
{
    on<LODParser>("level", [](LODParser& parser, tNodeBodyElement& value) {
        if (!parser.mNode)
            return;
        // Levels count the usable children from 0 in file order, so an entry that readChildren
        // skips takes up no level number.
        int level = 0;
        for (oxSpatial* child : readChildren(value))
            parser.mNode->attachLODChild(level++, child);
    });
}

void LODParser::reset()
{
    mNode = new oxLODNode;
}

std::unique_ptr<tNodeItem> LODParser::build(const VrmlTokenLocation&)
{
    return handOver(mNode, tNodeItem::kGroup);
}

InlineParser::InlineParser(VrmlLoader& loader) : mLoader(loader)
{
    on<InlineParser>("url", [](InlineParser& parser, tNodeBodyElement& value) {
        const tStringArrayElement* urls = readStrings(value);
        if (!urls || urls->texts.empty())
            return;
        if (urls->texts.size() == 1) {
            // A single reference becomes the item itself, without a group around it. If it gives
            // nothing, an empty node stands in, so build still returns an item.
            parser.mNode = parser.mLoader.addXRefComponent(parser.mLoader.resolveInlineUrl(urls->texts[0]));
            if (!parser.mNode)
                parser.mNode = new oxNode;
            return;
        }
        // With several urls, each reference that loads becomes a child and the others are passed
        // over. If none loads, the group stays empty but is still handed over.
        oxPointer<oxNode> node = new oxNode;
        for (const std::string& url : urls->texts) {
            oxPointer<oxSpatial> reference = parser.mLoader.addXRefComponent(parser.mLoader.resolveInlineUrl(url));
            if (reference)
                (void)node->attachChild(reference.get());
        }
        // mNode takes its own reference before the local pointer goes out of scope.
        parser.mNode = node.get();
    });
}

void InlineParser::reset()
{
    // Without a url value, or with an empty list, mNode stays null and build returns null.
    mNode = nullptr;
}

std::unique_ptr<tNodeItem> InlineParser::build(const VrmlTokenLocation&)
{
    return handOver(mNode, tNodeItem::kGroup);
}

} // namespace ox::vrml
