/*
 * Builds small scenes by hand and offers a slow rasteriser in double precision to judge the real
 * one by. A test calls addMesh(), passes the returned index to addInstance(), and calls finish()
 * once all instances are in, since that call boxes them for the hierarchy. drawFrame() then
 * renders, and referenceRaster() works out the expected image from the same instances. TestScene
 * owns the buffers, transformations and tree that the hierarchy refers to, so it must outlive the
 * drawing.
 */
#pragma once

// Scenes for the rasteriser tests: meshes with their leaf tables, instances,
// a hierarchy over the instances' world boxes, a camera, and a scalar
// reference rasteriser of the same sampling and depth keys.

#include "softrenderer/engine/srSceneHierarchy.h"
#include "softrenderer/engine/srSourceModelTables.h"
#include "softrenderer/raster/srDrawBuffer.h"
#include "softrenderer/raster/srRasterizer.h"
#include "softrenderer/raster/srRasterizerWorkers.h"

#include "addons/bvh/oxGenericBVHBuilder.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace sr::test {

using V3 = Wm4::Vector3<float>;

// The system starts before the scene graph and stops after it. A TestScene local to a test body is
// destroyed before TearDown(), so its buffers are released while both still run.
class RasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        ox::initializeOxSceneGraph();
    }
    void TearDown() override
    {
        ox::terminateOxSceneGraph();
        ox::terminateOxSystem();
    }
};

// Keeps the data twice: the buffers and tables feed the real rasteriser, while the plain positions
// and indices feed the reference and the world boxes.
struct TestMesh {
    ox::oxPointer<ox::oxVertexBuffer> vertices;
    ox::oxPointer<ox::oxIndexBuffer> indices;
    srSourceModelTables tables;
    std::vector<V3> positions;
    std::vector<int> triangleIndices;
};

// Boxes of the hierarchy builder.
struct BoxList {
    std::vector<ox::oxBBox> boxes;
    unsigned getQuantity() const { return unsigned(boxes.size()); }
    ox::oxBBox getBBox(unsigned i) const { return boxes[i]; }
};

class TestScene {
public:
    // normals: one per position (empty: all (0, 0, 1)).
    unsigned addMesh(const std::vector<V3>& positions, const std::vector<int>& indices,
                     const std::vector<V3>& normals = {})
    {
        auto mesh = std::make_unique<TestMesh>();
        ox::test::oxTestMeshLayout layout;
        layout.normals = true;
        mesh->vertices = ox::test::makeTestVertices(positions, layout);
        // Normals are looked up by vertex number, so a list that is not empty must have at least
        // as many entries as there are positions.
        for (int i = 0; i < int(positions.size()); ++i)
            mesh->vertices->Normal3(i) = normals.empty() ? V3(0, 0, 1) : normals[std::size_t(i)];
        mesh->indices = ox::test::makeTestIndices(indices);
        mesh->tables.build(*mesh->vertices, *mesh->indices);
        mesh->positions = positions;
        mesh->triangleIndices = indices;
        meshes.push_back(std::move(mesh));
        srSceneHierarchy::tSrcModelData model;
        // The local pointer is null after the move, so the mesh has to be reached through the
        // vector.
        meshes.back()->tables.fill(model, *meshes.back()->vertices, *meshes.back()->indices);
        hierarchy.editSrcModels().push_back(model);
        // Meshes and source models grow together, so this one index serves for both lists.
        return unsigned(meshes.size() - 1);
    }

    // material: index, with the drawn flag added.
    void addInstance(unsigned mesh, unsigned id, const V3& translation = V3(0, 0, 0), unsigned material = 0,
                     unsigned extraFlags = 0, unsigned excluded = 0)
    {
        auto transformation = std::make_unique<ox::oxGenericTransformation<float>>();
        if (translation != V3(0, 0, 0))
            transformation->SetTranslate(translation);
        srSceneHierarchy::tInstanceData instance;
        instance.srcModel = mesh;
        instance.id = id;
        // The index shares its word with the flags, so it must stay below the flag bits.
        instance.material = material | srSceneHierarchy::kDrawnFlag | extraFlags;
        instance.excludedCutPlanes = excluded;
        instance.transformation = transformation.get();
        // Moving the unique_ptr leaves the transformation at its address, so the plain pointer
        // stored in the instance stays valid.
        transforms.push_back(std::move(transformation));
        hierarchy.editInstances().push_back(instance);
    }

