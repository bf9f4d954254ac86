/*
 * Draws a handful of fixed shapes from GPU buffers that are filled when a shape is first drawn and
 * reused afterwards. The draw methods share one path: fill the shape's ShapeBuffers while its
 * created flag is unset, bind its vertex buffer, issue an indexed triangle draw, and leave both
 * buffer targets unbound. The two screen quads also remember their last corners on the CPU and
 * upload again only when a caller asks for different ones. The cone is computed here, while the
 * sphere, half sphere, cylinder and disk come from oxStandardMesh through drawBuilt.
 */
#include "rendering/device/oxGLPrimitives.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"

#include <GL/glew.h>

#include <cmath>
#include <vector>

namespace ox {

namespace {

// Two triangles share the diagonal from corner 0 to corner 2, so a corner array must list its
// corners around the outline. The 16-bit type is why the quad draws pass GL_UNSIGNED_SHORT.
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Test created, not the names: release leaves the old names in place after the buffers are gone.
struct ShapeBuffers {
    GLuint vertices = 0;
    GLuint indices = 0;
    GLsizei indexCount = 0;
    bool created = false;

    // A shape that was never drawn owns no buffers, so the destructor can call this without
    // knowing which shapes were used.
    void release()
    {
        if (!created)
            return;
        glDeleteBuffersARB(1, &vertices);
        glDeleteBuffersARB(1, &indices);
        created = false;
    }
};

} // namespace

struct oxGLPrimitives::Impl {
    ShapeBuffers quad;
    // The corners last uploaded, as x, y, z triples. They must mirror the GPU buffer, because
    // drawQuad decides from them whether to upload.
    float quadCorners[12] = {};
    ShapeBuffers texturedQuad;
    // Four corners of five floats: x, y, z, s, t.
    float texturedCorners[20] = {};
    ShapeBuffers unitQuad;
    ShapeBuffers cone;
    ShapeBuffers sphere;
    ShapeBuffers halfSphere;
    ShapeBuffers cylinder;
    ShapeBuffers disk;
    uint32_t uploads = 0;

    // Positions and indices of a built mesh go to the GPU; the mesh is freed.
    template <class Build>
    void drawBuilt(ShapeBuffers& shape, Build build)
    {
        if (!shape.created) {
            oxAttributes layout;
            layout.SetPositionChannels(3);
            oxStandardMesh builder(layout, false, nullptr);
            oxPointer<oxGeometry> mesh = build(builder);
            // A failed build leaves created unset: nothing is drawn, and the next call builds
            // again.
            if (!mesh || !mesh->getVertexBuffer() || !mesh->getIndexBuffer())
                return;
            const oxVertexBuffer& vertices = *mesh->getVertexBuffer();
            // Positions are repacked to three floats per vertex because drawPositions reads the
            // buffer without gaps.
            std::vector<float> positions;
            positions.reserve(std::size_t(vertices.GetVertexQuantity()) * 3);
            for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
                const float* p = vertices.PositionTuple(i);
                positions.insert(positions.end(), {p[0], p[1], p[2]});
            }
            const oxIndexBuffer& indices = *mesh->getIndexBuffer();
            // The indices are taken as 32-bit values, which has to agree with the GL_UNSIGNED_INT
            // of the draw below.
            create(shape, GLsizeiptr(positions.size() * sizeof(float)), positions.data(),
                   GLsizeiptr(std::size_t(indices.GetIndexQuantity()) * sizeof(uint32_t)), indices.getData(),
                   GLsizei(indices.GetIndexQuantity()));
        }
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, shape.vertices);
        drawPositions(shape, -1, GL_UNSIGNED_INT);
    }

    // Replaces the whole content of the buffer and leaves it bound to target. The first draw of a
    // shape therefore adds two to the count (vertices and indices), and a later change of corners
    // adds one.
    void upload(GLenum target, GLuint buffer, GLsizeiptr bytes, const void* data)
    {
        glBindBufferARB(target, buffer);
        glBufferDataARB(target, bytes, data, GL_STATIC_DRAW_ARB);
        ++uploads;
    }

    // Call this only while created is unset: it generates new names over the old ones without
    // deleting them.
    void create(ShapeBuffers& shape, GLsizeiptr vertexBytes, const void* vertices, GLsizeiptr indexBytes,
                const void* indices, GLsizei indexCount)
    {
        glGenBuffersARB(1, &shape.vertices);
        glGenBuffersARB(1, &shape.indices);
        upload(GL_ARRAY_BUFFER_ARB, shape.vertices, vertexBytes, vertices);
        upload(GL_ELEMENT_ARRAY_BUFFER_ARB, shape.indices, indexBytes, indices);
        shape.indexCount = indexCount;
        shape.created = true;
    }

    // The caller must have bound the shape's vertex buffer to GL_ARRAY_BUFFER_ARB. The pointer
    // calls take their source from that binding and read the null pointer as offset 0 inside it.
    static void drawPositions(const ShapeBuffers& shape, int32_t location, GLenum indexType)
    {
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, shape.indices);
        if (location == -1) {
            glEnableClientState(GL_VERTEX_ARRAY);
            // Stride 0 means tightly packed, which equals the 12 bytes given explicitly in the
            // other branch.
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glDrawElements(GL_TRIANGLES, shape.indexCount, indexType, nullptr);
            glDisableClientState(GL_VERTEX_ARRAY);
        } else {
            glEnableVertexAttribArray(GLuint(location));
            glVertexAttribPointer(GLuint(location), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glDrawElements(GL_TRIANGLES, shape.indexCount, indexType, nullptr);
            glDisableVertexAttribArray(GLuint(location));
        }
        // If a buffer stayed bound, later code that passes client memory would have its addresses
        // read as buffer offsets.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    }
};

