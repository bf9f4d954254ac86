#include "drivers/coretechnoimpl/oxCoreTechnoImplementation.h"

#include "platform/cadkernel/CT_ATTRIB_DEFINITION_IO.h"
#include "platform/cadkernel/CT_BODY_IO.h"
#include "platform/cadkernel/CT_COMPONENT_IO.h"
#include "platform/cadkernel/CT_CURRENT_ATTRIB_IO.h"
#include "platform/cadkernel/CT_FACE_IO.h"
#include "platform/cadkernel/CT_INSTANCE_IO.h"
#include "platform/cadkernel/CT_KERNEL_IO.h"
#include "platform/cadkernel/CT_MATERIAL_IO.h"
#include "platform/cadkernel/CT_OBJECT_IO.h"
#include "system/oxLog.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace ox {

namespace {

// Kernel attribute type of each attribute kind of the interface.
constexpr int kKernelAttribute[] = {2, 6, 10, 11, 12, 14, 15, 16, 17, 18, 23, 24, 34, 40, 41, 42, 43};

int kernelAttribute(int kind)
{
    return kind >= 0 && kind < int(std::size(kKernelAttribute)) ? kKernelAttribute[kind] : -1;
}

int fromKernelType(CT_TESS_DATA_TYPE type)
{
    if (type == 0)
        return 0;
    return type >= 2 && type <= 11 ? type - 1 : 11;
}

CT_TESS_DATA_TYPE toKernelType(int type)
{
    return type >= 1 && type <= 10 ? type + 1 : 0;
}

int fromKernelField(int type)
{
    switch (type) {
    case CT_FIELD_INTEGER:
        return 0;
    case CT_FIELD_DOUBLE:
        return 1;
    case CT_FIELD_STRING:
        return 2;
    default:
        return 4;
    }
}

constexpr int kViewType = 37;
constexpr int kBranchType = 548;

} // namespace

struct oxCoreTechnoImplementation::Private {
    CT_STR definitionName;
    CT_STR fieldName;
    CT_STR stringField;
    CT_STR nodeTypeName;
    CT_STR branchFieldName;
    CT_STR leafString;
    CT_STR objectName;

    struct List {
        std::vector<Id> ids;
        std::size_t next = 0;
    };
    std::vector<std::unique_ptr<List>> lists;

    Private() { lists.reserve(16); }

    // A handle for a new empty list: the first free entry, else a new one.
    uint32_t takeList()
    {
        auto free = std::find(lists.begin(), lists.end(), nullptr);
        if (free == lists.end())
            free = lists.insert(lists.end(), nullptr);
        *free = std::make_unique<List>();
        return uint32_t(free - lists.begin()) + 1;
    }

    void dropList(uint32_t handle)
    {
        if (handle == 0 || handle > lists.size())
            return;
        lists[handle - 1].reset();
    }

    // Fills a new list from the kernel's; 0 when the kernel call failed.
    template <class Call>
    uint32_t makeList(Call&& call)
    {
        const uint32_t handle = takeList();
        CT_LIST_IO kernelList;
        if (call(kernelList) != IO_OK) {
            dropList(handle);
            return 0;
        }
        List& list = *lists[handle - 1];
        list.ids.resize(kernelList.Count());
        kernelList.IteratorInitialize();
        for (Id& id : list.ids)
            id = kernelList.IteratorIter();
        return handle;
    }
};

oxCoreTechnoImplementation::oxCoreTechnoImplementation() : mPrivate(std::make_unique<Private>()) {}

oxCoreTechnoImplementation::~oxCoreTechnoImplementation() = default;

bool oxCoreTechnoImplementation::initializeKernel(const char* workFolderUtf8)
{
    if (CT_KERNEL_IO::InitializeKernel(0.001, 0.01, CT_STR(""), CT_STR(workFolderUtf8), 0) == IO_OK)
        return true;
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "The CAD kernel could not be initialised";
    return false;
}

