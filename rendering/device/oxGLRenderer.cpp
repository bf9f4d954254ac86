/*
 * Implements the renderer on OpenGL: start and shutdown, cached GL state, vertex and index buffer
 * binding, geometry draws, and quads and unit shapes for screen passes. Geometry draws need their
 * buffers on the GPU and bound first, with attribute locations taken from the current shader
 * program. Most quads and the unit shapes go through mPrimitives, inside drawInQuadScissors, which
 * can repeat a draw for several screen rectangles. initializeHardwareRenderer must have succeeded
 * with a context current before anything is drawn, and it can be called again after
 * finalizeHardwareRenderer.
 */
#include "rendering/device/oxGLRenderer.h"

#include "rendering/device/detail/oxGLFilterPrograms.h"
#include "rendering/device/oxGLErrors.h"
#include "rendering/device/oxGLMemoryObserver.h"
#include "rendering/device/oxGLResourceIdentifier.h"
#include "rendering/passes/oxOpenGLPassRenderingContext.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/engine/oxStatisticsCollector.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"
#include "system/oxLog.h"

#include <GL/glew.h>

#include <algorithm>
#include <iostream>

namespace ox {

uint32_t oxGLRenderer::sValidCutPlanesMask = 0xFFFF;

// Indexed by the geometry type, so the order must match the type values. drawGeometry rejects
// types of 7 and above before reading it.
const uint32_t oxGLRenderer::ms_aeObjectType[7] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,  GL_LINE_LOOP,
                                                   GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};

namespace {

// Null when no renderer is installed or the installed one is of another class; the static getters
// pass that null on.
oxGLRenderer* installedRenderer()
{
    return dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
}

// A missing program gives -1, the same answer GL uses for an attribute that a program does not
// read, so callers need one test for both.
int32_t locationOf(const oxShader* program, int attribute)
{
    return program ? program->getAttribLocation(oxShader::AttribName(attribute)) : -1;
}

// The vertex attributes in the order they are enabled: the layout channel,
// how many sets of it a program can see, the first attribute of the
// program's table, and the GL type of integer channels (0 for floats).
struct AttributeRow {
    oxAttributes::Channel channel;
    int sets;
    int firstAttribute;
    GLenum integerType;
};

// Rows with several sets rely on consecutive attribute numbers in oxShader: texture coordinate set
// 3 is looked up as VERTEX_TCOORD0 + 3.
const AttributeRow kAttributeRows[] = {
    {oxAttributes::CH_POSITION, 1, oxShader::VERTEX_POSITION, 0},
    {oxAttributes::CH_BLENDWEIGHT, 1, oxShader::VERTEX_BLEND_WEIGHT, 0},
    {oxAttributes::CH_NORMAL, 1, oxShader::VERTEX_NORMAL, 0},
    {oxAttributes::CH_COLOR, 2, oxShader::VERTEX_COLOR0, 0},
    {oxAttributes::CH_FOG, 1, oxShader::VERTEX_FOG, 0},
    {oxAttributes::CH_PSIZE, 1, oxShader::VERTEX_PSIZE, 0},
    {oxAttributes::CH_BLENDINDICES, 1, oxShader::VERTEX_BLEND_INDICES, 0},
    {oxAttributes::CH_TCOORD, 11, oxShader::VERTEX_TCOORD0, 0},
    {oxAttributes::CH_TANGENT, 1, oxShader::VERTEX_TANGENT, 0},
    {oxAttributes::CH_BITANGENT, 1, oxShader::VERTEX_BITANGENT, 0},
    {oxAttributes::CH_USERBYTE, 4, oxShader::VERTEX_USER_BYTE0, GL_BYTE},
    {oxAttributes::CH_USERUBYTE, 4, oxShader::VERTEX_USER_UBYTE0, GL_UNSIGNED_BYTE},
    {oxAttributes::CH_USERSHORT, 4, oxShader::VERTEX_USER_SHORT0, GL_SHORT},
    {oxAttributes::CH_USERUSHORT, 4, oxShader::VERTEX_USER_USHORT0, GL_UNSIGNED_SHORT},
    {oxAttributes::CH_USERINT, 4, oxShader::VERTEX_USER_INT0, GL_INT},
    {oxAttributes::CH_USERUINT, 4, oxShader::VERTEX_USER_UINT0, GL_UNSIGNED_INT},
};

// Calls visit(location, channels, offset, integerType) for every attribute
// that the layout has and the program reads.
template <class Visit>
void forEachAttribute(const oxAttributes& layout, const oxShader* program, Visit visit)
{
    if (!program)
        return;
    for (const AttributeRow& row : kAttributeRows) {
        // A channel outside the set families counts as a single set. For the others the smaller
        // limit wins: with a GetMaxSets of 8, texture coordinates try 8 sets and not 11, and sets
        // without channels are then skipped.
        const int single = oxAttributes::IsSetFamily(row.channel) ? 0 : 1;
        const int sets = single ? 1 : std::min(row.sets, layout.GetMaxSets(row.channel));
        for (int set = 0; set < sets; ++set) {
            const int channels = layout.GetChannels(row.channel, set);
            if (channels <= 0)
                continue;
            const int32_t location = locationOf(program, row.firstAttribute + set);
            if (location == -1)
                continue;
            visit(GLuint(location), channels, layout.GetOffsetByte(row.channel, set), row.integerType);
        }
    }
}

} // namespace

