#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxMaterialInfo.h"
#include "scenegraph/lights/oxLight.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxIlluminationModelBuilderInterface;
class oxLightingDataHelper;
class oxRenderableSpatial;
class oxShader;

// The registry of every GLSL program of the OpenGL device. It reads material
// descriptions and builds one base shader per material, derives variants
// (per object, per pass, per light) by putting define lines in front of a
// base shader's texts, keeps the current shader for the passes, and recompiles in debug
// mode or when a shader file changed. The manager owns every shader. GL
// thread only.
//
// Removing shaders (`cleanCustomMap`, `destroyShaderMap`) and replacing a
// description leave nothing pointing at what went: the variant caches forget
// the shaders, a removed current shader gives way to the default shader, and
// shaders forget a material pass that was deleted.
class OX_RENDERING_API oxShaderMgr {
public:
    static constexpr uint32_t kNoPassShader = 0xFFFFFFFFu;

    oxShaderMgr();
    ~oxShaderMgr();
    oxShaderMgr(const oxShaderMgr&) = delete;
    oxShaderMgr& operator=(const oxShaderMgr&) = delete;

    void setShaderPath(const std::string& path) { mShaderPath = path; }
    const std::string& getShaderPath() const { return mShaderPath; }
    // Every registered shader; base shaders still waiting for their first use
    // are built first, so the map is the whole registry.
    const std::map<std::string, std::unique_ptr<oxShader>>& getShaderMap() const;

    // Reads a material description through the I/O manager's material
    // drivers; a description of the same name is replaced.
    void parseXML(const std::string& xmlName);
    void parseAndAnalyzeXML(const std::string& xmlName);
    // Builds the base shader of every material of the description (its
    // technique "geForce7600_GL", first pass).
    void analyseMaterialInfo(oxMaterialInfo& info);
    // As `analyseMaterialInfo` on every stored description, but a base shader
    // is compiled when first asked for by name (its compile report comes
    // then): a program no frame draws with costs neither time nor the
    // driver's memory. A name already registered is handled at once.
    void analyseMaterialInfos();
    // Names whose base shader waits for its first use.
    std::vector<std::string> getPendingShaderNames() const;
    // Builds and registers the base shader of one material.
    void initializeShaders(const oxMaterialInfo::Pass& pass, const oxMaterialInfo::Material& material);
    void setGLSLCompilationCheckFlags(bool compile, bool link, bool validate);

    oxShader* get(const std::string& name) const;
    // The object's shader metadata may name another registered shader for it.
    oxShader* get(const std::string& name, const oxRenderableSpatial* renderable) const;
    bool use(const std::string& name);
    bool use(oxShader* shader);
    oxShader* getCurrent() const { return mCurrent; }
    oxShader* getDefaultShader() const { return mDefault.get(); }
    // Binds the current shader's program (none when it has no usable
    // program), unbinding first after a switch.
    void activateCurrent();
    void desactivateCurrent();

    // A derived shader: the registered one when the name is taken, null
    // without a registered parent or when it does not compile.
    oxShader* createShader(const std::string& name, const std::string& parentName, const std::string& defines,
                           int32_t version);
    oxShader* create(const std::string& name, const std::string& defines, oxShader* parent, int32_t version);
    // Derives the shader again from the parent; null when it fails (a new
    // shader is then deleted, an existing one keeps its program).
    oxShader* update(oxShader* shader, const std::string& name, const std::string& defines, oxShader* parent,
                     int32_t version);
    // Takes a leading "#version" line off the text; answers it with its line break.
    static std::string manageVersion(std::string& text);

    oxShader* getItemBasedShader(const std::string& baseName, const oxRenderableSpatial* renderable,
                                 const std::string& extraKey, const std::string& extraDefines);
    bool registerItemShaderName(const std::string& name);
    const std::vector<std::string>& getItemShaderNames() const { return mItemShaderNames; }
    void initializeShader(const oxRenderableSpatial* renderable);
    void initializeTriMeshShaderMap(const std::vector<oxRenderableSpatial*>& renderables);
    uint32_t registerItemBasedPassShader(const std::string& name);
    oxShader* getItemBasedPassShader(uint32_t index, const oxRenderableSpatial* renderable);