bool oxCoreTechnoImplementation::shutdownKernel()
{
    return CT_KERNEL_IO::ShutdownKernel() == IO_OK;
}

bool oxCoreTechnoImplementation::isView(Id id)
{
    return CT_OBJECT_IO::IsA(id, kViewType) == CT_TRUE;
}

bool oxCoreTechnoImplementation::isBranch(Id id)
{
    return CT_OBJECT_IO::IsA(id, kBranchType) == CT_TRUE;
}

bool oxCoreTechnoImplementation::isBranchObject(Id id)
{
    return isBranch(id);
}

double oxCoreTechnoImplementation::getUnit()
{
    double unit = 0;
    return CT_KERNEL_IO::AskUnit(unit) == IO_OK ? unit : 0;
}

bool oxCoreTechnoImplementation::getKernelTessellationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                                                 bool& highQuality, int& type1, int& type2,
                                                                 int& type3)
{
    double ratios[3];
    CT_LOGICAL quality = CT_FALSE;
    CT_TESS_DATA_TYPE t1 = 0, t2 = 0, t3 = 0;
    if (CT_KERNEL_IO::AskTesselationParameters(maxSag, maxLength, maxAngle, ratios[0], ratios[1], ratios[2], quality,
                                               t1, t2, t3) != IO_OK)
        return false;
    highQuality = quality != CT_FALSE;
    type1 = fromKernelType(t1), type2 = fromKernelType(t2), type3 = fromKernelType(t3);
    return true;
}

bool oxCoreTechnoImplementation::setKernelTessellationParameters(double maxSag, double maxLength, double maxAngle,
                                                                 bool highQuality, int type1, int type2, int type3)
{
    return CT_KERNEL_IO::ChangeTesselationParameters(maxSag, maxLength, maxAngle, maxSag, maxLength, maxAngle,
                                                     highQuality ? CT_TRUE : CT_FALSE, toKernelType(type1),
                                                     toKernelType(type2), toKernelType(type3)) == IO_OK;
}

int oxCoreTechnoImplementation::loadFile(const char* path, Id& mainObject, unsigned loadFlags, std::string& message)
{
    message.clear();
    CT_OBJECT_ID main = 0;
    const CT_IO_ERROR error = CT_KERNEL_IO::LoadFile(CT_STR(path), main, loadFlags, 0, CT_STR(""));
    if (error == IO_OK) {
        mainObject = main;
        return 0;
    }
    if (error == IO_ERROR_EMPTY_ASSEMBLY) {
        message = "CT Empty assembly";
        return 2;
    }
    message = "CT error code " + std::to_string(error);
    return 1;
}

bool oxCoreTechnoImplementation::saveFile(const char*, Id)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "CT save is not available";
    return true;
}

void oxCoreTechnoImplementation::unloadModel()
{
    mPrivate->lists.clear();
    (void)CT_KERNEL_IO::UnloadModel();
}

void oxCoreTechnoImplementation::setLoadMetadataFlag(unsigned& flags, bool on)
{
    flags = on ? flags | kLoadMetadata : flags & ~kLoadMetadata;
}

void oxCoreTechnoImplementation::setLoadAnnotationsFlag(unsigned& flags, bool on)
{
    flags = on ? flags | kLoadAnnotations : flags & ~kLoadAnnotations;
}

void oxCoreTechnoImplementation::setLoadExternalReferencesFlag(unsigned& flags, bool on)
{
    flags = on ? flags | kLoadExternalReferences : flags & ~kLoadExternalReferences;
}

void oxCoreTechnoImplementation::setLoadHiddenObjectsFlag(unsigned& flags, bool on)
{
    flags = on ? flags | kLoadHiddenObjects : flags & ~kLoadHiddenObjects;
}

bool oxCoreTechnoImplementation::getObjectCounts(unsigned& faces, unsigned& components, unsigned& instances)
{
    return CT_KERNEL_IO::AskNbObjectsType(faces, getFaceType()) == IO_OK &&
           CT_KERNEL_IO::AskNbObjectsType(components, getComponentType()) == IO_OK &&
           CT_KERNEL_IO::AskNbObjectsType(instances, getInstanceType()) == IO_OK;
}

