/*
 * Builds GLSL programs from material descriptions, derives variants of them by putting define
 * lines in front of their texts, and keeps both by name. Base shaders are either compiled as soon
 * as a description is analysed or left in mPending until a lookup asks for them, which is why
 * const lookups can compile. Variants are made on request for a renderable, a light or a caller's
 * own defines. mShaders owns the shaders, while the pass slots, the light cache and the current
 * and previous pointers only refer to them, so forgetShaders has to run before a shader is erased.
 * For drawing, use selects a shader and activateCurrent then binds it.
 */
#include "rendering/shading/oxShaderMgr.h"

#include "rendering/lighting/oxLightingDataHelper.h"
#include "rendering/shading/oxIlluminationModelBuilderInterface.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMetadata.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/nodes/oxRenderableSpatial.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <GL/glew.h>

#include <algorithm>
#include <iostream>
#include <set>

namespace ox {

// mDefault has no program and belongs to no map entry. It gives mCurrent a valid target whenever
// no real shader is selected.
oxShaderMgr::oxShaderMgr() : mDefault(std::make_unique<oxShader>(std::string()))
{
    mItemShaderNames.reserve(10);
    mCurrent = mDefault.get();
}

oxShaderMgr::~oxShaderMgr()
{
    // Shaders point to passes inside the material descriptions, so they go before the descriptions
    // do.
    destroyShaderMap();
    mMaterialInfos.clear();
}

// The flags count for later compiles; programs already built are not touched.
void oxShaderMgr::setGLSLCompilationCheckFlags(bool compile, bool link, bool validate)
{
    mCheckCompile = compile;
    mCheckLink = link;
    mCheckValidate = validate;
}

// Text put in front of the stages when a base is loaded or a program recompiled. The debug defines
// are joined as they are, so each must bring its own line break.
std::string oxShaderMgr::debugPrefix() const
{
    if (!mDebugMode)
        return std::string();
    std::string prefix = "#define OX_DEBUG_MODE\n";
    for (const std::string& define : mDebugDefines)
        prefix += define;
    return prefix;
}

// Reads a description, replacing one of the same name. The old one may be erased only after the
// waiting list and the built shaders have let go of its materials and passes.
void oxShaderMgr::parseXML(const std::string& xmlName)
{
    auto it = std::find_if(mMaterialInfos.begin(), mMaterialInfos.end(),
                           [&](const std::unique_ptr<oxMaterialInfo>& info) { return info->getXMLName() == xmlName; });
    if (it != mMaterialInfos.end()) {
        // Base shaders still waiting on the replaced description are built
        // now, as they would have been already: the waiting list must not
        // keep its passes either.
        std::vector<std::string> waiting;
        // Names are collected first because buildPending erases entries from the map this loop
        // walks. A name collected twice does no harm: the second build finds no entry.
        for (const auto& [name, candidates] : mPending)
            for (const PendingBase& candidate : candidates)
                for (const auto& [materialName, material] : (*it)->getMaterials())
                    if (candidate.material == &material)
                        waiting.push_back(name);
        for (const std::string& name : waiting)
            buildPending(name);
        // Shaders built from the replaced description must not keep its passes.
        std::set<const oxMaterialInfo::Pass*> passes;
        // Passes of all techniques are gathered, and shaders are matched by the address of their
        // pass. This has to happen while the description still exists.
        for (const auto& [materialName, material] : (*it)->getMaterials())
            for (const auto& [name, technique] : material.techniques)
                for (const oxMaterialInfo::Pass& pass : technique.passes)
                    passes.insert(&pass);
        for (const auto& [name, shader] : mShaders)
            if (passes.count(shader->getMaterialInfo()))
                shader->clearMaterialInfo();
        mMaterialInfos.erase(it);
    }
    auto info = std::make_unique<oxMaterialInfo>();
    info->updateInfo(xmlName);
    // The new description goes to the end, also when it replaces an older one; parseAndAnalyzeXML
    // relies on finding it there.
    mMaterialInfos.push_back(std::move(info));
}

void oxShaderMgr::parseAndAnalyzeXML(const std::string& xmlName)
{
    parseXML(xmlName);
    analyseMaterialInfo(*mMaterialInfos.back());
}

// Queues the base shaders of all descriptions without compiling them. The entries hold plain
// pointers to pass and material, which stay valid when mMaterialInfos grows, since the vector
// holds the descriptions by pointer. Several materials of one name queue up in the order they were
// met.
void oxShaderMgr::analyseMaterialInfos()
{
    for (const std::unique_ptr<oxMaterialInfo>& info : mMaterialInfos)
        for (const auto& [name, material] : info->getMaterials()) {
            auto technique = material.techniques.find("geForce7600_GL");
            if (technique == material.techniques.end() || technique->second.passes.empty())
                continue;
            const oxMaterialInfo::Pass& pass = technique->second.passes.front();
            std::string type = pass.typeShader;
            // The comparison ignores case: "glsl" and "GLSL" both pass. The conversion works on a
            // copy, so the pass keeps its text.
            oxStringUtils::toUpper(type);
            if (type != "GLSL")
                continue;
            // A name already taken is refused (and reported) at once.
            if (mShaders.count(material.name))
                initializeShaders(pass, material);
            else
                mPending[material.name].push_back(PendingBase{&pass, &material});
        }
}

// Lists the waiting names without building anything, so it needs no context.
std::vector<std::string> oxShaderMgr::getPendingShaderNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, candidates] : mPending)
        names.push_back(name);
    return names;
}