    // The variant of the base shader of the light's type for this light, its
    // illumination model and lighting data; built on first request and kept
    // for the light (a null answer too) until `clearLightBasedShaders`. The
    // cache holds a reference on the light, so that another light made at
    // the same address never finds this one's variant. `flag` is unused.
    oxShader* getLightBasedShader(oxLight* light, bool flag, const oxIlluminationModelBuilderInterface* model,
                                  const oxLightingDataHelper* lightingData);
    // Empties the light variant cache; the variants stay registered.
    void clearLightBasedShaders() { mLightCache.clear(); }
    void setLightShaderFromType(oxLight::LightType type, const std::string& name) { mLightShaderNames[type] = name; }
    const std::map<oxLight::LightType, std::string>& getLightShaderNames() const { return mLightShaderNames; }

    void setDebugMode(bool on) { mDebugMode = on; }
    bool getDebugMode() const { return mDebugMode; }
    void addDebugDefine(const std::string& define) { mDebugDefines.push_back(define); }
    void clearDebugDefines() { mDebugDefines.clear(); }
    void recompileAllShaders();
    // Reloads the file-based shaders sharing a stage file with the named one,
    // then derives their dependants again.
    void updateShaderCode(const std::string& name);
    // Drops every shader whose name holds "custom" in any letter case.
    void cleanCustomMap(bool releaseContext);
    void destroyShaderMap();

protected:
    // The defines of the light's attenuation, diffuse and specular use.
    static std::string getLightsShaderDefineString(const oxLight* light);

private:
    struct LightVariant {
        oxPointer<oxLight> light;
        oxShader* shader = nullptr;
    };

    struct PendingBase {
        const oxMaterialInfo::Pass* pass;
        const oxMaterialInfo::Material* material;
    };

    std::string debugPrefix() const;
    // Loads one material's base shader; null when it does not load.
    std::unique_ptr<oxShader> loadBaseShader(const oxMaterialInfo::Pass& pass,
                                             const oxMaterialInfo::Material& material) const;
    // Builds the waiting base shader of that name, when there is one and a
    // context to compile it in.
    void buildPending(const std::string& name) const;
    void buildAllPending() const;
    // Forgets every reference to the shaders about to be deleted.
    void forgetShaders(const std::vector<oxShader*>& removed);

    oxShader* mPrevious = nullptr;
    oxShader* mCurrent = nullptr;
    std::unique_ptr<oxShader> mDefault;
    // Lookups are const but may build a waiting base shader.
    mutable std::map<std::string, std::unique_ptr<oxShader>> mShaders;
    // Base shaders analysed and not built yet, by material name, in the order
    // their descriptions listed them (a name given twice keeps both, as an
    // eager build would have met both).
    mutable std::map<std::string, std::vector<PendingBase>> mPending;
    std::string mItemKey;
    std::vector<std::string> mItemShaderNames;
    std::vector<std::string> mDebugDefines;
    std::string mShaderPath = "./resources/shaders/";
    std::vector<std::unique_ptr<oxMaterialInfo>> mMaterialInfos;
    std::vector<std::map<uint32_t, oxShader*>> mPassCaches;
    std::vector<oxShader*> mPassShaders;
    std::map<const oxLight*, LightVariant> mLightCache;
    std::map<oxLight::LightType, std::string> mLightShaderNames = {
        {oxLight::LT_DIRECTIONAL, "directional"}, {oxLight::LT_POINT, "point"}, {oxLight::LT_SPOT, "spot"}};
    bool mCheckCompile = false;
    bool mCheckLink = true;
    bool mCheckValidate = false;
    bool mDebugMode = false;
};

} // namespace ox