oxGLRenderer::oxGLRenderer(oxStatisticsCollector* statistics)
    : oxHardwareRendererInterface(statistics),
      mShaderMgr(std::make_unique<oxShaderMgr>()),
      mMemoryObserver(std::make_unique<oxGLMemoryObserver>()),
      mPrimitives(std::make_unique<oxGLPrimitives>()),
      mFilters(std::make_unique<oxGLFilterPrograms>())
{
    // Made in the body, when all members exist, because the texture manager keeps reporting to the
    // observer passed here.
    mTextureMgr = std::make_unique<TextureManager>(mMemoryObserver.get());
}

oxGLRenderer::~oxGLRenderer()
{
    // The pool reports to the observer until its end.
    mTextureMgr.reset();
    mShaderMgr.reset();
}

// Also null between finalizeHardwareRenderer and the next start, since the manager is destroyed
// there.
oxShaderMgr* oxGLRenderer::GetShaderManager()
{
    oxGLRenderer* renderer = installedRenderer();
    return renderer ? renderer->getShaderManager() : nullptr;
}

TextureManager* oxGLRenderer::GetTextureManager()
{
    oxGLRenderer* renderer = installedRenderer();
    return renderer ? renderer->getTextureManager() : nullptr;
}

void oxGLRenderer::initializeHardwareRenderer()
{
    // A finalised renderer started again gets new managers: drawing after a
    // restart must not meet a missing shader manager or pool.
    if (!mShaderMgr)
        mShaderMgr = std::make_unique<oxShaderMgr>();
    if (!mTextureMgr)
        mTextureMgr = std::make_unique<TextureManager>(mMemoryObserver.get());
    // GLEW loads its entry points from the current context: a start before
    // any context exists fails, and must not keep the next start, with a
    // context, from trying again. Until one succeeds every GL call past 1.1
    // would go through a null pointer, so nothing else here runs.
    static bool glewStarted = false;
    // The flag is static, so one successful start serves all renderers of the process, and later
    // starts skip straight to the configuration.
    if (!glewStarted) {
        // This has to be set before glewInit: it makes GLEW load entry points even where the
        // driver does not list the extension.
        glewExperimental = GL_TRUE;
        const GLenum status = glewInit();
        if (status != GLEW_OK) {
            std::cerr << "bad glew init" << std::endl;
            oxLogObject(oxLogType::CRITICAL, "gl", oxLog::msInstance, nullptr)
                << "The OpenGL renderer cannot start GLEW ("
                << reinterpret_cast<const char*>(glewGetErrorString(status))
                << "): is an OpenGL context current? It tries again at its next start";
            // The managers made above stay, but the limits, material infos and filters are not set
            // up until a later start gets past this point.
            return;
        }
        glewStarted = true;
        // glewInit may leave an error behind; it belongs to no caller.
        oxGL::ClearErrors();
    }
    (void)mConfiguration.initializeGLConfiguration();
    GLint value = 0;
    glGetIntegerv(GL_MAX_ELEMENTS_VERTICES, &value);
    mMaxElementsVertices = value;
    glGetIntegerv(GL_MAX_ELEMENTS_INDICES, &value);
    mMaxElementsIndices = value;
    mShaderMgr->analyseMaterialInfos();
    // The filters receive the manager once its material infos are analysed.
    // finalizeHardwareRenderer makes them forget it again before it is destroyed.
    mFilters->lookUp(mShaderMgr.get());
}