// Builds what is waiting first, so that the caller sees the bases too. Without a current context
// the waiting ones are missing from the map.
const std::map<std::string, std::unique_ptr<oxShader>>& oxShaderMgr::getShaderMap() const
{
    buildAllPending();
    return mShaders;
}

void oxShaderMgr::buildAllPending() const
{
    // The first entry is taken afresh in every round because a build removes it. A round that
    // removes nothing ends the loop, which would otherwise never stop.
    while (!mPending.empty()) {
        const std::size_t before = mPending.size();
        const std::string name = mPending.begin()->first; // the entry goes with the build
        buildPending(name);
        // Without a context nothing can be built yet.
        if (mPending.size() == before)
            return;
    }
}

// Compiles the candidates waiting under a name; a name that is not waiting costs one map lookup.
// Every lookup by name comes through here first, so a deferred base appears as if it had been
// built at once.
void oxShaderMgr::buildPending(const std::string& name) const
{
    auto it = mPending.find(name);
    if (it == mPending.end())
        return;
    // Asked for outside any context (a settings change between frames), a
    // compile would fail and lose the program for good: it waits instead.
    if (!glUseProgram || !glGetString(GL_VERSION))
        return;
    // The entry leaves the list before the compiles and does not return. If all candidates fail,
    // later lookups give null instead of compiling again.
    const std::vector<PendingBase> candidates = std::move(it->second);
    mPending.erase(it);
    // The build may fall in the middle of a pass that has bound its program.
    GLint bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    for (const PendingBase& candidate : candidates) {
        std::unique_ptr<oxShader> shader = loadBaseShader(*candidate.pass, *candidate.material);
        if (!shader)
            continue;
        // The first candidate that loads gets the name. With three candidates of which the first
        // fails, the second is registered and the third is compiled, reported and dropped.
        if (mShaders.count(name)) {
            std::cout << "Error in shaders, registering multiple times the same shader " << name << std::endl;
            continue;
        }
        mShaders.emplace(name, std::move(shader));
    }
    glUseProgram(GLuint(bound));
}

// Compiles at once instead of queueing, so the context must be current.
void oxShaderMgr::analyseMaterialInfo(oxMaterialInfo& info)
{
    // One walk in name order: fetching each material by its position would
    // walk the map from its start every time.
    for (const auto& [name, material] : info.getMaterials()) {
        auto technique = material.techniques.find("geForce7600_GL");
        // A material without the technique, or a technique without a pass, has no shader.
        if (technique == material.techniques.end() || technique->second.passes.empty())
            continue;
        initializeShaders(technique->second.passes.front(), material);
    }
}