    void finish()
    {
        // A test that wants its own materials has to add them before finish(); otherwise all
        // instances with index 0 share this one.
        if (hierarchy.getNoMaterials() == 0)
            hierarchy.editMaterials().push_back({0x11223344u, 0x55000000u});
        BoxList list;
        for (const auto& instance : hierarchy.getInstances()) {
            const TestMesh& mesh = *meshes[instance.srcModel];
            ox::oxBBox box;
            for (const V3& p : mesh.positions)
                box.selfUnion(ox::oxBBox(instance.transformation->ApplyForward(p, true)));
            // One box per instance in the same order, so box i belongs to instance i.
            list.boxes.push_back(box);
        }
        ox::oxGenericBVHBuilder builder(list);
        builder.build(sceneBVH);
        // The hierarchy is handed the address of a member, so the scene must not be moved after
        // this.
        hierarchy.setSceneBVH(&sceneBVH);
    }

    std::vector<std::unique_ptr<TestMesh>> meshes;
    std::vector<std::unique_ptr<ox::oxGenericTransformation<float>>> transforms;
    srSceneHierarchy hierarchy;
    ox::oxGenericBVH sceneBVH;
};

// Derives a right-handed frame from two points, which must differ. Looking from the origin down -z
// gives right (1, 0, 0) and up (0, 1, 0).
inline void lookAt(ox::oxCamera& camera, const V3& eye, const V3& target, bool perspective = true, float aspect = 1.0f)
{
    V3 d = target - eye;
    d.Normalize();
    V3 up(0, 1, 0);
    // Within about 8 degrees of the y axis the cross product below would be close to zero and its
    // direction unreliable, so z serves as up instead.
    if (std::fabs(d.Dot(up)) > 0.99f)
        up = V3(0, 0, 1);
    V3 r = d.Cross(up);
    r.Normalize();
    const V3 u = r.Cross(d);
    camera.SetFrame(eye, d, u, r);
    camera.setPerspective(perspective);
    if (perspective)
        camera.SetFrustum(60.0f, aspect, 0.5f, 100.0f);
    else
        camera.SetFrustum(-6.0f * aspect, 6.0f * aspect, -6.0f, 6.0f, 0.5f, 100.0f);
    camera.updateMatrices();
}

// Sizes, clears as the engine does once per frame, and draws.
inline void drawFrame(srRasterizer& rasterizer, srDrawBuffer& buffer, unsigned width, unsigned height)
{
    // The size comes first, so that the clears act on the buffer as it will be drawn. Only the
    // draw buffer is passed on here; whatever else the rasteriser needs must be set by the caller.
    buffer.setScreenSize(width, height);
    buffer.editScreenBuffer().clearBuffers(srScreenBuffer::eDepth | srScreenBuffer::eObjectId);
    buffer.clearTileHierarchies();
    rasterizer.setDrawBuffer(&buffer);
    rasterizer.renderScene();
}

// Row-major copies of one plane over the screen.
inline std::vector<std::uint32_t> planeImage(const srDrawBuffer& buffer, int plane)
{
    // Drops the tile order and any padding, so images drawn with different tile sizes can be
    // compared word by word. A plane of floats comes out as its raw bits.
    std::vector<std::uint32_t> image(std::size_t(buffer.getScreenWidth()) * buffer.getScreenHeight());
    const std::uint32_t* data = buffer.getScreenBuffer().getPlane(plane);
    for (unsigned y = 0; y < buffer.getScreenHeight(); ++y)
        for (unsigned x = 0; x < buffer.getScreenWidth(); ++x)
            image[std::size_t(y) * buffer.getScreenWidth() + x] = data[buffer.pixelIndex(x, y)];
    return image;
}