// The filters must let go before the shader manager they were given is destroyed. The memory
// observer and the primitives are kept, so shape buffers already on the GPU survive a restart and
// are deleted with the renderer.
void oxGLRenderer::finalizeHardwareRenderer()
{
    oxHardwareRendererInterface::finalizeHardwareRenderer();
    mFilters->forget();
    mShaderMgr.reset();
    mTextureMgr.reset();
    editTextureMap().clear();
}

// Skips the GL call when the cached rectangle already matches. The cache knows only viewports set
// through this class, so after a direct glViewport call use forceGlViewport to bring both back in
// step.
void oxGLRenderer::setGlViewport(int x, int y, int width, int height)
{
    if (mViewport[0] == x && mViewport[1] == y && mViewport[2] == width && mViewport[3] == height)
        return;
    forceGlViewport(x, y, width, height);
}

void oxGLRenderer::forceGlViewport(int x, int y, int width, int height)
{
    glViewport(x, y, width, height);
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = width;
    mViewport[3] = height;
}

void oxGLRenderer::getGlViewport(int& x, int& y, int& width, int& height) const
{
    x = mViewport[0];
    y = mViewport[1];
    width = mViewport[2];
    height = mViewport[3];
}

namespace {

// Bit 4 marks a mask GL has not been given yet: the first call always
// reaches GL, also when it switches every channel off.
constexpr uint8_t kUnknownColorMask = 0x10;

// Any nonzero argument counts as on: (1, 0, 1, 0) and (255, 0, 7, 0) both pack to 1 + 4 = 5.
// Results stay within 0 to 15 and so never equal kUnknownColorMask.
uint8_t packMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return uint8_t((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

} // namespace

void oxGLRenderer::setGlColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if (mColorMask != kUnknownColorMask && mColorMask == packMask(red, green, blue, alpha))
        return;
    forceGlColorMask(red, green, blue, alpha);
}

// Reaches GL whatever the cache says, for use when the mask may have been changed behind this
// class.
void oxGLRenderer::forceGlColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    glColorMask(red ? GL_TRUE : GL_FALSE, green ? GL_TRUE : GL_FALSE, blue ? GL_TRUE : GL_FALSE,
                alpha ? GL_TRUE : GL_FALSE);
    mColorMask = packMask(red, green, blue, alpha);
}

// Lets the vertex colour drive the front diffuse material of fixed-function lighting. The draw
// methods switch it on just around one draw, so it does not reach geometry without colours.
void oxGLRenderer::enableVertexColor(bool on)
{
    if (on) {
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT, GL_DIFFUSE);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
}

void oxGLRenderer::bindVertexBuffer(const oxResourceIdentifier* identifier)
{
    glBindBuffer(GL_ARRAY_BUFFER, oxGLResourceIdentifier::NameOf(identifier));
}

void oxGLRenderer::enableVBuffer(oxVertexBuffer* buffer)
{
    // Attribute offsets without a bound buffer would be read as client
    // addresses by the next draw.
    if (!buffer || !buffer->getIdentifier()) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    // The buffer is bound before the attributes are set, because each pointer call records the
    // buffer bound at that moment.
    bindVertexBuffer(buffer->getIdentifier());
    enableVBufferStatesOnly(buffer->GetAttributes(), mShaderMgr ? mShaderMgr->getCurrent() : nullptr, 0);
}