// Loads one base shader and registers it under the material's name. The name is checked after the
// load, so a duplicate that does not load is not reported as one.
void oxShaderMgr::initializeShaders(const oxMaterialInfo::Pass& pass, const oxMaterialInfo::Material& material)
{
    std::string type = pass.typeShader;
    oxStringUtils::toUpper(type);
    if (type != "GLSL")
        return;
    // A base of this name still waiting was analysed first: it comes first.
    buildPending(material.name);
    std::unique_ptr<oxShader> shader = loadBaseShader(pass, material);
    if (!shader)
        return;
    if (mShaders.count(material.name)) {
        std::cout << "Error in shaders, registering multiple times the same shader " << material.name << std::endl;
        return;
    }
    mShaders.emplace(material.name, std::move(shader));
}

// Returns a loaded shader that is not yet registered, or null when the load fails. The debug
// prefix is taken at this moment, so a base that waited gets the settings valid when it is built.
std::unique_ptr<oxShader> oxShaderMgr::loadBaseShader(const oxMaterialInfo::Pass& pass,
                                                      const oxMaterialInfo::Material& material) const
{
    // An optional stage without a file must stay an empty path, since that is what makes the load
    // skip it. With the folder in front, "" would become the folder itself.
    auto path = [&](const std::string& file) { return file.empty() ? std::string() : mShaderPath + file; };
    auto shader = std::make_unique<oxShader>(std::string());
    shader->setShaderName(material.name);
    // The manager is handed on and not used by the load.
    if (!shader->loadFromFiles(mShaderPath + pass.vertexShader, path(pass.hullShader), path(pass.domainShader),
                               path(pass.geometryShader), mShaderPath + pass.pixelShader, debugPrefix(),
                               const_cast<oxShaderMgr*>(this), mCheckCompile, mCheckLink, mCheckValidate, mShaderPath,
                               &pass))
        return nullptr;
    return shader;
}

// Gives null for an unknown name and for a base that failed to load or still waits for a context.
// The manager keeps ownership of the result.
oxShader* oxShaderMgr::get(const std::string& name) const
{
    buildPending(name);
    auto it = mShaders.find(name);
    return it == mShaders.end() ? nullptr : it->second.get();
}

// Lets a renderable's shader metadata replace the base. Falls back to the base when there is no
// such metadata or its item shader cannot be found.
oxShader* oxShaderMgr::get(const std::string& name, const oxRenderableSpatial* renderable) const
{
    oxShader* base = get(name);
    if (!base || !renderable)
        return base;
    for (uint32_t i = 0; i < renderable->getMetadataQuantity(); ++i) {
        oxMetadataInterface* metadata = renderable->getMetadata(i);
        // The type number is compared first; the RTTI test then makes the static_cast below valid
        // even if another metadata class uses the same number.
        if (!metadata || metadata->GetMetadataType() != oxShaderMetadata::MetadataTypeId ||
            !metadata->IsDerived(oxShaderMetadata::TYPE))
            continue;
        const oxPointer<oxMetadataInterface> hold(metadata);
        // This refers to a string inside the metadata, so the metadata has to live until the
        // lookup is done.
        const std::string& itemName =
            static_cast<oxShaderMetadata*>(metadata)->getItemShaderName(base->getShaderName());
        if (oxShader* item = get(itemName))
            return item;
        // The first shader metadata decides alone; later ones are not consulted.
        break;
    }
    return base;
}

// Selects a shader without binding it; that is left to activateCurrent. A missing name selects
// mDefault, so a caller that ignores the result draws with no program rather than with the last
// one.
bool oxShaderMgr::use(const std::string& name)
{
    buildPending(name);
    auto it = mShaders.find(name);
    if (it == mShaders.end()) {
        oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr) << name << " is missing";
        mCurrent = mDefault.get();
        return false;
    }
    if (!it->second) {
        mCurrent = mDefault.get();
        oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr)
            << "Warning : shader '" << name << "' type not supported";
        return false;
    }
    // A non-null mPrevious marks a pending switch and makes the next activateCurrent unbind first.
    mPrevious = mCurrent;
    mCurrent = it->second.get();
    return true;
}

