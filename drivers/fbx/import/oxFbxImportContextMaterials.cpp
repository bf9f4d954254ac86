/*
 * Turns the materials, textures and metadata objects attached to a node into scene graph states,
 * each shared between the nodes that use it. convertMaterials builds a list with one entry per
 * material of the node and gets its images from loadTextureImage, which reports what it cannot
 * load and lets the model go on without it. importMetadata sorts the node's metadata objects by
 * name and has readProperties copy their values. The caches are keyed by SDK object pointers or by
 * path strings, so the pointer-keyed ones mean something only while the SDK manager lives.
 */
#include "drivers/fbx/import/oxFbxImportContext.h"

#include "drivers/fbx/oxFBXMeshDriver.h"
#include "platform/fbxsdk/FbxLayer.h"
#include "platform/fbxsdk/FbxNode.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageFormatMode.h"
#include "scenegraph/io/oxImageIOManager.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxTextureFileLocator.h"
#include "scenegraph/metadata/oxInstanceDefId.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <sys/stat.h>

#include <algorithm>

namespace ox {

namespace {

// Metadata objects are recognised by these exact names; importMetadata passes over any other.
const char kComponentMetadata[] = "com.3dtrelk:componentmetadata";
const char kInstanceMetadata[] = "com.3dtrelk:instancemetadata";
const char kInstanceDefinition[] = "com.3dtrelk:instancedefinitionid";

Wm4::ColorRGB colourOf(const fbx::FbxProperty& property)
{
    const fbx::FbxDouble3 value = property.Get<fbx::FbxDouble3>();
    return Wm4::ColorRGB(float(value[0]), float(value[1]), float(value[2]));
}

} // namespace

int oxFbxImportContext::convertMaterials(fbx::FbxNode* node, oxFbxMaterialList& materials)
{
    const int count = node->GetMaterialCount();
    // A node without materials leaves the list untouched, so it keeps what it inherited from its
    // parent.
    if (count == 0)
        return 0;
    materials.clear();
    for (int i = 0; i < count; ++i) {
        fbx::FbxSurfaceMaterial* material = node->GetMaterial(i);
        // Lambert materials (3DS and Collada files and many FBX exporters give
        // nothing else) carry the colours as Phong ones do: only the
        // shininess is Phong's own.
        if (!material || !material->GetClassId().Is(fbx::FbxSurfaceLambert::ClassId)) {
            // The default fills the slot instead of the material being skipped, so entry i still
            // stands for the node's material i. Skipping number 1 of three would move number 2
            // into its place.
            materials.push_back(oxFbxMaterialEntry{mDefaultMaterial, nullptr, {}});
            continue;
        }
        const auto cached = mMaterialCache.find(material);
        if (cached != mMaterialCache.end()) {
            // The copied entry holds pointers to the same states, so nodes with this material
            // share them, and its textures are not looked up or reported again.
            materials.push_back(cached->second);
            continue;
        }
        auto* lambert = static_cast<fbx::FbxSurfaceLambert*>(material);
        oxFbxMaterialEntry entry;
        entry.material = new oxMaterialState;
        entry.material->SetName(material->GetName());
        entry.material->setEmissive(colourOf(lambert->Emissive));
        entry.material->setDiffuse(colourOf(lambert->Diffuse));
        // Transparency is the opposite of alpha: a factor of 0.25 gives an alpha of 0.75.
        entry.material->setAlpha(float(1.0 - lambert->TransparencyFactor.Get<double>()));
        if (material->GetClassId().Is(fbx::FbxSurfacePhong::ClassId))
            entry.material->setShininess(float(static_cast<fbx::FbxSurfacePhong*>(material)->Shininess.Get<double>()));

        std::vector<oxPointer<oxTexture>> textures;
        const fbx::FbxProperty channel = material->FindProperty(fbx::FbxLayerElement::sTextureChannelNames[0]);
        if (channel.IsValid()) {
            const int textureCount = channel.GetSrcObjectCount(fbx::FbxTexture::ClassId);
            for (int t = 0; t < textureCount; ++t) {
                auto* file = static_cast<fbx::FbxFileTexture*>(channel.GetSrcObject(fbx::FbxFileTexture::ClassId, t));
                // The count covers textures of every kind while the fetch asks for file textures,
                // so an index can find none.
                if (!file)
                    continue;
                oxPointer<oxImage> image = loadTextureImage(file->GetFileName());
                if (!image)
                    continue;
                const std::string uvSet = file->UVSet.Get<std::string>();
                // The texture carries its UV set name as its own name for now; the loop below
                // saves it in uvSetNames before renaming the texture after its image.
                oxPointer<oxTexture> texture = new oxTexture(uvSet.c_str(), image.get(), oxTexture::CT_NONE, true);
                texture->setBaseTexType(oxTexture::DIFFUSE);
                texture->SetChannel(-1);
                texture->SetFilterType(oxTexture::LINEAR);
                texture->SetWrapType(0, file->GetWrapModeU() == fbx::FbxTexture::eClamp ? oxTexture::CLAMP
                                                                                         : oxTexture::REPEAT);
                texture->SetWrapType(1, file->GetWrapModeV() == fbx::FbxTexture::eClamp ? oxTexture::CLAMP
                                                                                         : oxTexture::REPEAT);
                texture->SetUVOffset(
                    Wm4::Vector2<float>(float(file->GetTranslationU()), float(file->GetTranslationV())));
                textures.push_back(texture);
            }
        }
        if (!textures.empty()) {
            entry.textures = new oxTextureState;
            entry.textures->SetName(material->GetName());
            // Both lists grow together and hold only textures whose image loaded, so uvSetNames[i]
            // belongs to texture i of the state.
            for (const auto& texture : textures) {
                entry.textures->addTexture(texture.get());
                entry.uvSetNames.push_back(texture->GetName());
                texture->SetName(texture->GetImage()->GetName());
            }
        }
        mMaterialCache.emplace(material, entry);
        materials.push_back(entry);
    }
    return count;
}

// Looks the path up in two steps: first as written in the model, then as the file it was located
// at. Two spellings that lead to the same file, such as an absolute path and a bare name, thus
// decode it once. Null results are kept in both maps.
oxPointer<oxImage> oxFbxImportContext::loadTextureImage(const std::string& utf8Path)
{
    auto named = mImageOfName.find(utf8Path);
    if (named == mImageOfName.end()) {
        // A path of the machine the file was made on falls back to the file
        // of that name beside the model.
        const std::string path = oxTextureFileLocator::locate(utf8Path, mFileFolder);
        // The file calls take the system's character set, while path stays UTF-8 for the error
        // message.
        const std::string key =
            oxStringUtils::convertCharset(path, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
        auto cached = mImageCache.find(key);
        if (cached == mImageCache.end()) {
            // Texture paths come from the file: only a regular file is
            // opened, never a device, pipe or folder that a path could name.
            struct stat info {};
            LoadedImage loaded;
            const bool regular = ::stat(key.c_str(), &info) == 0 && S_ISREG(info.st_mode);
            // The order matters: msInstance is tested before get() is used, and nothing but a
            // regular file reaches the image reader.
            if (!regular || !oxIoManager::msInstance ||
                !oxIoManager::get().getImageIOManager().loadImage(
                    loaded.image, key, oxStringUtils::ExtractFileBaseName(path), oxImageFormatMode(36)) ||
                !loaded.image) {
                loaded.image = nullptr;
                // For a path that is no regular file no reader has run, so the last refusal would
                // be about some other image.
                if (regular)
                    loaded.refusal = oxImageIOManager::lastRefusal();
            }
            // The file does not change within the load: a failure stays one.
            cached = mImageCache.emplace(key, std::move(loaded)).first;
        }
        const std::string& refusal = cached->second.refusal;
        named = mImageOfName
                    .emplace(utf8Path, NamedImage{cached->second.image,
                                                  refusal.empty() ? path : path + " (" + refusal + ")"})
                    .first;
    }
    // Outside the cache lookup on purpose of reporting: a second material naming the same missing
    // file adds its own error, though the file is not tried again.
    if (!named->second.image)
        mDriver.addError(2, named->second.path);
    return named->second.image;
}

void oxFbxImportContext::readProperties(fbx::FbxObject* object, oxVariantMapImpl& values)
{
    for (fbx::FbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        const fbx::FbxPropertyRecord& record = *p.record();
        oxVariant value;
        switch (record.type.GetType()) {
        // The casts settle the sign when widening: the 32 bits FFFFFFFF become 4294967295 here but
        // -1 in the eFbxInt case.
        case fbx::eFbxUInt: value = oxVariant(int64_t(uint32_t(record.integer))); break;
        case fbx::eFbxLongLong:
        case fbx::eFbxULongLong: value = oxVariant(int64_t(record.integer)); break;
        case fbx::eFbxBool: value = oxVariant(record.integer != 0); break;
        case fbx::eFbxInt: value = oxVariant(int64_t(int32_t(record.integer))); break;
        case fbx::eFbxFloat:
        case fbx::eFbxDouble: value = oxVariant(record.numbers[0]); break;
        case fbx::eFbxDouble2: value = oxVariant(record.numbers.data(), 2); break;
        case fbx::eFbxDouble3: value = oxVariant(record.numbers.data(), 3); break;
        case fbx::eFbxDouble4: value = oxVariant(record.numbers.data(), 4); break;
        case fbx::eFbxString: value = oxVariant(record.text); break;
        // Here continue moves on to the next property, so a type without a case adds no empty
        // value to the map.
        default: continue;
        }
        values.multiInsertAndDestroy(record.name, value);
    }
}

void oxFbxImportContext::importMetadata(fbx::FbxNode* node, oxSpatial* spatial)
{
    if (!spatial)
        return;
    oxPointer<oxInstanceMetaData> instance;
    // Makes the instance metadata at first need and attaches it at once. Definition and instance
    // objects may come in either order and still fill the same one, and a node with neither gets
    // none.
    auto instanceMetadata = [&]() -> oxInstanceMetaData* {
        if (!instance) {
            instance = new oxInstanceMetaData;
            spatial->setMetadata(instance.get());
        }
        return instance.get();
    };
    const int count = node->GetSrcObjectCount(fbx::FbxObjectMetaData::ClassId);
    for (int i = 0; i < count; ++i) {
        fbx::FbxObject* object = node->GetSrcObject(fbx::FbxObjectMetaData::ClassId, i);
        const std::string name = object->GetName();
        if (name == kComponentMetadata) {
            // The reference is into the map, so filling it also fills the cache: nodes linked to
            // the same object share one oxSemanticMetaData, read once.
            oxPointer<oxSemanticMetaData>& semantic = mComponentMetadataCache[object];
            if (!semantic) {
                semantic = new oxSemanticMetaData;
                readProperties(object, semantic->edit());
            }
            spatial->setMetadata(semantic.get());
        } else if (name == kInstanceDefinition) {
            oxInstanceMetaData* metadata = instanceMetadata();
            oxPointer<oxInstanceDefId>& definition = mInstanceDefinitionCache[object];
            // The first node with this definition object lends the id of its new metadata to the
            // cache; later nodes are given that same id, which marks them as instances of one
            // definition.
            if (!definition)
                definition = metadata->getInstanceDefId();
            else
                metadata->setInstanceDefId(definition.get());
        } else if (name == kInstanceMetadata) {
            readProperties(object, instanceMetadata()->editMd());
        }
    }
}

} // namespace ox