namespace {

// Counter-clockwise when x0 < x1 and y0 < y1. The places 0, 1, 3 and 7 hold x0, y0, x1 and y1, and
// drawQuad compares exactly those, so a new order here needs new places there.
void setQuadCorners(float* corners, float x0, float x1, float y0, float y1, float depth)
{
    const float values[12] = {x0, y0, depth, x1, y0, depth, x1, y1, depth, x0, y1, depth};
    for (int i = 0; i < 12; ++i)
        corners[i] = values[i];
}

// With five floats per corner, x1 first appears at 5, s1 at 8, y1 at 11 and t1 at 14. The
// comparison in drawTexturedQuad depends on these places.
void setTexturedCorners(float* corners, float x0, float x1, float y0, float y1, float s0, float s1, float t0,
                        float t1, float depth)
{
    const float values[20] = {x0, y0, depth, s0, t0, x1, y0, depth, s1, t0,
                              x1, y1, depth, s1, t1, x0, y1, depth, s0, t1};
    for (int i = 0; i < 20; ++i)
        corners[i] = values[i];
}

} // namespace

oxGLPrimitives::oxGLPrimitives() : mImpl(std::make_unique<Impl>()) {}

oxGLPrimitives::~oxGLPrimitives()
{
    // The buffers belong to the context that is current now; leaving them
    // would leak GPU memory for each renderer ever made.
    mImpl->quad.release();
    mImpl->texturedQuad.release();
    mImpl->unitQuad.release();
    mImpl->cone.release();
    mImpl->sphere.release();
    mImpl->halfSphere.release();
    mImpl->cylinder.release();
    mImpl->disk.release();
}

uint32_t oxGLPrimitives::getUploadCount() const
{
    return mImpl->uploads;
}

void oxGLPrimitives::drawQuad(int32_t positionLocation, float x0, float x1, float y0, float y1, float depth)
{
    Impl& d = *mImpl;
    if (!d.quad.created) {
        setQuadCorners(d.quadCorners, x0, x1, y0, y1, depth);
        d.create(d.quad, sizeof d.quadCorners, d.quadCorners, sizeof kQuadIndices, kQuadIndices, 6);
    } else {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, d.quad.vertices);
        const float* c = d.quadCorners;
        // One buffer serves all callers, so two different rectangles drawn in turn cause an upload
        // at every switch. The depth is not compared, and c[2] carries the stored one over.
        if (c[0] != x0 || c[1] != y0 || c[3] != x1 || c[7] != y1) {
            setQuadCorners(d.quadCorners, x0, x1, y0, y1, c[2]);
            d.upload(GL_ARRAY_BUFFER_ARB, d.quad.vertices, sizeof d.quadCorners, d.quadCorners);
        }
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, d.quad.vertices);
    Impl::drawPositions(d.quad, positionLocation, GL_UNSIGNED_SHORT);
}