// The pointer is stored without a search in mShaders, so a shader from elsewhere must live as long
// as it is selected.
bool oxShaderMgr::use(oxShader* shader)
{
    if (!shader) {
        mCurrent = mDefault.get();
        return false;
    }
    mPrevious = mCurrent;
    mCurrent = shader;
    return true;
}

// Binds the selected shader. The unbinding happens once per switch, as mPrevious is reset; further
// calls only bind again. After desactivateCurrent this does nothing until the next use.
void oxShaderMgr::activateCurrent()
{
    if (!mCurrent)
        return;
    if (mPrevious) {
        glUseProgram(0);
        mPrevious = nullptr;
    }
    // A shader without a program binds none (never the name -1, which GL
    // would refuse, leaving the previous program to draw).
    mCurrent->activate();
}

// Unbinds and drops the selection, so a second call has no effect. The next use then stores a null
// mPrevious, and no further unbinding follows.
void oxShaderMgr::desactivateCurrent()
{
    if (!mCurrent)
        return;
    glUseProgram(0);
    mCurrent = nullptr;
    mPrevious = nullptr;
}

// Cuts a #version line off the start of the text and returns it with its line break. "#version
// 150\nvoid main" gives "#version 150\n" and leaves "void main". A directive further down is not
// found, and a text with no line break is taken whole.
std::string oxShaderMgr::manageVersion(std::string& text)
{
    if (text.compare(0, 8, "#version") != 0)
        return std::string();
    const std::size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    return line + "\n";
}

// Turns a shader into a variant of the parent: the parent's stored texts with define lines in
// front, compiled. Serves both new variants and the refresh of existing ones. Returns null on
// failure, but names, parent name and defines of the shader have been set by then.
oxShader* oxShaderMgr::update(oxShader* shader, const std::string& name, const std::string& defines, oxShader* parent,
                              int32_t version)
{
    if (!parent) {
        std::cerr << "\noxShaderMgr::create : cannot create shader because parent has not been created";
        return nullptr;
    }
    std::string vertex = parent->getVertexData();
    std::string geometry = parent->getGeometryData();
    std::string fragment = parent->getFragmentData();
    shader->setAdditionalInfo(defines);
    // updateShaderCode finds the variants of a reloaded base by this name, and tells bases from
    // variants by whether it is empty.
    shader->setParentName(parent->getShaderName());
    shader->setNames(name + "_autogen_vert", name + "_autogen_frag");
    // GLSL wants #version before everything but comments and white space, so the line is taken off
    // here and put back ahead of the defines.
    std::string vertexVersion = manageVersion(vertex);
    std::string geometryVersion = manageVersion(geometry);
    std::string fragmentVersion = manageVersion(fragment);
    // A version of 1 or more replaces the line in all stages: 330 gives "#version 330". With 0
    // each stage keeps the parent's own line.
    if (version >= 1) {
        const std::string line = "#version " + std::to_string(version) + "\n";
        vertexVersion = geometryVersion = fragmentVersion = line;
    }
    // Read back from the shader because setAdditionalInfo ends the text with a line break; without
    // it the last define would run into the first line of the stage.
    const std::string& info = shader->getAdditionalInfo();
    vertex = vertexVersion + info + vertex;
    fragment = fragmentVersion + info + fragment;
    shader->setVertexShaderSource(vertex);
    shader->setFragmentShaderSource(fragment);
    // An absent geometry stage must stay empty. With version and defines in front it would look
    // like a stage to compile.
    if (!geometry.empty()) {
        geometry = geometryVersion + info + geometry;
        shader->setGeometryShaderSource(geometry);
    }
    if (!shader->updateFromSourceCode(vertex, geometry, fragment, this, mCheckCompile, mCheckLink, mCheckValidate,
                                      parent, mShaderPath))
        return nullptr;
    return shader;
}