bool oxCoreTechnoImplementation::getObjectType(Id id, int& type)
{
    return CT_OBJECT_IO::AskType(id, type) == IO_OK;
}

const char* oxCoreTechnoImplementation::getObjectName(Id id)
{
    CT_STR& buffer = mPrivate->objectName;
    if (CT_OBJECT_IO::SearchAttribute(id, CT_ATTRIB_NAME, 0) != IO_OK ||
        CT_CURRENT_ATTRIB_IO::AskStrField(0, buffer) != IO_OK) {
        buffer = CT_STR();
        return nullptr;
    }
    return buffer.toASCII();
}

const char* oxCoreTechnoImplementation::getObjectOriginalName(Id id)
{
    CT_STR& buffer = mPrivate->objectName;
    if (CT_OBJECT_IO::SearchAttribute(id, CT_ATTRIB_ORIGINAL_NAME, 0) != IO_OK ||
        CT_CURRENT_ATTRIB_IO::AskStrField(0, buffer) != IO_OK) {
        buffer = CT_STR();
        return nullptr;
    }
    return buffer.toASCII();
}

bool oxCoreTechnoImplementation::getObjectColor(Id id, uint8_t rgb[3])
{
    int index = 0;
    return CT_OBJECT_IO::SearchAttribute(id, CT_ATTRIB_COLORID, 0) == IO_OK &&
           CT_CURRENT_ATTRIB_IO::AskIntField(0, index) == IO_OK && CT_MATERIAL_IO::AskIndexedColor(index, rgb) == IO_OK;
}

bool oxCoreTechnoImplementation::isObjectShown(Id id)
{
    int shown = 1;
    if (CT_OBJECT_IO::AskShowAttribute(id, shown) != IO_OK)
        return true;
    return shown != 0;
}

bool oxCoreTechnoImplementation::searchAttribute(Id id, int kind, unsigned index)
{
    const int type = kernelAttribute(kind);
    return type >= 0 && CT_OBJECT_IO::SearchAttribute(id, type, index) == IO_OK;
}

bool oxCoreTechnoImplementation::getAttributeDefinition(int kind, uint16_t& fieldCount, const char*& name)
{
    unsigned char flags = 0;
    unsigned short count = 0;
    const int type = kernelAttribute(kind);
    if (type < 0 || CT_ATTRIB_DEFINITION_IO::AskAttributeDefinition(type, mPrivate->definitionName, flags, count) !=
                        IO_OK) {
        mPrivate->definitionName = CT_STR();
        fieldCount = 0;
        name = mPrivate->definitionName.toASCII();
        return false;
    }
    fieldCount = count;
    name = mPrivate->definitionName.toASCII();
    return true;
}

bool oxCoreTechnoImplementation::getAttributeFieldDefinition(int kind, int field, int& fieldType, const char*& name)
{
    int kernelType = 0;
    const int type = kernelAttribute(kind);
    if (type < 0 ||
        CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(type, field, kernelType, mPrivate->fieldName) != IO_OK) {
        mPrivate->fieldName = CT_STR();
        fieldType = 4;
        name = mPrivate->fieldName.toASCII();
        return false;
    }
    fieldType = fromKernelField(kernelType);
    if (fieldType == 4)
        mPrivate->fieldName = CT_STR();
    name = mPrivate->fieldName.toASCII();
    return true;
}

bool oxCoreTechnoImplementation::getIntegerField(int field, int& value)
{
    return CT_CURRENT_ATTRIB_IO::AskIntField(field, value) == IO_OK;
}

bool oxCoreTechnoImplementation::getRealField(int field, double& value)
{
    return CT_CURRENT_ATTRIB_IO::AskDblField(field, value) == IO_OK;
}