void oxGLPrimitives::drawTexturedQuad(int32_t positionLocation, int32_t texCoordLocation, float x0, float x1,
                                      float y0, float y1, float s0, float s1, float t0, float t1)
{
    Impl& d = *mImpl;
    if (!d.texturedQuad.created) {
        setTexturedCorners(d.texturedCorners, x0, x1, y0, y1, s0, s1, t0, t1, -1.0f);
        d.create(d.texturedQuad, sizeof d.texturedCorners, d.texturedCorners, sizeof kQuadIndices, kQuadIndices, 6);
    } else {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, d.texturedQuad.vertices);
        const float* c = d.texturedCorners;
        // Eight places cover the four edges and the four texture limits once each; the remaining
        // corners repeat these values.
        if (c[0] != x0 || c[1] != y0 || c[3] != s0 || c[4] != t0 || c[5] != x1 || c[8] != s1 || c[11] != y1 ||
            c[14] != t1) {
            setTexturedCorners(d.texturedCorners, x0, x1, y0, y1, s0, s1, t0, t1, 0.0f);
            d.upload(GL_ARRAY_BUFFER_ARB, d.texturedQuad.vertices, sizeof d.texturedCorners, d.texturedCorners);
        }
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, d.texturedQuad.vertices);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, d.texturedQuad.indices);
    // A location of -1 skips the attribute here, without the fixed-function path that
    // drawPositions has.
    if (positionLocation != -1) {
        glEnableVertexAttribArray(GLuint(positionLocation));
        glVertexAttribPointer(GLuint(positionLocation), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    }
    if (texCoordLocation != -1) {
        glEnableVertexAttribArray(GLuint(texCoordLocation));
        // Texture coordinates follow three position floats, so they start 3 * 4 = 12 bytes into
        // each 20-byte vertex.
        glVertexAttribPointer(GLuint(texCoordLocation), 2, GL_FLOAT, GL_FALSE, 20,
                              reinterpret_cast<const void*>(12));
    }
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    if (positionLocation != -1)
        glDisableVertexAttribArray(GLuint(positionLocation));
    if (texCoordLocation != -1)
        glDisableVertexAttribArray(GLuint(texCoordLocation));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void oxGLPrimitives::drawTexturedQuad(int32_t positionLocation, int32_t texCoordLocation)
{
    drawTexturedQuad(positionLocation, texCoordLocation, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

void oxGLPrimitives::drawUnitQuad(int32_t positionLocation)
{
    Impl& d = *mImpl;
    // These corners are constant, so nothing has to be compared or uploaded after the first draw.
    if (!d.unitQuad.created) {
        const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        d.create(d.unitQuad, sizeof corners, corners, sizeof kQuadIndices, kQuadIndices, 6);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, d.unitQuad.vertices);
    Impl::drawPositions(d.unitQuad, positionLocation, GL_UNSIGNED_SHORT);
}

void oxGLPrimitives::drawUnitCone()
{
    Impl& d = *mImpl;
    if (!d.cone.created) {
        const int n = mTessellation;
        std::vector<float> positions;
        // For n = 20 the rim takes vertices 0 to 19, the centre is 20 and the apex 21. The sides
        // and the base need 20 triangles each, 120 indices in all.
        positions.reserve(std::size_t(n + 2) * 3);
        for (int k = 0; k < n; ++k) {
            const double angle = 2.0 * M_PI * k / n;
            positions.insert(positions.end(), {float(std::cos(angle)), float(std::sin(angle)), 1.0f});
        }
        positions.insert(positions.end(), {0.0f, 0.0f, 1.0f}); // centre of the base
        positions.insert(positions.end(), {0.0f, 0.0f, 0.0f}); // apex
        std::vector<uint32_t> indices;
        indices.reserve(std::size_t(n) * 6);
        // The sides here and the base below are both counter-clockwise seen from outside, so face
        // culling treats the cone as one closed body. The modulo closes the ring: for n = 20 and k
        // = 19 the next corner is 0.
        for (int k = 0; k < n; ++k)
            indices.insert(indices.end(), {uint32_t((k + 1) % n), uint32_t(k), uint32_t(n + 1)});
        for (int k = 0; k < n; ++k)
            indices.insert(indices.end(), {uint32_t(n), uint32_t(k), uint32_t((k + 1) % n)});
        d.create(d.cone, GLsizeiptr(positions.size() * sizeof(float)), positions.data(),
                 GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(), GLsizei(indices.size()));
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, d.cone.vertices);
    Impl::drawPositions(d.cone, -1, GL_UNSIGNED_INT);
}

void oxGLPrimitives::drawUnitSphere()
{
    // The subdivision count matters only when the mesh is built; later draws reuse the buffers and
    // never call the lambda.
    const int n = mTessellation;
    mImpl->drawBuilt(mImpl->sphere, [n](oxStandardMesh& b) { return b.Sphere(n, n, 1.0f); });
}

void oxGLPrimitives::drawUnitHalfSphere()
{
    const int n = mTessellation;
    mImpl->drawBuilt(mImpl->halfSphere, [n](oxStandardMesh& b) { return b.HalfSphere(n, n, 1.0f); });
}

void oxGLPrimitives::drawUnitCylinder()
{
    const int n = mTessellation;
    mImpl->drawBuilt(mImpl->cylinder, [n](oxStandardMesh& b) { return b.Cylinder(n, n, 1.0f, 1.0f, false); });
}

void oxGLPrimitives::drawUnitDisk()
{
    const int n = mTessellation;
    mImpl->drawBuilt(mImpl->disk, [n](oxStandardMesh& b) { return b.Disk(n, n, 1.0f); });
}

} // namespace ox