// Builds a variant and registers it under the name.
oxShader* oxShaderMgr::create(const std::string& name, const std::string& defines, oxShader* parent, int32_t version)
{
    if (!parent) {
        std::cerr << "\noxShaderMgr::create : cannot create shader because parent has not been created";
        return nullptr;
    }
    // A base waiting under this name is registered first and so keeps the name.
    buildPending(name);
    auto shader = std::make_unique<oxShader>(name);
    // A variant that does not compile is dropped: registered without a
    // program it would draw with whatever program was bound before.
    if (!update(shader.get(), name, defines, parent, version))
        return nullptr;
    // If the name is taken, the registered shader stays and is returned, and the new variant is
    // destroyed on return.
    auto [it, inserted] = mShaders.try_emplace(name, std::move(shader));
    return it->second.get();
}

// A registered name is returned as it stands; parent, defines and version count only when it has
// to be built.
oxShader* oxShaderMgr::createShader(const std::string& name, const std::string& parentName, const std::string& defines,
                                    int32_t version)
{
    if (oxShader* existing = get(name))
        return existing;
    oxShader* parent = get(parentName);
    if (!parent)
        return nullptr;
    return create(name, defines, parent, version);
}

// Gives the variant of a base for one renderable. The key joins base name, custom name and extra
// key: "phong", "Rock" and "_fog" give "phongRock_fog". Defines are not part of it, so renderables
// with equal names share the variant built from the first one's defines.
oxShader* oxShaderMgr::getItemBasedShader(const std::string& baseName, const oxRenderableSpatial* renderable,
                                          const std::string& extraKey, const std::string& extraDefines)
{
    mItemKey.assign(baseName);
    if (renderable)
        mItemKey.append(renderable->getCustomName());
    mItemKey.append(extraKey);
    if (oxShader* existing = get(mItemKey))
        return existing;
    oxShader* parent = get(baseName);
    if (!parent)
        return nullptr;
    // The line break keeps the last custom define apart from the first extra one.
    const std::string defines = (renderable ? renderable->getCustomDefines() : std::string()) + "\n" + extraDefines;
    const std::string key = mItemKey; // create may reuse the buffer
    return create(key, defines, parent, 0);
}

bool oxShaderMgr::registerItemShaderName(const std::string& name)
{
    if (std::find(mItemShaderNames.begin(), mItemShaderNames.end(), name) != mItemShaderNames.end())
        return false;
    mItemShaderNames.push_back(name);
    return true;
}

// Builds the variants of all registered item shader names ahead of drawing; the results stay in
// mShaders for later requests. A null renderable derives nothing, as its key is the base name
// itself.
void oxShaderMgr::initializeShader(const oxRenderableSpatial* renderable)
{
    for (const std::string& name : std::vector<std::string>(mItemShaderNames))
        getItemBasedShader(name, renderable, std::string(), std::string());
}

void oxShaderMgr::initializeTriMeshShaderMap(const std::vector<oxRenderableSpatial*>& renderables)
{
    for (const oxRenderableSpatial* renderable : renderables)
        initializeShader(renderable);
}

// Returns a lasting index for a pass: the first shader gets 0, the next 1, and a repeated name its
// old index. Slots emptied by forgetShaders are passed over, so a shader registered again after
// removal gets a new index.
uint32_t oxShaderMgr::registerItemBasedPassShader(const std::string& name)
{
    for (std::size_t i = 0; i < mPassShaders.size(); ++i)
        if (mPassShaders[i] && mPassShaders[i]->getShaderName() == name)
            return uint32_t(i);
    oxShader* shader = get(name);
    if (!shader)
        return kNoPassShader;
    mPassShaders.push_back(shader);
    // mPassCaches runs parallel to mPassShaders, and one index serves both.
    mPassCaches.resize(mPassShaders.size());
    return uint32_t(mPassShaders.size() - 1);
}