// The locations to disable are worked out again from the current program, so that program must
// still be the one enableVBuffer saw. After a switch in between, other locations would be disabled
// and the enabled ones left on.
void oxGLRenderer::disableVBuffer(oxVertexBuffer* buffer)
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (buffer)
        disableVBufferStatesOnly(buffer->GetAttributes(), mShaderMgr ? mShaderMgr->getCurrent() : nullptr);
}

// A null buffer unbinds the target, so the indices of an earlier draw cannot be used by mistake.
void oxGLRenderer::enableIBuffer(oxIndexBuffer* buffer)
{
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? oxGLResourceIdentifier::NameOf(buffer->getIdentifier()) : 0);
}

void oxGLRenderer::disableIBuffer()
{
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Expects the vertex buffer to be bound already. With a divisor of 0 attributes advance per
// vertex; with a divisor of 1 they advance once per instance, as per-instance data needs.
void oxGLRenderer::enableVBufferStatesOnly(const oxAttributes& layout, const oxShader* program, uint32_t divisor)
{
    const GLsizei stride = GLsizei(layout.GetChannelQuantityByte());
    forEachAttribute(layout, program, [&](GLuint location, int channels, int offset, GLenum integerType) {
        glEnableVertexAttribArray(location);
        const void* pointer = reinterpret_cast<const void*>(std::intptr_t(offset));
        if (integerType)
            glVertexAttribIPointer(location, channels, integerType, stride, pointer);
        else
            glVertexAttribPointer(location, channels, GL_FLOAT, GL_FALSE, stride, pointer);
        if (divisor > 0)
            glVertexAttribDivisor(location, divisor);
    });
}

// Takes the same layout and program as the enabling call, since both walk the attributes through
// forEachAttribute.
void oxGLRenderer::disableVBufferStatesOnly(const oxAttributes& layout, const oxShader* program)
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    forEachAttribute(layout, program, [](GLuint location, int, int, GLenum) { glDisableVertexAttribArray(location); });
}

// Counts only at the FULL level. Six indices are 2 triangles as GL_TRIANGLES, eight are 4 as
// GL_QUADS, since a quad has four indices and two triangles, and eight are 6 as GL_QUAD_STRIP.
// Other primitives add nothing.
void oxGLRenderer::addTriangles(uint32_t primitive, int32_t indexCount)
{
    oxStatisticsCollector* statistics = getStatisticsCollector();
    if (!statistics || statistics->getInfoLevel() != oxStatisticsCollector::FULL)
        return;
    if (primitive == GL_TRIANGLES)
        statistics->addRendereredTriangles(unsigned(indexCount / 3));
    else if (primitive == GL_QUADS)
        statistics->addRendereredTriangles(unsigned(indexCount / 2));
    else if (primitive == GL_QUAD_STRIP && indexCount > 2)
        statistics->addRendereredTriangles(unsigned(indexCount - 2));
}

// Binds nothing itself: the vertex attributes and the index buffer must already be set up. The
// vertices argument is used only for the residency test and the colour test, and may be null.
void oxGLRenderer::drawGeometry(uint32_t primitive, oxVertexBuffer* vertices, oxIndexBuffer* indices,
                                uint32_t instances)
{
    // Buffers not on the GPU cannot be drawn: the index offset would be read
    // as a client address.
    if (!indices || !indices->getIdentifier() || (vertices && !vertices->getIdentifier()))
        return;
    const bool vertexColor = mVertexColorDiffuse && vertices && vertices->GetAttributes().HasColor(0);
    if (vertexColor)
        enableVertexColor(true);
    const bool wide = indices->GetIndexType() == oxIndexBuffer::IBT_32;
    // GL wants the start in bytes, while the buffer gives it in indices: an offset of 6 becomes 12
    // bytes for 16-bit indices and 24 for 32-bit ones.
    drawGlElements(primitive, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, indices->GetIndexQuantity(),
                   std::size_t(indices->GetOffset()) * (wide ? 4u : 2u), instances);
    if (vertexColor)
        enableVertexColor(false);
    addTriangles(primitive, indices->GetIndexQuantity());
}

