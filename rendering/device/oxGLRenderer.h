#pragma once

#include "rendering/oxRenderingApi.h"
#include "rendering/device/oxGLConfiguration.h"
#include "rendering/device/oxGLPrimitives.h"
#include "rendering/device/oxSurfaceRectangle.h"
#include "rendering/device/UberLightDataPackage.h"

#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/textures/oxTexture.h"

#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ox {

class FrameBufferObject;
class TextureManager;
class TextureReference;
class oxAttributes;
class oxBatchContexts;
class oxCutPlane;
class oxFalloffTexture;
class oxGLMemoryObserver;
class oxLight;
class oxMaterialState;
class oxMixTexture;
class oxResourceIdentifier;
class oxShader;
class oxShaderMgr;
class oxTextureState;
struct oxGLFilterPrograms;

// The OpenGL hardware renderer: the one object through which the render
// passes bind buffers, textures and programs and draw. It owns the shader
// manager, the texture pool, the memory observer and the record of the
// context's capabilities, caches a little GL state (viewport, colour mask)
// and moves resource data to the GPU. Everything runs on the thread that
// owns the context. The engine creates it (no GL call), starts it once a
// context is current and finalises it before deleting it.
//
// The caches only see changes made through this class: code that calls
// glViewport or glColorMask itself must use the force forms afterwards.
class OX_RENDERING_API oxGLRenderer : public oxHardwareRendererInterface {
public:
    // Indexed by oxImage::FormatMode (IT_QUANTITY entries).
    static const uint32_t ms_aeImageComponents[oxImage::IT_QUANTITY];
    static const uint32_t ms_aeImageFormats[oxImage::IT_QUANTITY];
    static const uint32_t ms_aeImageTypes[oxImage::IT_QUANTITY];
    static const uint32_t ms_aeNoBytesPerPixel[oxImage::IT_QUANTITY];
    static const uint32_t ms_aeTextureMipmap[oxTexture::MAX_FILTER_TYPES];
    static const uint32_t ms_aeWrapMode[oxTexture::MAX_WRAP_TYPES];
    static const int32_t ms_aeSamplerTypes[6];
    static const uint32_t ms_aeWrapParameters[3];
    // By oxBaseGeometry geometry type 0 to 6.
    static const uint32_t ms_aeObjectType[7];
    static uint32_t sValidCutPlanesMask;

    explicit oxGLRenderer(oxStatisticsCollector* statistics);
    ~oxGLRenderer() override;

    oxShaderMgr* getShaderManager() const { return mShaderMgr.get(); }
    TextureManager* getTextureManager() const { return mTextureMgr.get(); }
    const oxGLConfiguration& getGLConfiguration() const { return mConfiguration; }
    oxGLMemoryObserver* getGLMemoryObserver() const { return mMemoryObserver.get(); }
    const oxGLFilterPrograms& getFilterPrograms() const { return *mFilters; }
    int32_t getMaxElementsVertices() const { return mMaxElementsVertices; }
    int32_t getMaxElementsIndices() const { return mMaxElementsIndices; }
    bool isVertexColorDiffuse() const { return mVertexColorDiffuse; }
    // Null when no GL renderer is installed.
    static oxShaderMgr* GetShaderManager();
    static TextureManager* GetTextureManager();

    // Device start-up and shut-down.
    void initializeHardwareRenderer() override;
    void finalizeHardwareRenderer() override;

    // GL state caches.
    void setGlViewport(int x, int y, int width, int height);
    void forceGlViewport(int x, int y, int width, int height);
    void getGlViewport(int& x, int& y, int& width, int& height) const;
    void setGlColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void forceGlColorMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    // Buffers and vertex attributes.
    void enableVBuffer(oxVertexBuffer* buffer) override;
    void disableVBuffer(oxVertexBuffer* buffer) override;
    void enableIBuffer(oxIndexBuffer* buffer) override;
    void disableIBuffer() override;
    void bindVertexBuffer(const oxResourceIdentifier* identifier);
    // Only the attributes that both the layout and the program have are
    // touched; a null program touches none.
    void enableVBufferStatesOnly(const oxAttributes& layout, const oxShader* program, uint32_t divisor);
    void disableVBufferStatesOnly(const oxAttributes& layout, const oxShader* program);