// Finds the variant for a pass by index and the renderable's hash id, which spares putting the key
// string together on each request.
oxShader* oxShaderMgr::getItemBasedPassShader(uint32_t index, const oxRenderableSpatial* renderable)
{
    if (index >= mPassCaches.size() || !renderable)
        return nullptr;
    std::map<uint32_t, oxShader*>& cache = mPassCaches[index];
    auto it = cache.find(renderable->getHashId());
    if (it != cache.end())
        return it->second;
    // A pass shader removed since its registration derives nothing.
    oxShader* passShader = mPassShaders[index];
    oxShader* shader = passShader
                           ? getItemBasedShader(passShader->getShaderName(), renderable, std::string(), std::string())
                           : nullptr;
    // Null is stored too, so a variant that failed to build is not compiled again on each request.
    cache[renderable->getHashId()] = shader;
    return shader;
}

// Yields one complete line per switch. Each define has its counterpart suffix in
// getLightBasedShader; a new one needs both, or lights with different defines would share a
// variant.
std::string oxShaderMgr::getLightsShaderDefineString(const oxLight* light)
{
    std::string defines;
    // A NaN switch counts as on, as any value other than 0 does.
    if (light->getFarOn() != 0.0f)
        defines += "#define FAR_ATTENUATION\n";
    if (light->getDiffuseUsed())
        defines += "#define DIFFUSE_USED\n";
    if (light->getSpecularUsed())
        defines += "#define SPECULAR_USED\n";
    return defines;
}

// Gives the shader for a light. The cache is asked by light alone, so model, lighting data and
// switches matter only until an entry exists.
oxShader* oxShaderMgr::getLightBasedShader(oxLight* light, bool /*flag*/,
                                           const oxIlluminationModelBuilderInterface* model,
                                           const oxLightingDataHelper* lightingData)
{
    if (!light)
        return nullptr;
    auto cached = mLightCache.find(light);
    if (cached != mLightCache.end())
        return cached->second.shader;
    auto baseName = mLightShaderNames.find(light->getType());
    // Not cached, so a name registered later for this light type still takes effect.
    if (baseName == mLightShaderNames.end())
        return nullptr;
    // The name collects what shapes the variant. A cascaded directional light with base "sun" and
    // far and diffuse switches on gives "suncascaded_farAttenuation_DiffuseUsed", followed by
    // model and lighting data texts.
    std::string name = baseName->second;
    if (light->getType() == oxLight::LT_DIRECTIONAL && light->getIsCascaded())
        name += "cascaded";
    if (light->getFarOn() != 0.0f)
        name += "_farAttenuation";
    if (light->getDiffuseUsed())
        name += "_DiffuseUsed";
    if (light->getSpecularUsed())
        name += "_SpecularUsed";
    if (model)
        name += model->getModelName();
    if (lightingData)
        name += lightingData->getLightDataDescription();

    oxShader* shader = get(name);
    if (!shader) {
        std::string defines = getLightsShaderDefineString(light);
        if (lightingData)
            lightingData->addLightingDataShaderCommands(defines);
        if (model)
            defines += model->getShaderCode();
        oxShader* base = get(baseName->second);
        // Without defines a variant would equal its base, so the base itself serves.
        if (defines.empty())
            shader = base;
        else if (base)
            shader = create(name, defines, base, 0);
    }
    // The key is a bare address, which a new light could reuse after the old one is gone; the
    // oxPointer ties the light to its entry. A null shader is cached as well.
    mLightCache[light] = LightVariant{oxPointer<oxLight>(light), shader};
    return shader;
}

// Works from the stored texts of bases and variants without reading files. Bases still waiting are
// not built here; they pick up the prefix when their turn comes.
void oxShaderMgr::recompileAllShaders()
{
    const std::string prefix = debugPrefix();
    for (const auto& [name, shader] : mShaders)
        (void)shader->recompileShader(prefix, this, mCheckCompile, mCheckLink, mCheckValidate);
}

