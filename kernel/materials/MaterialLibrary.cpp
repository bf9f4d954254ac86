/*
 * Builds a fixed set of materials and the sphere their thumbnails are drawn on, and recolours them
 * on request. Entries and sphere are made first, without a renderer; the engine step then attaches
 * the sphere to the thumbnail scene and, for the deferred engine, uploads buffers and textures.
 * Later calls reach an entry by its index, and recolouring an entry ends in a new thumbnail
 * request. Finalizing detaches the sphere through the stored renderer, which must therefore still
 * exist or have been forgotten before.
 */
#include "kernel/materials/MaterialLibrary.h"

#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/meshalgo/oxStandardMesh.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/textures/oxFalloffTexture.h"
#include "scenegraph/textures/oxMixTexture.h"
#include "system/oxAssert.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace kyd {

namespace {

struct BuiltIn {
    const char* id;
    // Untranslated source text: QT_TRANSLATE_NOOP only marks it for extraction, and the lookup is
    // made when the entries are built, with the same empty context.
    const char* guiName;
    float diffuse;
    float specular;
    float specularLevel;
    float shininess;
};

// The row order becomes the entry order, so moving a row changes the index under which its
// material is found.
constexpr BuiltIn kBuiltIns[] = {
    {"Allu", QT_TRANSLATE_NOOP("", "Aluminium"), 1.0f, 1.0f, 1.0f, 55.0f},
    {"BlackPlastic", QT_TRANSLATE_NOOP("", "Plastic"), 0.054f, 0.101f, 2.0f, 33.0f},
    {"rubber", QT_TRANSLATE_NOOP("", "Rubber"), 0.133f, 0.05f, 1.0f, 11.0f},
    {"Verni", QT_TRANSLATE_NOOP("", "Polished metal"), 0.18f, 0.9f, 0.2f, 100.0f},
};

Wm4::ColorRGB grey(float value)
{
    return Wm4::ColorRGB(value, value, value);
}

float clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Every image a texture draws from, the maps of compound textures included.
void collectTextureResources(ox::oxTexture* texture, std::vector<ox::oxDynamicLoadingResource*>& out)
{
    if (!texture)
        return;
    // The compound node itself is not added, only those of its maps that are set.
    if (auto* mix = ox::oxStaticCast<ox::oxMixTexture>(texture)) {
        for (ox::oxTexture* map : {mix->getMap1().get(), mix->getMap2().get(), mix->getMixMap().get()})
            if (map)
                out.push_back(map);
    } else if (auto* falloff = ox::oxStaticCast<ox::oxFalloffTexture>(texture)) {
        for (ox::oxTexture* map : {falloff->getMap1().get(), falloff->getMap2().get()})
            if (map)
                out.push_back(map);
    } else {
        out.push_back(texture);
    }
}

} // namespace

MaterialLibrary::MaterialLibrary() = default;

MaterialLibrary::~MaterialLibrary()
{
    // Drops the library's own references only; taking the sphere out of the thumbnail scene is the
    // work of finalizeMaterialLibrary.
    mEntries.clear();
    mImages.Clear();
    mSphere = nullptr;
}

bool MaterialLibrary::initializeMaterialLibrary()
{
    mEntries.clear();
    for (const BuiltIn& row : kBuiltIns) {
        LibraryMaterial entry;
        entry.material = new ox::oxMaterialState;
        entry.material->setEmissive(grey(0.0f));
        entry.material->setAmbient(grey(0.588f));
        entry.material->setDiffuse(grey(row.diffuse));
        entry.material->setSpecular(grey(row.specular));
        entry.material->setSpecularLevel(row.specularLevel);
        entry.material->setShininess(row.shininess);
        entry.guiName = QCoreApplication::translate("", row.guiName);
        entry.id = QString::fromLatin1(row.id);
        // Taken before any recolouring, so that each later colour change scales from the built
        // value and repeated changes do not add up.
        entry.referenceSpecular = entry.material->getSpecular();
        mEntries.push_back(std::move(entry));
    }
    // On a second call the sphere stays the same object, so one that already hangs in a thumbnail
    // scene is still the one mSphere points at.
    if (!mSphere) {
        ox::oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        ox::oxStandardMesh builder(layout, false, nullptr);
        ox::oxGeometry* sphere = builder.Sphere(32, 32, 10.0f);
        mSphere = sphere;
        if (sphere) {
            sphere->setDirty(0x40, true, false);
            // Drawn by the thumbnail scene only: the resource controller of
            // the view must never free it.
            if (sphere->getVertexBuffer())
                sphere->getVertexBuffer()->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
            if (sphere->getIndexBuffer())
                sphere->getIndexBuffer()->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
            static_cast<ox::oxBaseGeometry*>(sphere)->UpdateMS(true, false, -2);
            sphere->UpdateGS(true);
        }
    }
    return true;
}