    // Drawing with the buffers already bound.
    void drawGeometry(uint32_t primitive, oxVertexBuffer* vertices, oxIndexBuffer* indices, uint32_t instances);
    void drawGlElements(uint32_t primitive, uint32_t indexType, int32_t count, std::size_t byteOffset,
                        uint32_t instances);
    // One draw of `count` indices from `byteOffset` in the bound index
    // buffer, each counted from `baseVertex`, as drawGeometry draws a
    // geometry's own (its vertex colours, its triangles in the statistics).
    void drawGlElementsBaseVertex(uint32_t primitive, uint32_t indexType, int32_t count, std::size_t byteOffset,
                                  int32_t baseVertex, bool vertexColours);
    // Loads, binds, draws and unbinds one pair.
    void drawGeometry(oxPointer<oxVertexBuffer>& vertices, oxPointer<oxIndexBuffer>& indices,
                      unsigned int primitive) override;
    void drawGeometry(oxBaseGeometry* geometry, unsigned int instances) override;
    // Triangles, then quads, then each quad strip; the caller binds the vertices.
    void drawGenericGeometryImplementation(oxOpenGLPassRenderingContext* context, oxGeometry* geometry,
                                           unsigned int& counter, DrawCallback before, DrawCallback after,
                                           oxBatchData* batch) override;
    void renderCylinder() override;
    void renderCone() override;
    void renderSphere() override;
    void renderHalfSphere() override;