// Reloads from file the named shader and each base that equals it in at least one of the three
// stage names, then rebuilds their variants.
void oxShaderMgr::updateShaderCode(const std::string& name)
{
    const oxShader* changed = get(name);
    if (!changed)
        return;
    // Copies: reloading replaces what the names refer to.
    const std::string vertexName = changed->getVertexName();
    const std::string geometryName = changed->getGeometryName();
    const std::string fragmentName = changed->getFragmentName();
    std::vector<oxShader*> reloaded;
    for (const auto& [shaderName, shader] : mShaders) {
        // Variants have no files of their own, only generated stage names, so they are left to the
        // second loop.
        if (!shader->getParentName().empty())
            continue;
        if (shader->getVertexName() != vertexName && shader->getGeometryName() != geometryName &&
            shader->getFragmentName() != fragmentName)
            continue;
        reloaded.push_back(shader.get());
        const std::string vertex = shader->getVertexName();
        const std::string geometry = shader->getGeometryName();
        const std::string fragment = shader->getFragmentName();
        (void)shader->loadFromFiles(vertex, std::string(), std::string(), geometry, fragment, debugPrefix(), this,
                                    mCheckCompile, mCheckLink, mCheckValidate, mShaderPath, nullptr);
    }
    // Runs after all reloads, so that each variant is derived from its parent's new texts.
    for (const auto& [derivedName, derived] : mShaders)
        for (oxShader* parent : reloaded)
            if (derived->getParentName() == parent->getShaderName()) {
                // A copy, because update hands this text to setAdditionalInfo of the very shader
                // that holds it.
                const std::string info = derived->getAdditionalInfo();
                (void)update(derived.get(), derived->getShaderName(), info, parent, 0);
            }
}

// Clears every reference to shaders about to be destroyed. Must run while they are still owned by
// mShaders, or mCurrent and the caches would be left dangling.
void oxShaderMgr::forgetShaders(const std::vector<oxShader*>& removed)
{
    if (removed.empty())
        return;
    auto gone = [&](const oxShader* shader) {
        return std::find(removed.begin(), removed.end(), shader) != removed.end();
    };
    for (std::map<uint32_t, oxShader*>& cache : mPassCaches)
        for (auto it = cache.begin(); it != cache.end();)
            it = gone(it->second) ? cache.erase(it) : std::next(it);
    for (std::size_t i = 0; i < mPassShaders.size(); ++i)
        if (gone(mPassShaders[i])) {
            // Indices were handed out to the passes: the slot stays, empty.
            mPassShaders[i] = nullptr;
            mPassCaches[i].clear();
        }
    // Forgotten, not cached as null: the next request builds the variant again.
    for (auto it = mLightCache.begin(); it != mLightCache.end();)
        it = gone(it->second.shader) ? mLightCache.erase(it) : std::next(it);
    if (gone(mCurrent))
        mCurrent = mDefault.get();
    // A pending switch stays pending: the next activation still unbinds first.
    if (gone(mPrevious))
        mPrevious = mDefault.get();
}

// Removes all shaders with "custom" in their name in any case: "phongCustomRock" goes, "phong"
// stays. Variants come back on their next request.
void oxShaderMgr::cleanCustomMap(bool releaseContext)
{
    // A waiting base of such a name would have been built and dropped here.
    for (auto it = mPending.begin(); it != mPending.end();)
        it = oxStringUtils::FindCaseInsensitive(it->first, "custom") != std::string::npos ? mPending.erase(it)
                                                                                          : std::next(it);
    std::vector<oxShader*> removed;
    for (const auto& [name, shader] : mShaders)
        if (oxStringUtils::FindCaseInsensitive(name, "custom") != std::string::npos)
            removed.push_back(shader.get());
    forgetShaders(removed);
    for (auto it = mShaders.begin(); it != mShaders.end();) {
        if (oxStringUtils::FindCaseInsensitive(it->first, "custom") == std::string::npos) {
            ++it;
            continue;
        }
        // The GL objects have to be released before the erase destroys the shader.
        if (releaseContext)
            it->second->deleteContext();
        it = mShaders.erase(it);
    }
}

// Empties the waiting list first, so no later lookup can bring a base back. The descriptions
// remain, and mDefault becomes current if the current shader was among those removed.
void oxShaderMgr::destroyShaderMap()
{
    mPending.clear();
    std::vector<oxShader*> removed;
    for (const auto& [name, shader] : mShaders)
        removed.push_back(shader.get());
    forgetShaders(removed);
    mShaders.clear();
}

} // namespace ox