bool oxCoreTechnoImplementation::getStringField(int field, const char*& value)
{
    if (CT_CURRENT_ATTRIB_IO::AskStrField(field, mPrivate->stringField) != IO_OK) {
        mPrivate->stringField = CT_STR();
        value = mPrivate->stringField.toASCII();
        return false;
    }
    value = mPrivate->stringField.toASCII();
    return true;
}

uint32_t oxCoreTechnoImplementation::getBodyFaces(Id body)
{
    return mPrivate->makeList([body](CT_LIST_IO& list) { return CT_BODY_IO::AskFaces(body, list); });
}

oxCoreTechnoInterface::Id oxCoreTechnoImplementation::nextListItem(uint32_t handle)
{
    if (handle == 0 || handle > mPrivate->lists.size() || !mPrivate->lists[handle - 1])
        return 0;
    Private::List& list = *mPrivate->lists[handle - 1];
    return list.next < list.ids.size() ? list.ids[list.next++] : 0;
}

void oxCoreTechnoImplementation::releaseList(uint32_t handle)
{
    mPrivate->dropList(handle);
}

bool oxCoreTechnoImplementation::getInstanceRotation(Id instance, double matrix[16])
{
    return CT_INSTANCE_IO::AskTransformation(instance, matrix, CT_INSTANCE_IO::ROTATION) == IO_OK;
}

bool oxCoreTechnoImplementation::getInstanceTranslation(Id instance, double matrix[16])
{
    return CT_INSTANCE_IO::AskTransformation(instance, matrix, CT_INSTANCE_IO::TRANSLATION) == IO_OK;
}

bool oxCoreTechnoImplementation::getInstanceScale(Id instance, double matrix[16])
{
    return CT_INSTANCE_IO::AskTransformation(instance, matrix, CT_INSTANCE_IO::SCALE) == IO_OK;
}

bool oxCoreTechnoImplementation::getInstanceTransformation(Id instance, double matrix[16])
{
    return CT_INSTANCE_IO::AskTransformation(instance, matrix, CT_INSTANCE_IO::WHOLE) == IO_OK;
}

bool oxCoreTechnoImplementation::getInstanceChild(Id instance, Id& child)
{
    CT_OBJECT_ID id = 0;
    if (CT_INSTANCE_IO::AskChild(instance, id) != IO_OK)
        return false;
    child = id;
    return true;
}

bool oxCoreTechnoImplementation::cleanFaceTessellation(Id face)
{
    return CT_FACE_IO::CleanTesselation(face) == IO_OK;
}

bool oxCoreTechnoImplementation::loadUnloadedComponent(Id component, const char* path, unsigned flags)
{
    return CT_COMPONENT_IO::LoadUnloadedComponent(component, flags, 0, CT_STR(""), CT_STR(path), CT_STR("")) == IO_OK;
}

bool oxCoreTechnoImplementation::getMaterialAndColorIds(Id id, int& materialId, unsigned& colorId)
{
    materialId = 0;
    colorId = 0;
    int value = 0;
    if (CT_OBJECT_IO::SearchAttribute(id, CT_ATTRIB_MATERIALID, 0) == IO_OK &&
        CT_CURRENT_ATTRIB_IO::AskIntField(0, value) == IO_OK)
        materialId = value;
    value = 0;
    if (CT_OBJECT_IO::SearchAttribute(id, CT_ATTRIB_COLORID, 0) == IO_OK &&
        CT_CURRENT_ATTRIB_IO::AskIntField(0, value) == IO_OK)
        colorId = unsigned(value);
    return materialId != 0 || colorId != 0;
}

bool oxCoreTechnoImplementation::getMaterialParameters(int materialId, Wm4::ColorRGB& diffuse, Wm4::ColorRGB& ambient,
                                                       Wm4::ColorRGB& specular, float& shininess, float& alpha,
                                                       float& third, int& extra)
{
    CT_STR name;
    uint8_t c1[3], c2[3], c3[3];
    float f1 = 0, f2 = 0, f3 = 0;
    if (CT_MATERIAL_IO::AskParameters(materialId, name, c1, c2, c3, f1, f2, f3, extra) != IO_OK)
        return false;
    for (int i = 0; i < 3; ++i) {
        diffuse[i] = float(c1[i]) / 255.0f;
        ambient[i] = float(c2[i]) / 255.0f;
        specular[i] = float(c3[i]) / 255.0f;
    }
    shininess = f1 * 128.0f;
    alpha = 1.0f - f2;
    third = f3;
    return true;
}

