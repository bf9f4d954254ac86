/*
 * Keeps two tables of materials by id, the original ones and those of the view, and answers
 * queries on them by material or by instance. An instance number indexes a vector that yields a
 * material id, and that id is the key into the matching table. Type names live in one static list
 * shared by all managers, while each manager has its own map from name to library index.
 * Construction registers the names known without a library, initializeMaterialManager builds the
 * library and adds its ids, and initializeOnEngine then needs that library for its sphere.
 */
#include "kernel/materials/kydMaterialManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/renderer/oxDMRenderer.h"
#include "kernel/renderer/ThumbnailManager.h"

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxLog.h"

#include <QtCore/QCoreApplication>

namespace kyd {

namespace {

std::vector<QString>& materialTypeNames()
{
    // Built on first use, so it can be called at any point of static initialisation.
    static std::vector<QString> names;
    return names;
}

const std::vector<oxDMInstanceId>& noInstances()
{
    // The getter for a material's instances returns a reference, so its empty answer needs an
    // object that outlives the call.
    static const std::vector<oxDMInstanceId> empty;
    return empty;
}

void unknownMaterial()
{
    ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
        << "kydMaterialManager::changeMaterialFromMaterialLibrary error, unknown material";
}

// A decimal number made of digits only; false for anything else.
bool readDecimal(const QString& text, uint64_t& value)
{
    if (text.isEmpty())
        return false;
    // Tested by hand because toULongLong also accepts surrounding spaces.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // With digits only, overflow is the one failure left: 18446744073709551615 is read, one more
    // gives false.
    bool ok = false;
    value = text.toULongLong(&ok, 10);
    return ok;
}

// Both states of the entry of map under id; false, both null, for an unknown id.
template <class Map>
bool statesOf(const Map& map, MaterialId id, ox::oxMaterialState*& material, ox::oxTextureState*& texture)
{
    material = nullptr;
    texture = nullptr;
    const auto found = map.find(id);
    if (found == map.end())
        return false;
    // Plain pointers without a reference of their own: the entry in the map is what holds the
    // states.
    material = found->second.material.get();
    texture = found->second.texture.get();
    return true;
}

} // namespace

kydMaterialManager::kydMaterialManager(oxDMIApplication* application, bool noGpuTable, QObject* parent)
    : QObject(parent), mApplication(application), mNoGpuTable(noGpuTable)
{
    getHighlightMaterial();
    mDefaultMaterial = new ox::oxMaterialState;
    const Wm4::ColorRGB grey(0.8f, 0.8f, 0.8f);
    mDefaultMaterial->setDiffuse(grey);
    mDefaultMaterial->setSpecular(grey);
    mDefaultMaterial->setAmbient(Wm4::ColorRGB(0.1f, 0.1f, 0.1f));
    mDefaultMaterial->setSpecularLevel(0.04f);
    mDefaultMaterial->setShininess(60.0f);
    // The suffix of a material without a type, and the older versions' type
    // names, are read back even before the library is there.
    registerOldMaterialTypes();
    registerCurrentMaterialTypes();
    // The manager also works without an application; it then hears of no instance or illustrate
    // change, and the destructor makes the same test.
    if (mApplication) {
        (void)mApplication->registerInstanceChangeListener(this);
        connect(mApplication, &oxDMIApplication::activeIllustrateChanged, this,
                &kydMaterialManager::onActiveIllustrateChanged);
    }
}

kydMaterialManager::~kydMaterialManager()
{
    oxDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
    // The engine has to let go of this controller before the members it might use are torn down.
    if (renderer && renderer->getEngine())
        renderer->getEngine()->removeController(this);
    // A renderer the application no longer reports counts as gone. The pointers are only compared,
    // never followed, and forgetting the old one keeps finalizeMaterialLibrary below from calling
    // into it.
    if (renderer != mLibrary.getRenderer())
        mLibrary.forgetRenderer();
    if (mApplication)
        (void)mApplication->unregisterInstanceChangeListener(this);
    mGpuTable.reset();
    mLibrary.finalizeMaterialLibrary();
    // Also emits materialCleared, so receivers that are still connected are called during
    // destruction.
    clearMaterialManager();
}

bool kydMaterialManager::initializeMaterialManager()
{
    if (!mLibrary.initializeMaterialLibrary())
        return false;
    // A stored name carries its type as a suffix, which the reader takes off
    // only for a type it knows: every type a project can hold is known from
    // the start, not from the first showing of the library panel, or the
    // suffix would stay in the name and one more be added at every save.
    std::vector<QString> identifiers = materialTypeNames();
    // Names already in the shared list win, even if another manager put them there; the library's
    // ids serve only to fill an empty list. They are added in library order, so that a position in
    // the list is also a library index.
    if (identifiers.empty())
        for (int index = 0; index < mLibrary.getLibraryCount(); ++index)
            identifiers.push_back(mLibrary.getMaterialId(index));
    setMaterialTypes(identifiers);
    return true;
}

void kydMaterialManager::initializeOnEngine(ThumbnailManager* manager, oxDMRenderer* renderer)
{
    // Comes first so that the sphere is in the thumbnail scene before the default material is
    // created with the thumbnail manager.
    mLibrary.initializeMaterialLibraryOnEngine(renderer);
    // Does nothing for a manager that already has its default material, which clearMaterialManager
    // keeps. The temporary clone lives only to the end of the statement, so it survives only if
    // the callee takes a reference to it.
    if (mOriginalMaterials.count(MaterialId::defaultMaterial) == 0)
        instanciateDefaultMaterial(manager, cloneDefaultMaterial().get(), nullptr, DefaultMaterialName());
}

void kydMaterialManager::clearMaterialManager()
{
    const auto found = mOriginalMaterials.find(MaterialId::defaultMaterial);
    const bool hasDefault = found != mOriginalMaterials.end();
    OriginalMaterial kept;
    if (hasDefault) {
        // The default material survives the clear: it is copied out, the table is emptied and the
        // copy goes back under the same id. Its thumbnail id is reset, so it no longer refers to
        // the earlier thumbnail.
        kept = found->second;
        kept.thumbnailId = 0;
    }
    mOriginalMaterials.clear();
    if (hasDefault)
        mOriginalMaterials.emplace(MaterialId::defaultMaterial, std::move(kept));
    mViewMaterials.clear();
    mInstanceOriginalMaterials.clear();
    mInstanceViewMaterials.clear();
    // Id 1 belongs to the default material, so the next new material gets 2.
    mIdCounter = 1;
    emit materialCleared();
}

void kydMaterialManager::restoreOriginalMaterials()
{
    mIdCounter = 1;
    for (auto& [id, original] : mOriginalMaterials) {
        // Raises the counter to the highest id in the table, so that no new material takes an id
        // in use: with 1, 4 and 7 present, the next one is 8. The materials themselves stay; only
        // their instance lists are emptied.
        mIdCounter = std::max(mIdCounter, id.id);
        original.instances.clear();
    }
    markGPUTableDirty();
}

MaterialId kydMaterialManager::_getNextMaterialId()
{
    // The counter holds the last id given out, not the next free one, hence the increment before
    // use.
    return MaterialId(++mIdCounter);
}

// Getters.

void kydMaterialManager::getViewMaterialIds(std::vector<MaterialId>& ids) const
{
    ids.clear();
    for (const auto& entry : mViewMaterials)
        ids.push_back(entry.first);
}

QString kydMaterialManager::getViewMaterialName(MaterialId id) const
{
    const auto found = mViewMaterials.find(id);
    return found == mViewMaterials.end() ? QString() : found->second.name;
}

int kydMaterialManager::getViewMaterialType(MaterialId id) const
{
    const auto found = mViewMaterials.find(id);
    // -2 says that there is no such material; -1 is the type of a material that exists but whose
    // type is unknown.
    return found == mViewMaterials.end() ? -2 : found->second.type;
}

unsigned int kydMaterialManager::getViewMaterialThumbnail(MaterialId id) const
{
    const auto found = mViewMaterials.find(id);
    return found == mViewMaterials.end() ? 0u : found->second.thumbnailId;
}

const Wm4::ColorRGB& kydMaterialManager::getViewDiffuseColor(MaterialId id) const
{
    const auto found = mViewMaterials.find(id);
    // Black is the answer for the null id, an unknown id and an entry without a material state, so
    // a caller cannot tell these from a material that really is black.
    if (id == MaterialId::null || found == mViewMaterials.end() || !found->second.material)
        return Wm4::ColorRGB::BLACK;
    return found->second.material->getDiffuse();
}

const ox::oxMaterialState* kydMaterialManager::getViewMaterialState(MaterialId id) const
{
    ox::oxMaterialState* material = nullptr;
    ox::oxTextureState* texture = nullptr;
    // The null id is a normal "no material" and gives null quietly; any other id that is not in
    // the table gives null and a warning.
    if (id != MaterialId::null && !getViewMaterialsFromId(id, material, texture))
        unknownMaterial();
    return material;
}

const ox::oxTextureState* kydMaterialManager::getViewTextureState(MaterialId id) const
{
    ox::oxMaterialState* material = nullptr;
    ox::oxTextureState* texture = nullptr;
    // Null can also mean a known material that has no texture; only an unknown id is logged.
    if (id != MaterialId::null && !getViewMaterialsFromId(id, material, texture))
        unknownMaterial();
    return texture;
}

bool kydMaterialManager::getViewMaterialsFromId(MaterialId id, ox::oxMaterialState*& material,
                                                ox::oxTextureState*& texture) const
{
    return statesOf(mViewMaterials, id, material, texture);
}

bool kydMaterialManager::getOriginalMaterialsFromId(MaterialId id, ox::oxMaterialState*& material,
                                                    ox::oxTextureState*& texture) const
{
    return statesOf(mOriginalMaterials, id, material, texture);
}

bool kydMaterialManager::getOriginalMaterialsFromInstanceId(oxDMInstanceId instance, ox::oxMaterialState*& material,
                                                            ox::oxTextureState*& texture) const
{
    // Cleared here as well because the early return below never reaches statesOf, which would do
    // it.
    material = nullptr;
    texture = nullptr;
    if (instance.id >= mInstanceOriginalMaterials.size())
        return false;
    return getOriginalMaterialsFromId(mInstanceOriginalMaterials[instance.id], material, texture);
}

MaterialId kydMaterialManager::getViewMaterialIdFromInstance(const oxDMInstanceId& instance) const
{
    // An instance beyond the end of the vector has no material recorded and is answered like one
    // without a material.
    if (instance.id >= mInstanceViewMaterials.size())
        return MaterialId::null;
    return mInstanceViewMaterials[instance.id];
}

const std::vector<oxDMInstanceId>& kydMaterialManager::getViewDMInstancesFromMaterial(MaterialId id) const
{
    const auto found = mViewMaterials.find(id);
    return found == mViewMaterials.end() ? noInstances() : found->second.instances;
}

void kydMaterialManager::changeColor(ox::oxMaterialState* state, int libraryIndex, const Wm4::ColorRGB& color) const
{
    mLibrary.changeMaterialColor(state, libraryIndex, color);
}

bool kydMaterialManager::changeLibraryColor(ThumbnailManager* manager, unsigned int libraryIndex,
                                            const Wm4::ColorRGB& color)
{
    // A value too large for int normally turns negative in this cast and then fails the library's
    // range check.
    return mLibrary.changeMaterialColor(manager, int(libraryIndex), color);
}

// Names.

void kydMaterialManager::RenameMaterials(const QString& name, int type, ox::oxMaterialState* material,
                                         ox::oxTextureState* texture)
{
    const std::vector<QString>& names = materialTypeNames();
    QString typeName = GetUnknownMaterialType();
    // With the library's ids registered, the name Cap and type 2 give "Cap-rubber" for the
    // material and "Cap-rubber_T" for the texture. Type -1 gets the unknown-type suffix without a
    // warning.
    if (type >= 0 && size_t(type) < names.size()) {
        typeName = names[size_t(type)];
    } else if (type != -1) {
        // Reading past the registered names would take any memory for a name.
        ox::oxLogObject(ox::oxLogType::WARNING, "", ox::oxLog::msInstance, nullptr)
            << "kydMaterialManager: material type " << type << " is not registered; named as unknown";
    }
    // Both values go into one arg call, so a name that itself contains %2 is not expanded.
    const QString full = QStringLiteral("%1-%2").arg(name, typeName);
    if (material)
        material->SetName(full.toUtf8().toStdString());
    if (texture)
        texture->SetName((full + QStringLiteral("_T")).toUtf8().toStdString());
}

QString kydMaterialManager::UniqueName(const QString& wanted, const std::map<MaterialId, QString>& names,
                                       MaterialId excluded)
{
    // The wanted name is split into a base and its trailing digits, the numbers other names use
    // with that base are marked, and the name is kept if its own number is free. Otherwise the
    // lowest free number from 1 up is appended. With "wood" and "wood01" present, "wood" becomes
    // "wood02". An empty name starts from the translated default word.
    const QString defaultName = QCoreApplication::translate("KydMaterialManager", "material");
    const QString name = wanted.isEmpty() ? defaultName : wanted;
    int digits = 0;
    // isDigit also accepts the digits of other scripts; the comparison with '9' limits the suffix
    // to 0 to 9, which readDecimal can read.
    while (digits < name.size() && name.at(name.size() - 1 - digits).isDigit() &&
           name.at(name.size() - 1 - digits) <= QLatin1Char('9'))
        ++digits;
    QString base = name.left(name.size() - digits);
    const QString suffixText = name.right(digits);
    if (base.isEmpty())
        base = defaultName;
    uint64_t suffix = 0;
    if (!suffixText.isEmpty() && !readDecimal(suffixText, suffix))
        suffix = UINT64_MAX;
    if (names.empty())
        return name;

    // One slot for each number from 0 up to the count of names, where 0 stands for the base
    // without a number. Larger numbers are not recorded, except for whether one of them equals the
    // wanted number.
    const uint64_t n = uint64_t(names.size()) + 1;
    std::vector<bool> taken(size_t(n), false);
    bool wantedTakenBeyond = false;
    bool anyStarts = false;
    for (const auto& [id, other] : names) {
        // The excluded id is passed over, so a material being renamed does not collide with its
        // own present name.
        if (id == excluded || !other.startsWith(base))
            continue;
        anyStarts = true;
        QString rest = other;
        rest.remove(base);
        uint64_t value = 0;
        if (rest.isEmpty())
            taken[0] = true;
        else if (readDecimal(rest, value)) {
            if (value < n)
                taken[size_t(value)] = true;
            else if (value == suffix)
                wantedTakenBeyond = true;
        }
    }
    if (!anyStarts)
        return name;
    // Numbers are compared by value, so "wood7" counts as taken when "wood07" exists. If "wood"
    // and "wood50" exist and "wood50" is wanted, n is 3, 50 lies beyond the table and
    // wantedTakenBeyond decides; the loop then gives "wood01".
    const bool free = suffixText.isEmpty() ? !taken[0] : (suffix < n ? !taken[size_t(suffix)] : !wantedTakenBeyond);
    if (free)
        return name;
    for (uint64_t i = 1; i < n; ++i)
        if (!taken[size_t(i)])
            return base + QStringLiteral("%1").arg(qulonglong(i), 2, 10, QLatin1Char('0'));
    return QString();
}

// Type names.

const QString& kydMaterialManager::GetUnknownMaterialType()
{
    // Serves both directions: RenameMaterials writes it as a suffix, and the type map reads it
    // back as -1.
    static const QString name = QStringLiteral("3DTrelkUnknown");
    return name;
}

const std::vector<QString>& kydMaterialManager::GetMaterialTypeNames()
{
    return materialTypeNames();
}

void kydMaterialManager::ClearMaterialTypeNames()
{
    // Empties only the shared list; the names a manager has already registered in its own map stay
    // known to it.
    materialTypeNames().clear();
}

void kydMaterialManager::setMaterialTypes(const std::vector<QString>& names)
{
    // The argument can be the very list that GetMaterialTypeNames returned; it then needs no copy,
    // only the registration below.
    if (&names != &materialTypeNames())
        materialTypeNames() = names;
    // Both calls only add to the map, so names from an earlier list can still be read after a new
    // one is set.
    registerOldMaterialTypes();
    registerCurrentMaterialTypes();
}

void kydMaterialManager::registerOldMaterialTypes()
{
    // The type names older versions wrote, in English and French.
    static const std::pair<const char*, int> old[] = {
        {"Aluminium", 0}, {"Black Plastic", 1}, {"Plastique noir", 1}, {"Rubber", 2},
        {"Caoutchouc", 2}, {"Polish", 3},       {"Vernis", 3},
    };
    // The numbers are library indices and have to follow the order of the library's entries.
    // Several names may lead to one index: "Rubber" and "Caoutchouc" both give 2.
    for (const auto& [name, index] : old)
        mTypeNames.emplace(QString::fromUtf8(name), index);
}

void kydMaterialManager::registerCurrentMaterialTypes()
{
    mTypeNames.emplace(GetUnknownMaterialType(), -1);
    const std::vector<QString>& names = materialTypeNames();
    // The position in the list is the type number, the same one RenameMaterials uses to find the
    // suffix.
    for (size_t i = 0; i < names.size(); ++i)
        mTypeNames.emplace(names[i], int(i));
}

bool kydMaterialManager::getMaterialOffsetFromType(const QString& name, int& offset) const
{
    const auto found = mTypeNames.find(name);
    // An unknown name leaves offset as it was. A true result can still deliver -1, for the unknown
    // type, which must not be used as a library index.
    if (found == mTypeNames.end())
        return false;
    offset = found->second;
    return true;
}

} // namespace kyd