void MaterialLibrary::initializeMaterialLibraryOnEngine(oxDMRenderer* renderer)
{
    // Stored even when null: this replaces a renderer set earlier, and finalizing then has no
    // scene to reach.
    mRenderer = renderer;
    if (!renderer)
        return;
    if (renderer->getThumbnailScene() && mSphere)
        renderer->getThumbnailScene()->attachChild(mSphere.get());
    // Only preloading remains from here on, so the other engine types leave with the sphere
    // already attached.
    if (renderer->getEngineType() != oxDMRenderer::DeferredEngine)
        return;
    ox::oxHardwareRendererInterface* hardware = ox::oxRendererInterface::GetHardwareRenderer();
    if (!hardware)
        return;
    if (mSphere) {
        (void)hardware->loadGPUData(mSphere->getVertexBuffer(), false);
        (void)hardware->loadGPUData(mSphere->getIndexBuffer(), false);
    }
    for (const LibraryMaterial& entry : mEntries) {
        if (!entry.texture)
            continue;
        std::vector<ox::oxDynamicLoadingResource*> resources;
        for (unsigned i = 0; i < entry.texture->getNbTexture(); ++i)
            collectTextureResources(entry.texture->editTexture(i), resources);
        for (ox::oxDynamicLoadingResource* resource : resources) {
            // As with the sphere's buffers, the resource is taken out of control before it is
            // loaded.
            resource->setResourceState(ox::oxDynamicLoadingResource::DRS_UNCONTROLLED);
            (void)hardware->loadGPUData(resource, true);
        }
    }
}

void MaterialLibrary::finalizeMaterialLibrary()
{
    // Must run while mSphere is still set, because the pointer tells the scene which child to
    // remove.
    if (mRenderer && mRenderer->getThumbnailScene() && mSphere)
        mRenderer->getThumbnailScene()->removeChild(mSphere.get());
    mSphere = nullptr;
    // Released before the images are counted, since a texture of an entry may hold a reference to
    // a library image.
    mEntries.clear();
    // The names are gathered first so that Remove does not run during the walk over entries(). A
    // count of 1 is taken as the catalog's own reference; an image still used elsewhere has more
    // and stays.
    std::vector<std::string> unused;
    for (const auto& [name, image] : mImages.entries())
        if (image && image->GetReferences() == 1)
            unused.push_back(name);
    for (const std::string& name : unused)
        mImages.Remove(name);
}

const QString& MaterialLibrary::getMaterialId(int index) const
{
    // This getter and the two after it have no way to report a bad index, and operator[] does no
    // bounds check, so the caller has to pass a valid one.
    OX_ASSERT(isValid(index));
    return mEntries[size_t(index)].id;
}

const QString& MaterialLibrary::getMaterialGuiName(int index) const
{
    OX_ASSERT(isValid(index));
    return mEntries[size_t(index)].guiName;
}

unsigned int MaterialLibrary::getThumbnail(int index) const
{
    OX_ASSERT(isValid(index));
    return mEntries[size_t(index)].thumbnailId;
}

bool MaterialLibrary::_getShadingState(int index, ox::oxMaterialState*& material, ox::oxTextureState*& texture) const
{
    if (!isValid(index))
        return false;
    material = mEntries[size_t(index)].material.get();
    // May be null for an entry without texture; the result is true all the same.
    texture = mEntries[size_t(index)].texture.get();
    return true;
}

void MaterialLibrary::updateThumbnail(ThumbnailManager* manager, int index, int width, int height,
                                      ThumbnailManager::ThumbnailPriority priority)
{
    if (!isValid(index)) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "MaterialLibrary::updateThumbnail invalid parameters";
        return;
    }
    if (!manager)
        return;
    LibraryMaterial& entry = mEntries[size_t(index)];
    // The entry's present id goes in and the returned id replaces it; 0 goes in for an entry
    // rebuilt since its last request.
    entry.thumbnailId = manager->requestThumbnail(priority, mSphere.get(), width, height,
                                                  ThumbnailManager::Material{entry.material, entry.texture},
                                                  entry.thumbnailId);
}

// The state need not belong to the entry: the index only selects the reference specular. With an
// index outside the library, such as -1, just the diffuse colour changes.
void MaterialLibrary::changeMaterialColor(ox::oxMaterialState* state, int index, const Wm4::ColorRGB& color) const
{
    if (!state)
        return;
    if (isValid(index)) {
        const Wm4::ColorRGB& reference = mEntries[size_t(index)].referenceSpecular;
        const float referenceMean = (reference.R() + reference.G() + reference.B()) * 0.3333333f;
        const float colourMean = (color.R() + color.G() + color.B()) * 0.33333334f;
        // A black (or blacker than black) colour has no hue to follow: the
        // specular stays the entry's own instead of dividing by zero.
        Wm4::ColorRGB specular = reference;
        if (colourMean > 0.0f) {
            // Scales the colour so that its mean equals the reference mean. For a reference of
            // 0.101 in each channel and the colour (0.6, 0.3, 0), the means are 0.101 and 0.3, the
            // scale is about 0.337 and the specular becomes about (0.202, 0.101, 0). With a
            // reference of 1 the same colour gives (2, 1, 0), which is clamped to (1, 1, 0), so a
            // bright entry can end darker than its reference.
            const float scale = referenceMean / colourMean;
            specular = Wm4::ColorRGB(clamp01(color.R() * scale), clamp01(color.G() * scale),
                                     clamp01(color.B() * scale));
        }
        state->setSpecular(specular);
    }
    state->setDiffuse(color);
}

bool MaterialLibrary::changeMaterialColor(ThumbnailManager* manager, int index, const Wm4::ColorRGB& color)
{
    if (!isValid(index)) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "MaterialLibrary::updateThumbnail invalid parameters";
        return false;
    }
    LibraryMaterial& entry = mEntries[size_t(index)];
    if (!entry.material) {
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "MaterialLibrary::changeMaterialColor null state";
        return false;
    }
    // The colour is applied before the thumbnail is requested, so the request carries the new
    // state. With a null manager the request is skipped, but the colour has changed and the result
    // is true.
    changeMaterialColor(entry.material.get(), index, color);
    updateThumbnail(manager, index, 256, 256, ThumbnailManager::Priority0);
    return true;
}

} // namespace kyd