bool oxCoreTechnoImplementation::getIndexedColor(int colorId, Wm4::ColorRGB& rgb)
{
    uint8_t bytes[3];
    if (CT_MATERIAL_IO::AskIndexedColor(colorId, bytes) != IO_OK)
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = float(bytes[i]) / 255.0f;
    return true;
}

bool oxCoreTechnoImplementation::isExternalReference(Id id, unsigned loadFlags)
{
    if (CT_OBJECT_IO::IsA(id, getUnloadedComponentType()) || CT_OBJECT_IO::IsA(id, getUnloadedAssemblyType()))
        return true;
    return !(loadFlags & kUnloadedPartsAreNotExternal) && CT_OBJECT_IO::IsA(id, getUnloadedPartType());
}

bool oxCoreTechnoImplementation::getExternalDefinition(Id component, const char*& path)
{
    CT_STR second;
    if (CT_COMPONENT_IO::AskExternalDefinition(component, mPrivate->objectName, second) != IO_OK)
        return false;
    path = mPrivate->objectName.toASCII();
    return true;
}

bool oxCoreTechnoImplementation::isPart(Id id)
{
    return CT_OBJECT_IO::IsA(id, getPartType()) != CT_FALSE;
}

bool oxCoreTechnoImplementation::isAssembly(Id id)
{
    return CT_OBJECT_IO::IsA(id, getAssemblyType()) != CT_FALSE;
}

uint32_t oxCoreTechnoImplementation::getComponentChildren(Id component)
{
    return mPrivate->makeList(
        [component](CT_LIST_IO& list) { return CT_COMPONENT_IO::AskChildren(component, list); });
}

bool oxCoreTechnoImplementation::getFaceTessellation(Id face, uint32_t& vertexCount, uint32_t& normalCount,
                                                     uint32_t& indexCount, int& vertexType, int& secondType,
                                                     int& normalType, bool& flag, uint16_t& value16, int& indexType,
                                                     void*& vertices, void*& buffer2, void*& normals, void*& buffer4,
                                                     void*& buffer5, void*& indices)
{
    unsigned vc = 0, nc = 0, ic = 0;
    CT_TESS_DATA_TYPE vt = 0, st = 0, nt = 0, it = 0;
    CT_LOGICAL kernelFlag = CT_FALSE;
    unsigned short v16 = 0;
    if (CT_FACE_IO::AskTesselation(face, vc, nc, ic, vt, st, nt, kernelFlag, v16, it, vertices, buffer2, normals,
                                   buffer4, buffer5, indices) != IO_OK)
        return false;
    vertexCount = vc, normalCount = nc, indexCount = ic;
    vertexType = fromKernelType(vt), secondType = fromKernelType(st), normalType = fromKernelType(nt);
    indexType = fromKernelType(it);
    flag = kernelFlag != CT_FALSE;
    value16 = v16;
    return true;
}

void oxCoreTechnoImplementation::getViewPlane(Id, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& normal,
                                              Wm4::Vector3<float>& axis)
{
    origin = Wm4::Vector3<float>(0, 0, 0);
    normal = Wm4::Vector3<float>(0, 0, 1);
    axis = Wm4::Vector3<float>(1, 0, 0);
}

const double* oxCoreTechnoImplementation::getMatrixLeaf(Id)
{
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(kIdentity), std::end(kIdentity), mMatrix);
    return mMatrix;
}

} // namespace ox

ox::oxCoreTechnoInterface* getCoreTechnoImplementation()
{
    return new ox::oxCoreTechnoImplementation;
}