// A count of 0 takes the instanced call, which then draws nothing.
void oxGLRenderer::drawGlElements(uint32_t primitive, uint32_t indexType, int32_t count, std::size_t byteOffset,
                                  uint32_t instances)
{
    const void* offset = reinterpret_cast<const void*>(byteOffset);
    if (instances == 1)
        glDrawElements(primitive, count, indexType, offset);
    else
        glDrawElementsInstanced(primitive, count, indexType, offset, GLsizei(instances));
}

// GL adds baseVertex to an index after reading it, so meshes packed into one vertex buffer can
// keep indices that start at 0. The caller says whether colours are present because no vertex
// buffer is passed in.
void oxGLRenderer::drawGlElementsBaseVertex(uint32_t primitive, uint32_t indexType, int32_t count,
                                            std::size_t byteOffset, int32_t baseVertex, bool vertexColours)
{
    const bool vertexColor = mVertexColorDiffuse && vertexColours;
    if (vertexColor)
        enableVertexColor(true);
    glDrawElementsBaseVertex(primitive, count, indexType, reinterpret_cast<const void*>(byteOffset), baseVertex);
    if (vertexColor)
        enableVertexColor(false);
    addTriangles(primitive, count);
}

// A complete draw from upload to unbinding. Loading comes before enabling because enableVBuffer
// needs the identifier; without one it only unbinds, and the draw returns early.
void oxGLRenderer::drawGeometry(oxPointer<oxVertexBuffer>& vertices, oxPointer<oxIndexBuffer>& indices,
                                unsigned int primitive)
{
    loadGPUData(vertices.get(), true);
    enableVBuffer(vertices.get());
    loadGPUData(indices.get(), true);
    enableIBuffer(indices.get());
    drawGeometry(primitive, vertices.get(), indices.get(), 1);
    disableVBuffer(vertices.get());
    disableIBuffer();
}

void oxGLRenderer::drawGeometry(oxBaseGeometry* geometry, unsigned int instances)
{
    // The bound equals the length of ms_aeObjectType, so no type can index past its end.
    if (!geometry || geometry->getGeometryType() >= 7)
        return;
    drawGeometry(ms_aeObjectType[geometry->getGeometryType()], geometry->getVertexBuffer(), geometry->getIndexBuffer(),
                 instances);
}

// Draws the geometry's own indices, then its quad indices, then its quad strips, all from the same
// vertices. Only index buffers are bound here, so the vertex attributes must be set up beforehand
// or by the before callback. Both callbacks run once, around the whole series and not per index
// buffer.
void oxGLRenderer::drawGenericGeometryImplementation(oxOpenGLPassRenderingContext* context, oxGeometry* geometry,
                                                     unsigned int& counter, DrawCallback before, DrawCallback after,
                                                     oxBatchData* batch)
{
    if (!geometry)
        return;
    auto* generic = oxStaticCast<oxGenericGeometry>(geometry);
    // A plain geometry is a generic one without quads or strips.
    const std::size_t strips = generic ? generic->getQuadStrips().size() : 0;
    // With two strips last is 3: pass 0 is the main index buffer, 1 the quads, and 2 and 3 the
    // strips 0 and 1. For a plain geometry last is 0, so generic is never dereferenced in the
    // loop.
    const std::size_t last = generic ? strips + 1 : 0;
    for (std::size_t i = 0; i <= last; ++i) {
        oxIndexBuffer* indices = i == 0   ? geometry->getIndexBuffer()
                                 : i == 1 ? generic->getQuadIndexBuffer()
                                          : generic->getQuadStrips()[i - 2].get();
        // The load comes before the binding, which needs the buffer's GL name.
        if (indices && !indices->isGPUResident())
            loadGPUData(indices, true);
        enableIBuffer(indices);
        if (i == 0) {
            // Called after the main index buffer is bound, and even when that buffer is missing;
            // the draw that follows then returns without drawing.
            if (before)
                before(context, geometry, counter, batch);
            drawGeometry(geometry, 1);
        } else if (indices) {
            drawGeometry(i == 1 ? GL_QUADS : GL_QUAD_STRIP, geometry->getVertexBuffer(), indices, 1);
        }
    }
    if (after)
        after(context, geometry, counter, batch);
}