inline float keyAt(const srDrawBuffer& buffer, unsigned x, unsigned y)
{
    return buffer.getScreenBuffer().getDepth()[buffer.pixelIndex(x, y)];
}
inline std::uint32_t idAt(const srDrawBuffer& buffer, unsigned x, unsigned y)
{
    // Plane 1 holds the object ids. The position must lie on the screen.
    return buffer.getScreenBuffer().getPlane(1)[buffer.pixelIndex(x, y)];
}

// The scalar reference: every drawn triangle of every instance, no culling,
// samples at integer screen positions, depth key 1/w interpolated in screen
// space, strict nearer test. Pixels within `margin` pixels of an edge of a
// triangle that reaches them, or where two surfaces lie within 1e-3 in key,
// are marked ambiguous.
struct ReferenceImage {
    // A key of 0 means that no triangle covers the pixel, and its id is then 0 too, so instances
    // need ids from 1 up. The second key is that of the next surface behind and serves only to
    // detect near ties.
    unsigned width = 0, height = 0;
    std::vector<double> key;
    std::vector<double> second;
    std::vector<std::uint32_t> id;
    std::vector<char> ambiguous;
};

inline ReferenceImage referenceRaster(const TestScene& scene, srRasterizerWorkers& workers, unsigned width,
                                      unsigned height, double margin = 2e-3, bool perspective = true)
{
    ReferenceImage image;
    image.width = width;
    image.height = height;
    const std::size_t n = std::size_t(width) * height;
    image.key.assign(n, 0.0);
    image.second.assign(n, 0.0);
    image.id.assign(n, 0);
    image.ambiguous.assign(n, 0);
    for (const auto& instance : scene.hierarchy.getInstances()) {
        srInstanceProjection record;
        // Uses the workers' own projection, so both images start from the same screen coordinates.
        // The workers must already have their camera set, and `perspective` has to match it.
        workers.computeProjection(instance.transformation, record);
        const TestMesh& mesh = *scene.meshes[instance.srcModel];
        for (std::size_t t = 0; t + 2 < mesh.triangleIndices.size(); t += 3) {
            double sx[3], sy[3], q[3];
            bool front = true;
            for (int v = 0; v < 3; ++v) {
                const V3& p = mesh.positions[std::size_t(mesh.triangleIndices[t + std::size_t(v)])];
                // Row 0 yields the depth term, rows 1 and 2 the screen x and y, which still have
                // to be divided by that term for a perspective camera.
                auto row = [&](int r) {
                    return double(record.rows[4 * r]) * p[0] + double(record.rows[4 * r + 1]) * p[1] +
                           double(record.rows[4 * r + 2]) * p[2] + double(record.rows[4 * r + 3]);
                };
                const double d = row(0);
                if (perspective) {
                    // There is no clipping: one vertex at or behind the eye drops the whole
                    // triangle. Scenes compared with this image should keep their triangles in
                    // front.
                    front = front && d > 1e-6;
                    q[v] = 1.0 / d;
                    sx[v] = row(1) * q[v];
                    sy[v] = row(2) * q[v];
                } else {
                    // A parallel camera's key is 1 / (z + 1) of the depth
                    // interpolated in screen space.
                    front = front && d + 1.0 > 0.0;
                    q[v] = d + 1.0;
                    sx[v] = row(1);
                    sy[v] = row(2);
                }
            }
            if (!front)
                continue;
            // Twice the signed area. Dividing the edge functions by it makes the weights positive
            // inside for either winding, so back faces are drawn as well. Zero means a degenerate
            // triangle, which would divide by zero.
            const double area = (sx[0] - sx[2]) * (sy[1] - sy[2]) - (sx[2] - sx[1]) * (sy[2] - sy[0]);
            if (area == 0.0)
                continue;
            const double a[3] = {sy[1] - sy[2], sy[2] - sy[0], sy[0] - sy[1]};
            const double b[3] = {sx[2] - sx[1], sx[0] - sx[2], sx[1] - sx[0]};
            const double c[3] = {sx[1] * sy[2] - sx[2] * sy[1], sx[2] * sy[0] - sx[0] * sy[2],
                                 sx[0] * sy[1] - sx[1] * sy[0]};
            // One pixel wider than the triangle, so samples just outside an edge are visited too
            // and can be marked ambiguous.
            const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))) - 1);
            const int x1 = std::min(int(width) - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))) + 1);
            const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))) - 1);
            const int y1 = std::min(int(height) - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))) + 1);
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    double lambda[3], nearest = 1e30;
                    for (int i = 0; i < 3; ++i) {
                        // For (0, 0), (4, 0), (0, 4) the area term is 16 and pixel (1, 1) gets the
                        // weights 0.5, 0.25 and 0.25, which add up to 1.
                        const double e = (a[i] * x + b[i] * y + c[i]) / area;
                        lambda[i] = e;
                        const double gradient = std::sqrt(a[i] * a[i] + b[i] * b[i]) / std::fabs(area);
                        // Dividing by the gradient turns a weight into a distance in pixels. In
                        // the example above 0.25 / 0.25 puts the sample 1 pixel from the edge on x
                        // = 0; a negative value lies outside.
                        nearest = std::min(nearest, e / gradient);
                    }
                    const std::size_t pixel = std::size_t(y) * width + std::size_t(x);
                    // Comes before the rejection below, because a sample barely outside is as
                    // doubtful as one barely inside.
                    if (std::fabs(nearest) <= margin)
                        image.ambiguous[pixel] = 1;
                    if (nearest < 0.0)
                        continue;
                    const double interpolated = lambda[0] * q[0] + lambda[1] * q[1] + lambda[2] * q[2];
                    // In the parallel case depth + 1 is what runs linearly over the screen, so it
                    // is inverted only now: an interpolated 1.25 gives the key 0.8.
                    const double key = perspective ? interpolated : 1.0 / interpolated;
                    // Keys 0.2, 0.5, 0.3 in this order end as nearest 0.5 and second 0.3. An equal
                    // key keeps the earlier id but becomes the second key, so the tie is marked
                    // ambiguous afterwards.
                    if (key > image.key[pixel]) {
                        image.second[pixel] = image.key[pixel];
                        image.key[pixel] = key;
                        image.id[pixel] = instance.id;
                    } else if (key > image.second[pixel]) {
                        image.second[pixel] = key;
                    }
                }
        }
    }
    // Runs after all triangles, when both keys are final. The limit is relative: keys 0.1 and
    // 0.09995 differ by less than 0.0001 and count as a tie.
    for (std::size_t pixel = 0; pixel < n; ++pixel)
        if (image.second[pixel] > 0.0 && image.key[pixel] - image.second[pixel] < 1e-3 * image.key[pixel])
            image.ambiguous[pixel] = 1;
    return image;
}