    // Screen rectangles (immediate mode) and quads (shared buffers), in
    // normalised device coordinates.
    void drawScreenRectangle(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1, float s0,
                             float s1, float t0, float t1) override;
    void drawScreenRectangle(oxShaderMgr* shaders, float x0, float x1, float y0, float y1, int textureWidth,
                             int textureHeight, bool normalized) override;
    void drawScreenRectangle(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                             bool normalized) override;
    void drawQuad(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1, float z) override;
    void drawFullScreenTextureQuad(oxOpenGLPassRenderingContext* context) override;
    // Puts every fragment of the next draws at depth 1 and lets it pass only
    // in front of a surface of the attached scene depth: llvmpipe then
    // rejects the background before the program runs. Where the context
    // knows the rectangle of the scene depth's surfaces, the draws are also
    // cut to it: the fragments outside it would all be rejected, but
    // llvmpipe tests each of them first, over the whole screen for a model
    // that covers a few pixels. Returns what endDrawInFrontOfSurfaces
    // restores with the full depth range.
    struct InFrontOfSurfaces {
        int depthFunction = 0x0201; // GL_LESS
        bool scissored = false;
    };
    static InFrontOfSurfaces beginDrawInFrontOfSurfaces(const oxOpenGLPassRenderingContext* context);
    static void endDrawInFrontOfSurfaces(const InFrontOfSurfaces& state);
    void drawSubScreenTextureQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& size,
                                  const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total) override;
    void drawFullScreenSubTextureQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& size,
                                      const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total) override;
    void drawTexturedQuad(oxOpenGLPassRenderingContext* context, float x0, float x1, float y0, float y1,
                          bool normalized) override;
    void drawFullScreenQuad(oxOpenGLPassRenderingContext* context) override;
    void drawSubScreenQuad(oxOpenGLPassRenderingContext* context, const Wm4::Vector2<int>& size,
                           const Wm4::Vector2<int>& origin, const Wm4::Vector2<int>& total) override;
    // Callers draw the shapes through renderCylinder and its like.
    oxGLPrimitives* getPrimitives() { return nullptr; }
    // While set and the scissor test is on, each quad above and each unit
    // shape (renderSphere and its like, the light volumes) is drawn once
    // inside each of these rectangles (window pixels, disjoint) cut to the
    // scissor box: a few parts of the screen cost no more than their pixels,
    // and a draw blended over itself or counted in the stencil still reaches
    // each pixel once. A unit shape costs its vertices again at each
    // rectangle: it is drawn once, inside the scissor box alone, unless the
    // rectangles leave most of the box out. An empty list draws each once,
    // inside the scissor box alone.
    void setQuadScissors(std::vector<oxSurfaceRectangle> rectangles);
    void clearQuadScissors() { mQuadScissors.clear(); }
    const std::vector<oxSurfaceRectangle>& getQuadScissors() const { return mQuadScissors; }
    void setVertexColorDiffuse(bool on) { mVertexColorDiffuse = on; }

    // Draws the texture over the viewport with "FinalPass", into the frame
    // buffer when one is given. False, drawing nothing, without a shader
    // manager, a texture or that program.
    bool renderToScreenBuffer(oxOpenGLPassRenderingContext* context, const TextureReference& texture,
                              FrameBufferObject* target);
    // World positions rebuilt from the depth texture into the frame buffer.
    // An anonymous depth texture goes back to the pool afterwards; one
    // published under a name stays published. With `skipBackground` the
    // target's depth attachment is that depth texture, pixel for pixel: the
    // pixels where it is clear, which keep the cleared position anyway, are
    // rejected by the depth test before the program runs. Nothing is written
    // to the depth, so reading it while attached is no feedback loop.
    void computeWorldPositions(oxOpenGLPassRenderingContext* context, FrameBufferObject* target,
                               TextureReference& depth, bool skipBackground = false);

    // Texture uploads. Sizes are (width, height, depth) triples per level.
    void onLoad2DTextureWithoutMipMaping(uint32_t& name, oxImage::FormatMode format, const unsigned char* pixels,
                                         const int32_t* sizes, int dimension, int maxMipLevel, float anisotropy,
                                         const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                                         oxTexture::FilterType filter);
    void onLoad2DTextureWithAutomaticMipMaping(uint32_t& name, oxImage::FormatMode format, const unsigned char* pixels,
                                               const int32_t* sizes, int dimension, int maxMipLevel, float anisotropy,
                                               const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                                               oxTexture::FilterType filter);
    void onLoad2DTextureWithManualMipMaping(uint32_t& name, oxImage::FormatMode format,
                                            const unsigned char* const* levels, int lastLevel, const int32_t* sizes,
                                            int dimension, int maxMipLevel, float anisotropy,
                                            const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                                            oxTexture::FilterType filter);
    void onLoad1D3DTexture(uint32_t& name, oxImage::FormatMode format, const unsigned char* pixels,
                           const int32_t* sizes, int dimension, int maxMipLevel, float anisotropy,
                           const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                           oxTexture::FilterType filter);
    // Six faces in GL order, each an array of lastLevel + 1 level pointers.
    void onLoadCubeTexture(uint32_t& name, oxImage::FormatMode format, const unsigned char* const* const* faces,
                           int lastLevel, const int32_t* sizes, int wrapCount, int maxMipLevel, float anisotropy,
                           const Wm4::ColorRGBA& border, const oxTexture::WrapType* wraps,
                           oxTexture::FilterType filter);
    void uploadImageWithManualMipMap(oxImage::FormatMode format, const unsigned char* const* levels, int lastLevel,
                                     const int32_t* sizes, uint32_t target, uint32_t name);
    void TexImage2D(uint32_t name, uint32_t target, int level, int internalFormat, int width, int height, int border,
                    uint32_t format, uint32_t type, const void* pixels);
    void TexImage2D(uint32_t name, uint32_t target, int level, int internalFormat, int width, int height, int border,
                    uint32_t format, uint32_t type, const void* pixels, uint32_t bytesPerPixel);
    void deleteTextures(int count, const uint32_t* names);
    void enableTexture(const oxTexture* texture, const unsigned int& unit) override;
    void disableTexture() override;
    // The byte size of a buffer object, by name, without binding it; 0
    // without the GL 4.5 named query.
    static std::size_t BufferSize(uint32_t name);
    // Byte sizes; the buffer stays bound. A name of 0 creates the buffer.
    void onLoadVBuffer(uint32_t& name, const void* data, std::size_t total, std::size_t offset, std::size_t size);
    void onLoadIBuffer(uint32_t& name, const void* data, std::size_t total, std::size_t offset, std::size_t size);
    // Synchronous load or delete of an uncontrolled resource through its GPU
    // request; both answer false.
    bool loadGPUData(oxDynamicLoadingResource* resource, bool keepCPUData) override;
    bool deleteGPUData(oxDynamicLoadingResource* resource) override;
    bool releaseVBuffer(oxBindable* bindable) override;
    bool releaseIBuffer(oxBindable* bindable) override;
    bool releaseTexture(oxBindable* bindable) override;
    bool releaseLight(oxBindable*) override { return false; }
    // Through the installed renderer; false without one.
    static bool ReleaseVBuffer(oxBindable* bindable);
    static bool ReleaseIBuffer(oxBindable* bindable);
    static bool ReleaseTexture(oxBindable* bindable);
    static bool ReleaseLight(oxBindable* bindable);
    // Release functions of the bindable form (oxBindable::ReleaseFunction).
    static void ReleaseVBufferFunction(oxBindable* bindable) { ReleaseVBuffer(bindable); }
    static void ReleaseIBufferFunction(oxBindable* bindable) { ReleaseIBuffer(bindable); }
    static void ReleaseTextureFunction(oxBindable* bindable) { ReleaseTexture(bindable); }

    // Uniforms. Every value goes by name to the current program of the shader
    // manager named (or, without one, of the installed renderer's manager);
    // names the program does not use are skipped, matrices go as stored.
    // A texture unit counter belongs to the caller: each bound texture takes
    // unit = counter and increments it.
    using TexturePredicate = bool (*)(oxTexture::TexType baseType);
    static bool ShouldEnableTexture(oxTexture::TexType) { return true; }
    // "TransMatrix", "ViewMatrix", "WorldMatrix", "InvTransViewMatrix",
    // "CameraPos", "VertexColorBlendAmount" and "worldNormalizeValue" of an
    // oxGeometry; nothing for other renderables.
    static void SendMatricesAndColorToShader(oxOpenGLPassRenderingContext* context, oxShaderMgr* shaders,
                                             oxRenderableSpatial* renderable);
    // "TransMatrix" and "ViewMatrix" of a geometry.
    static void SendTransMatrix(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                                oxShaderMgr* shaders);
    // A null material sends the default grey one.
    static void SetMaterialToRenderer(oxShaderMgr* shaders, const oxMaterialState* material);
    static void SetDiffuseToRenderer(oxShaderMgr* shaders, const oxMaterialState* material);
    // Binds the state's textures the predicate accepts (and the maps of its
    // mix and fall-off textures) on consecutive units with their uniforms.
    static void SetTexturesToRenderer(const oxTextureState* textures, unsigned int& counter, TexturePredicate accept);
    static void EnableTextures(const oxTextureState* textures, unsigned int& counter);
    // The uniforms of a texture bound on `unit`: sampler, amount, offset and
    // tiling by its base type, or the names of its role in a compound texture.
    static void SendTextureToShader(const oxTexture* texture, unsigned int unit, const oxShader* program);
    // The amount of that base type; answers its prefix ("" for other types,
    // which send nothing).
    static const char* SendSubMapAmount(const oxTexture* texture, int baseType, const oxShader* program);
    static void SendMixTextureToshader(const oxMixTexture* texture, const oxShader* program);
    static void SendFalloffTextureToshader(const oxFalloffTexture* texture, const oxShader* program);
    // "DIFFUSE_" to "OPACITY_" for base types 1 to 64; "" otherwise.
    static const char* GetGlobalTextureTypeName(int baseType);
    // Binds the palette of a GPU-skinned geometry on the next unit.
    static void SendSkinningInfo(oxShaderMgr* shaders, unsigned int& counter, oxRenderableSpatial* renderable);
    // One bit per cut-plane id currently valid; the others are excluded from
    // every geometry.
    static void SetValidCutPlanesMask(uint32_t mask) { sValidCutPlanesMask = mask; }
    static constexpr int kMaxCutPlanes = 16;
    // The enabled planes in list order, the first kMaxCutPlanes of them (the
    // shaders' arrays hold no more; the rest are logged and left out).
    void sendCutPlaneUniforms(oxShaderMgr* shaders, const std::vector<oxCutPlane*>& planes, bool grouped) const;

    // Per-item callbacks of the passes (counter: the texture unit counter).
    static void PreBasicPass(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                             unsigned int& counter, oxBatchData* batch);
    static void PreClassicPass(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                               unsigned int& counter, oxBatchData* batch);
    static void PreClassicPassInstanced(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                                        unsigned int& counter, oxBatchData* batch);
    static void UberSiPass(oxOpenGLPassRenderingContext* context, oxRenderableSpatial* renderable,
                           unsigned int& counter, oxBatchData* batch);
    static void SendLightDataToTransparentShaderUber(oxOpenGLPassRenderingContext* context,
                                                     oxRenderableSpatial* renderable, unsigned int& counter,
                                                     oxBatchData* batch);
    static void SendLightDataToTransparentShaderUberNoOpacity(oxOpenGLPassRenderingContext* context,
                                                              oxRenderableSpatial* renderable, unsigned int& counter,
                                                              oxBatchData* batch);
    static void SubSendLightDataToTransparentShaderUber(oxOpenGLPassRenderingContext*, oxRenderableSpatial*,
                                                        unsigned int&, oxBatchData*)
    {}

    // Packs the lights from `first` on (at most ten, at most eight casting
    // shadows, a shadow-casting point light last) and draws the batches lit
    // by them. Answers how many entries of the list it took (the caller goes
    // on at first + that), -1 for an empty list or a first index past it.
    int32_t drawLightBatch(const std::vector<oxLight*>& lights, std::size_t first,
                           oxOpenGLPassRenderingContext* context, oxBatchContexts& opaque, oxBatchContexts& transparent,
                           uint32_t spotPass, uint32_t directionalPass, uint32_t pointPass, bool drawOpaque);
    // Draws each batch with the item-based program of the light type's pass
    // (1 directional, 2 point, 3 spot; other types draw nothing), opaque ones
    // first when asked, then the transparent ones without depth writes.
    void drawUberLight(int32_t type, UberLightDataPackage& package, oxOpenGLPassRenderingContext* context,
                       oxBatchContexts& opaque, oxBatchContexts& transparent, uint32_t spotPass,
                       uint32_t directionalPass, uint32_t pointPass, bool drawOpaque);
    // The lights of the last drawLightBatch.
    const UberLightDataPackage& getUberLightPackage() const { return mUberLights; }

    // S3TC byte size of one level: whole 4 x 4 blocks, partial ones counted whole.
    static uint32_t CompressedImageSize(oxImage::FormatMode format, int width, int height);
    static bool IsCompressed(oxImage::FormatMode format)
    {
        return format == oxImage::IT_DXT1 || format == oxImage::IT_DXT1_ALPHA || format == oxImage::IT_DXT5;
    }