// Stores the rectangles that later draws are limited to; an empty list removes the limit. The
// bounds and the area use 64 bits because sums and products of 32-bit values could overflow.
void oxGLRenderer::setQuadScissors(std::vector<oxSurfaceRectangle> rectangles)
{
    mQuadScissors = std::move(rectangles);
    int64_t x0 = INT32_MAX;
    int64_t y0 = INT32_MAX;
    int64_t x1 = INT32_MIN;
    int64_t y1 = INT32_MIN;
    int64_t area = 0;
    for (const oxSurfaceRectangle& r : mQuadScissors) {
        x0 = std::min<int64_t>(x0, r.x);
        y0 = std::min<int64_t>(y0, r.y);
        x1 = std::max<int64_t>(x1, int64_t(r.x) + r.width);
        y1 = std::max<int64_t>(y1, int64_t(r.y) + r.height);
        area += int64_t(r.width) * r.height;
    }
    // Sparse means the rectangles fill less than a quarter of their common bounds. Two of 10 x 10
    // at (0, 0) and (90, 90) give 4 * 200 = 800 against 100 * 100 = 10000, so they are sparse.
    // Overlapping parts count twice in the area.
    mQuadScissorsSparse = !mQuadScissors.empty() && 4 * area < (x1 - x0) * (y1 - y0);
}

