/*
 * Fetches materials and attribute metadata from the CAD kernel behind mInterface and turns them
 * into scene graph objects. getMaterial resolves an entity to a material cached in the session, so
 * entities with the same material or colour id share one object. Metadata starts at
 * createSpatialMetadatas, which calls readSemanticMetadata; that walks kKindsToRead and hands each
 * kind to the reader its entry names. The readers step through the occurrences with
 * searchAttribute and fetch values with readField.
 */
#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "drivers/coretechno/detail/oxCaoSession.h"

#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"

namespace ox {

namespace {

enum FieldType : int { kInteger = 0, kReal = 1, kString = 2 };

// Kinds read into metadata, in this order, with the reader of each.
enum class Reader { Pairs, Records, Single };
struct KindToRead {
    int kind;
    Reader reader;
};
constexpr KindToRead kKindsToRead[] = {
    {7, Reader::Pairs},   {6, Reader::Pairs},   {5, Reader::Pairs},   {2, Reader::Records}, {8, Reader::Records},
    {3, Reader::Records}, {1, Reader::Records}, {9, Reader::Records}, {4, Reader::Single},  {0, Reader::Single},
    {11, Reader::Single}, {10, Reader::Single}, {12, Reader::Single}, {13, Reader::Single},
};
constexpr int kOriginalFileNameKind = 10;

} // namespace

// True does not guarantee a material: after one failed read the cached empty entry makes later
// calls return true with a null pointer, so buildGeometry and buildGeometries test both. A
// material id other than 0 wins over the colour id.
bool oxCaoMeshDriver::getMaterial(Id id, oxPointer<oxMaterialState>& material)
{
    Session& session = *mSession;
    int materialId = 0;
    unsigned colorId = 0;
    if (!mInterface->getMaterialAndColorIds(id, materialId, colorId))
        return false;
    if (materialId != 0) {
        auto [cached, inserted] = session.mMaterials.emplace(materialId, oxPointer<oxMaterialState>());
        if (inserted) {
            Wm4::ColorRGB diffuse, ambient, specular;
            float shininess = 0, alpha = 1, third = 0;
            int extra = 0;
            // The empty entry stays: a material that cannot be read is not asked again.
            if (!mInterface->getMaterialParameters(materialId, diffuse, ambient, specular, shininess, alpha, third,
                                                   extra))
                return false;
            cached->second = createMaterial(diffuse, ambient, specular, shininess, alpha, third);
        }
        material = cached->second;
        return true;
    }
    // Colours have a cache of their own, so material 5 and colour 5 cannot be mixed up. A failed
    // colour lookup leaves its empty entry behind as well.
    auto [cached, inserted] = session.mColors.emplace(int(colorId), oxPointer<oxMaterialState>());
    if (inserted) {
        Wm4::ColorRGB color;
        if (!mInterface->getIndexedColor(int(colorId), color))
            return false;
        // An indexed colour supplies the diffuse part only; the rest comes from the default
        // material, with alpha 1.
        cached->second = createMaterial(color, mDefaultMaterial->getAmbient(), mDefaultMaterial->getSpecular(),
                                        mDefaultMaterial->getShininess(), 1.0f, 0);
    }
    material = cached->second;
    return true;
}

// The caller takes ownership of the new object; getMaterial puts it straight into an oxPointer.
// The specular level is not among the parameters, so it is copied from mDefaultMaterial.
oxMaterialState* oxCaoMeshDriver::createMaterial(const Wm4::ColorRGB& diffuse, const Wm4::ColorRGB& ambient,
                                                 const Wm4::ColorRGB& specular, float shininess, float alpha, float)
{
    auto* material = new oxMaterialState;
    material->setDiffuse(diffuse);
    material->setAmbient(ambient);
    material->setSpecular(specular);
    material->setShininess(shininess);
    material->setAlpha(alpha);
    material->setSpecularLevel(mDefaultMaterial->getSpecularLevel());
    return material;
}

// Takes no entity id: the field is read from the occurrence that the last searchAttribute
// selected, so a successful search has to come first. On false, value is left untouched.
bool oxCaoMeshDriver::readField(int field, int type, oxVariant& value)
{
    switch (type) {
    case kInteger: {
        int number = 0;
        if (!mInterface->getIntegerField(field, number))
            return false;
        value = oxVariant(int64_t(number));
        return true;
    }
    case kReal: {
        double number = 0;
        if (!mInterface->getRealField(field, number))
            return false;
        value = oxVariant(number);
        return true;
    }
    case kString: {
        const char* text = nullptr;
        if (!mInterface->getStringField(field, text) || !text)
            return false;
        value = oxVariant(text);
        return true;
    }
    default: return false;
    }
}

// Handles only kinds with exactly one field. The kind's own name becomes the key, so several
// occurrences insert under the same key, and writeSemanticMetadata looks up these kind names again
// when saving.
void oxCaoMeshDriver::readSingleValues(Id id, int kind, oxVariantMapImpl& values)
{
    uint16_t fieldCount = 0;
    const char* kindName = nullptr;
    if (!mInterface->getAttributeDefinition(kind, fieldCount, kindName) || fieldCount != 1)
        return;
    const std::string key = kindName ? kindName : "";
    int type = 0;
    const char* fieldName = nullptr;
    (void)mInterface->getAttributeFieldDefinition(kind, 0, type, fieldName);
    for (unsigned occurrence = 0; mInterface->searchAttribute(id, kind, occurrence); ++occurrence) {
        oxVariant value;
        if (readField(0, type, value))
            values.multiInsertAndDestroy(key, value, false);
    }
}

// Each readable field becomes one entry keyed by field name, so a kind with 3 fields found twice
// gives up to 6 inserts. Occurrences share their keys and are not kept apart.
void oxCaoMeshDriver::readRecords(Id id, int kind, oxVariantMapImpl& values)
{
    uint16_t fieldCount = 0;
    const char* kindName = nullptr;
    if (!mInterface->getAttributeDefinition(kind, fieldCount, kindName))
        return;
    for (unsigned occurrence = 0; mInterface->searchAttribute(id, kind, occurrence); ++occurrence)
        for (int field = 0; field < int(fieldCount); ++field) {
            int type = 0;
            const char* fieldName = nullptr;
            if (!mInterface->getAttributeFieldDefinition(kind, field, type, fieldName))
                continue;
            const std::string key = fieldName ? fieldName : "";
            oxVariant value;
            if (readField(field, type, value))
                values.multiInsertAndDestroy(key, value, false);
        }
}

// Field 0 is the key and is read as a string; field 1 is the value, read in its declared type. An
// occurrence with Mass and 2.5 is inserted as 2.5 under Mass.
void oxCaoMeshDriver::readNameValuePairs(Id id, int kind, oxVariantMapImpl& values)
{
    uint16_t fieldCount = 0;
    const char* kindName = nullptr;
    if (!mInterface->getAttributeDefinition(kind, fieldCount, kindName) || fieldCount != 2)
        return;
    int type = 0;
    const char* fieldName = nullptr;
    (void)mInterface->getAttributeFieldDefinition(kind, 1, type, fieldName);
    for (unsigned occurrence = 0; mInterface->searchAttribute(id, kind, occurrence); ++occurrence) {
        oxVariant key;
        oxVariant value;
        if (!readField(0, kString, key) || !readField(1, type, value))
            continue;
        values.multiInsertAndDestroy(key.getString(), value, false);
    }
}

void oxCaoMeshDriver::readSemanticMetadata(Id id, oxVariantMapImpl& values)
{
    if (!mSession || !mSession->mLoadMetadata)
        return;
    for (const KindToRead& entry : kKindsToRead) {
        if (entry.kind == kOriginalFileNameKind && !mAddOriginalFileName)
            continue;
        switch (entry.reader) {
        case Reader::Pairs: readNameValuePairs(id, entry.kind, values); break;
        case Reader::Records: readRecords(id, entry.kind, values); break;
        case Reader::Single: readSingleValues(id, entry.kind, values); break;
        }
    }
}

// Fills list in a fixed order: semantic, annotation, instance. The first two are added only when
// they hold something; the instance entry is added whenever metadata loading is on and
// instanceValues is given, even if nothing is left in it.
void oxCaoMeshDriver::createSpatialMetadatas(Id id, Metadatas& list, bool withAnnotations,
                                             const oxVariantMapImpl* instanceValues)
{
    list.clear();
    oxPointer<oxSemanticMetaData> semantic;
    if (mSession->mLoadMetadata) {
        semantic = new oxSemanticMetaData;
        readSemanticMetadata(id, semantic->edit());
        if (!semantic->get().empty())
            list.emplace_back(semantic.get());
    }
    if (withAnnotations) {
        oxPointer<oxAnnotationMetaData> annotations;
        readAnnotationMetadata(id, annotations);
        if (annotations && !annotations->getViews().empty())
            list.emplace_back(annotations.get());
    }
    // semantic exists only when mLoadMetadata is set, so this return also guards the dereference
    // below.
    if (!mSession->mLoadMetadata || !instanceValues)
        return;
    oxPointer<oxInstanceMetaData> instance(new oxInstanceMetaData);
    instance->editMd() = *instanceValues;
    oxCaoRemoveEqualEntries(instance->editMd(), semantic->get());
    list.emplace_back(instance.get());
}

} // namespace ox