// Random triangles in a box in front of a camera at the origin looking down
// -z, each instance its own id.
inline void randomSoupScene(TestScene& scene, unsigned seed, unsigned instances, unsigned trianglesEach)
{
    std::mt19937 random(seed);
    // Centres reach z = -4 at the nearest and corners add at most 1.5, so every vertex stays at
    // -2.5 or beyond and the reference drops no triangle for lying behind the eye.
    std::uniform_real_distribution<float> where(-4.0f, 4.0f), depth(-12.0f, -4.0f), offset(-1.5f, 1.5f);
    for (unsigned i = 0; i < instances; ++i) {
        std::vector<V3> positions;
        std::vector<int> indices;
        for (unsigned t = 0; t < trianglesEach; ++t) {
            const V3 c(where(random), where(random), depth(random));
            for (int k = 0; k < 3; ++k) {
                indices.push_back(int(positions.size()));
                positions.push_back(c + V3(offset(random), offset(random), offset(random)));
            }
        }
        const unsigned mesh = scene.addMesh(positions, indices);
        // Ids start at 1 because 0 stands for an uncovered pixel. Every third instance keeps a
        // zero translation; the others shift by 0.25 or 0.5.
        scene.addInstance(mesh, i + 1, V3(0.25f * float(i % 3), 0.0f, 0.0f));
    }
    // The scene is complete on return, so any materials of the test's own have to be added before
    // calling this function.
    scene.finish();
}

} // namespace sr::test