// Runs draw once per stored rectangle, each time with the scissor cut down to it. The callback
// must be repeatable, and pixels where rectangles overlap are drawn more than once, which shows
// with blending.
template <typename Draw>
void oxGLRenderer::drawInQuadScissors(const Draw& draw, bool shape)
{
    // Draws once without splitting when there is nothing to split, when the caller has no scissor
    // test on, or when a shape meets dense rectangles. A shape costs many more vertices than a
    // quad, so repeating it has to save enough pixels.
    if (mQuadScissors.empty() || (shape && !mQuadScissorsSparse) || !glIsEnabled(GL_SCISSOR_TEST)) {
        draw();
        return;
    }
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    for (const oxSurfaceRectangle& r : mQuadScissors) {
        // The intersection keeps the draw inside the caller's scissor: a box from 0 to 100 and a
        // rectangle from 80 to 130 leave 80 to 100. Empty intersections are skipped.
        const GLint x0 = std::max(box[0], r.x);
        const GLint y0 = std::max(box[1], r.y);
        const GLint x1 = std::min(box[0] + box[2], r.x + r.width);
        const GLint y1 = std::min(box[1] + box[3], r.y + r.height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        glScissor(x0, y0, x1 - x0, y1 - y0);
        draw();
    }
    // The caller's box goes back, since later draws still rely on it.
    glScissor(box[0], box[1], box[2], box[3]);
}

void oxGLRenderer::renderCylinder()
{
    // The unit shapes pass true, so they are split only for sparse rectangles.
    drawInQuadScissors([&] { mPrimitives->drawUnitCylinder(); }, true);
}

void oxGLRenderer::renderCone()
{
    drawInQuadScissors([&] { mPrimitives->drawUnitCone(); }, true);
}

void oxGLRenderer::renderSphere()
{
    drawInQuadScissors([&] { mPrimitives->drawUnitSphere(); }, true);
}

void oxGLRenderer::renderHalfSphere()
{
    drawInQuadScissors([&] { mPrimitives->drawUnitHalfSphere(); }, true);
}

// Null for a missing context, a context without a shader manager, or no current program;
// locationOf then turns it into -1.
oxShader* oxGLRenderer::contextProgram(const oxOpenGLPassRenderingContext* context)
{
    return context && context->mShaderMgr ? context->mShaderMgr->getCurrent() : nullptr;
}

void oxGLRenderer::drawQuadWith(oxShader* program, float x0, float x1, float y0, float y1, float s0, float s1, float t0,
                                float t1)
{
    const int32_t position = locationOf(program, oxShader::VERTEX_POSITION);
    const int32_t texCoord = locationOf(program, oxShader::VERTEX_TCOORD0);
    drawInQuadScissors(
        [&] { mPrimitives->drawTexturedQuad(position, texCoord, x0, x1, y0, y1, s0, s1, t0, t1); });
}

// Sends the four corners in immediate mode, with no buffer and without drawInQuadScissors, so the
// stored rectangles do not limit it.
void oxGLRenderer::drawRectangle(oxShader* program, float x0, float x1, float y0, float y1, float s0, float s1,
                                 float t0, float t1)
{
    const int32_t position = locationOf(program, oxShader::VERTEX_POSITION);
    const int32_t texCoord = locationOf(program, oxShader::VERTEX_TCOORD0);
    const float corners[4][4] = {{x0, y0, s0, t0}, {x1, y0, s1, t0}, {x1, y1, s1, t1}, {x0, y1, s0, t1}};
    glBegin(GL_QUADS);
    for (const auto& corner : corners) {
        // The texture coordinate must come first: GL takes the current attribute values when the
        // vertex is emitted, and with the position at location 0 the next call already emits it.
        if (texCoord != -1)
            glVertexAttrib2f(GLuint(texCoord), corner[2], corner[3]);
        if (position != -1)
            glVertexAttrib3f(GLuint(position), corner[0], corner[1], 0.0f);
        // Only attribute 0 emits a vertex in immediate mode: a position bound
        // elsewhere (or none) still needs one.
        if (position != 0)
            glVertex3f(corner[0], corner[1], 0.0f);
    }
    glEnd();
}

void oxGLRenderer::drawScreenRectangle(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                       float s0, float s1, float t0, float t1)
{
    drawRectangle(contextProgram(context), x0, x1, y0, y1, s0, s1, t0, t1);
}

// Without normalized the coordinates run over the texture's size in texels, as rectangle textures
// need: a 640 x 480 texture gets 0 to 640 and 0 to 480.
void oxGLRenderer::drawScreenRectangle(oxShaderMgr* shaders, float x0, float x1, float y0, float y1, int textureWidth,
                                       int textureHeight, bool normalized)
{
    drawRectangle(shaders ? shaders->getCurrent() : nullptr, x0, x1, y0, y1, 0.0f,
                  normalized ? 1.0f : float(textureWidth), 0.0f, normalized ? 1.0f : float(textureHeight));
}

void oxGLRenderer::drawScreenRectangle(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                       bool normalized)
{
    // Unnormalized coordinates span the viewport size, so they need a context; without one the
    // range falls back to 0 to 1.
    const float s1 = normalized || !context ? 1.0f : float(context->getViewportWidth());
    const float t1 = normalized || !context ? 1.0f : float(context->getViewportHeight());
    drawRectangle(contextProgram(context), x0, x1, y0, y1, 0.0f, s1, 0.0f, t1);
}

// Without a program the location is -1, and the quad is drawn through the fixed-function vertex
// array.
void oxGLRenderer::drawQuad(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1, float z)
{
    const int32_t position = locationOf(contextProgram(context), oxShader::VERTEX_POSITION);
    drawInQuadScissors([&] { mPrimitives->drawQuad(position, x0, x1, y0, y1, z); });
}

void oxGLRenderer::drawFullScreenQuad(oxOpenGLPassRenderingContext* context)
{
    drawQuad(context, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
}

namespace {

struct SubRange {
    float x0, x1, y0, y1;
};

// The part (origin, origin + size) of total, between 0 and 1.
SubRange subRange(const Wm4::Vector2<int>& size, const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total)
{
    // Both sizes of total must be nonzero, as they are divisors. A size of (50, 50) at origin (50,
    // 0) in (100, 100) gives x from 0.5 to 1 and y from 0 to 0.5.
    const float tx = float(total.X());
    const float ty = float(total.Y());
    return {float(origin.X()) / tx, float(origin.X() + size.X()) / tx, float(origin.Y()) / ty,
            float(origin.Y() + size.Y()) / ty};
}

} // namespace

void oxGLRenderer::drawSubScreenQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& size,
                                     const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total)
{
    // The factor 2 and the offset -1 turn the 0 to 1 range into clip space: x from 0.5 to 1
    // becomes 0 to 1, and y from 0 to 0.5 becomes -1 to 0.
    const SubRange r = subRange(size, origin, total);
    drawQuad(context, 2.0f * r.x0 - 1.0f, 2.0f * r.x1 - 1.0f, 2.0f * r.y0 - 1.0f, 2.0f * r.y1 - 1.0f, -1.0f);
}

// Limits the following draws to pixels where a surface was drawn in front of the far plane. The
// depth test must be on for this to work, and depth writes off, or passing fragments replace the
// stored depth with 1. Hand the returned state to endDrawInFrontOfSurfaces.
oxGLRenderer::InFrontOfSurfaces oxGLRenderer::beginDrawInFrontOfSurfaces(const oxOpenGLPassRenderingContext* context)
{
    InFrontOfSurfaces state;
    GLint depthFunction = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    state.depthFunction = depthFunction;
    // All fragments now get depth 1. With GL_GREATER a pixel storing 0.4 passes, while one still
    // at the cleared value 1 fails, because 1 is not greater than 1.
    glDepthRange(1.0, 1.0);
    glDepthFunc(GL_GREATER);
    // A stencil test may count the rejected fragments, and a scissor already
    // set is the caller's.
    if (context && context->mSurfaceRectangleKnown && !glIsEnabled(GL_STENCIL_TEST) &&
        !glIsEnabled(GL_SCISSOR_TEST)) {
        const oxSurfaceRectangle& surfaces = context->mSurfaceRectangle;
        // The rectangle only saves work, as pixels outside it would fail the depth test anyway.
        // Negative sizes are raised to 0 because glScissor reports an error for them.
        glScissor(surfaces.x, surfaces.y, std::max(surfaces.width, 0), std::max(surfaces.height, 0));
        glEnable(GL_SCISSOR_TEST);
        state.scissored = true;
    }
    return state;
}

// The depth function returns to the saved one, but the depth range goes to 0 to 1 whatever it was
// before. The scissor test is switched off only if the begin call switched it on.
void oxGLRenderer::endDrawInFrontOfSurfaces(const InFrontOfSurfaces& state)
{
    if (state.scissored)
        glDisable(GL_SCISSOR_TEST);
    glDepthRange(0.0, 1.0);
    glDepthFunc(GLenum(state.depthFunction));
}

void oxGLRenderer::drawFullScreenTextureQuad(oxOpenGLPassRenderingContext*)
{
    // Takes the program from this renderer's own manager and not from the context; the manager is
    // null after finalizeHardwareRenderer, hence the test.
    drawQuadWith(mShaderMgr ? mShaderMgr->getCurrent() : nullptr, -1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

void oxGLRenderer::drawTexturedQuad(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                                    bool normalized)
{
    const float s1 = normalized || !context ? 1.0f : float(context->getViewportWidth());
    const float t1 = normalized || !context ? 1.0f : float(context->getViewportHeight());
    drawQuadWith(contextProgram(context), x0, x1, y0, y1, 0.0f, s1, 0.0f, t1);
}

// Fills the whole screen with a part of the texture: the range from subRange goes into the texture
// coordinates, and the corners stay at -1 and 1.
void oxGLRenderer::drawFullScreenSubTextureQuad(oxOpenGLPassRenderingContext*, const Wm4::Vector2<int>& size,
                                                const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total)
{
    const SubRange r = subRange(size, origin, total);
    drawQuadWith(mShaderMgr ? mShaderMgr->getCurrent() : nullptr, -1.0f, 1.0f, -1.0f, 1.0f, r.x0, r.x1, r.y0, r.y1);
}

// Uses one range for both corners and texture coordinates, so a part of the texture lands on the
// same part of the screen. For x from 0.5 to 1 the corners run from 0 to 1 and s from 0.5 to 1.
void oxGLRenderer::drawSubScreenTextureQuad(oxOpenGLPassRenderingContext*, const Wm4::Vector2<int>& size,
                                            const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total)
{
    const SubRange r = subRange(size, origin, total);
    drawQuadWith(mShaderMgr ? mShaderMgr->getCurrent() : nullptr, 2.0f * r.x0 - 1.0f, 2.0f * r.x1 - 1.0f,
                 2.0f * r.y0 - 1.0f, 2.0f * r.y1 - 1.0f, r.x0, r.x1, r.y0, r.y1);
}

} // namespace ox