protected:
    void enableVertexColor(bool on);
    void setTexParameters(uint32_t& name, uint32_t target, uint32_t internalFormat, int maxMipLevel,
                          const Wm4::ColorRGBA& border, oxTexture::FilterType filter, float anisotropy);
    void uploadImageWithoutMipMap(oxImage::FormatMode format, const unsigned char* pixels, const int32_t* sizes,
                                  uint32_t target, uint32_t name);
    void uploadImageWithAutomaticMipMap(oxImage::FormatMode format, const unsigned char* pixels, const int32_t* sizes,
                                        uint32_t target, uint32_t name);

private:
    void setWrapModes(uint32_t target, int axes, const oxTexture::WrapType* wraps);
    // The program the quads of a context draw with: its manager's current one.
    static oxShader* contextProgram(const oxOpenGLPassRenderingContext* context);
    void drawQuadWith(oxShader* program, float x0, float x1, float y0, float y1, float s0, float s1, float t0,
                      float t1);
    void drawRectangle(oxShader* program, float x0, float x1, float y0, float y1, float s0, float s1, float t0,
                       float t1);
    // Calls draw once, or once per quad scissor (see setQuadScissors).
    template <typename Draw>
    void drawInQuadScissors(const Draw& draw, bool shape = false);
    void addTriangles(uint32_t primitive, int32_t indexCount);

    std::unique_ptr<oxShaderMgr> mShaderMgr;
    std::unique_ptr<TextureManager> mTextureMgr;
    std::unique_ptr<oxGLMemoryObserver> mMemoryObserver;
    oxGLConfiguration mConfiguration;
    int32_t mMaxElementsVertices = 0x100000;
    int32_t mMaxElementsIndices = 0x100000;
    // 0x10: no mask given to GL yet, so the first call always reaches it.
    uint8_t mColorMask = 0x10;
    int32_t mViewport[4] = {0, 0, 0, 0};
    bool mVertexColorDiffuse = false;
    std::unique_ptr<oxGLPrimitives> mPrimitives;
    std::unique_ptr<oxGLFilterPrograms> mFilters;
    UberLightDataPackage mUberLights;
    std::vector<oxSurfaceRectangle> mQuadScissors;
    // The rectangles hold less than a quarter of the one around them all.
    bool mQuadScissorsSparse = false;
    // Planes left out at the last report, so that a scene with too many
    // planes is logged once, not every frame.
    mutable std::size_t mReportedExtraCutPlanes = 0;
};

} // namespace ox
