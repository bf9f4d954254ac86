/*
 * Puts the CAD kernel's static CT_* functions behind oxCoreTechnoInterface and turns their error
 * codes, strings and lists into bools, pointers and handles. The kernel holds the model and one
 * current attribute, so attributes are read or written in two steps: search or add, then access
 * numbered fields. This object keeps only the storage behind returned pointers and a table of open
 * lists. A caller starts the kernel, loads or creates a model, walks it by ids, releases the lists
 * it took, then unloads and shuts down. A true result from an action means success, except in
 * saveFile, where it means failure.
 */
#include "drivers/coretechnoimpl/oxCoreTechnoImplementation.h"

#include "platform/cadkernel/CT_ANNOTATION_IO.h"
#include "platform/cadkernel/CT_ATTRIB_DEFINITION_IO.h"
#include "platform/cadkernel/CT_BODY_IO.h"
#include "platform/cadkernel/CT_COMPONENT_IO.h"
#include "platform/cadkernel/CT_CONVERT_IO.h"
#include "platform/cadkernel/CT_CURRENT_ATTRIB_IO.h"
#include "platform/cadkernel/CT_FACE_IO.h"
#include "platform/cadkernel/CT_HBRANCH_IO.h"
#include "platform/cadkernel/CT_HLEAF_IO.h"
#include "platform/cadkernel/CT_HNODE_IO.h"
#include "platform/cadkernel/CT_INSTANCE_IO.h"
#include "platform/cadkernel/CT_KERNEL_IO.h"
#include "platform/cadkernel/CT_MATERIAL_IO.h"
#include "platform/cadkernel/CT_OBJECT_IO.h"
#include "platform/cadkernel/CT_PLANE_IO.h"
#include "platform/cadkernel/CT_SHELL_IO.h"
#include "platform/cadkernel/CT_VIEW_IO.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace ox {

namespace {

// Kernel attribute type of each attribute kind of the interface.
constexpr int kKernelAttribute[] = {2, 6, 10, 11, 12, 14, 15, 16, 17, 18, 23, 24, 34, 40, 41, 42, 43};

// The kind is a position in the table, so its entries must not be reordered: kind 0 gives 2, kind
// 3 gives 11 and kind 16, the last one, gives 43. Any other kind gives -1, which callers test
// before they ask the kernel.
int kernelAttribute(int kind)
{
    return kind >= 0 && kind < int(std::size(kKernelAttribute)) ? kKernelAttribute[kind] : -1;
}

// Kernel types 2 to 11 become 1 to 10, and 0 stays 0. Everything else, kernel type 1 included, is
// reported as 11.
int fromKernelType(CT_TESS_DATA_TYPE type)
{
    if (type == 0)
        return 0;
    return type >= 2 && type <= 11 ? type - 1 : 11;
}

// Undoes fromKernelType for 1 to 10, so kernel type 5 becomes 4 and then 5 again. The catch-all 11
// has no way back and is passed to the kernel as 0, like any other number out of range.
CT_TESS_DATA_TYPE toKernelType(int type)
{
    return type >= 1 && type <= 10 ? type + 1 : 0;
}

// The result 4 stands for a field that is not an integer, a real or a string.
// getAttributeFieldDefinition tests for this very number, so change both together.
int fromKernelField(int type)
{
    switch (type) {
    case CT_FIELD_INTEGER: return 0;
    case CT_FIELD_DOUBLE: return 1;
    case CT_FIELD_STRING: return 2;
    default: return 4;
    }
}

// Kernel type numbers for CT_OBJECT_IO::IsA. The scripted test kernel answers with the same 37,
// 548 and 292, so they have to change together.
constexpr int kViewType = 37;
constexpr int kBranchType = 548;

constexpr int kLeafType = 292;

// Returned by value, so that a single statement can stream a whole message into it.
oxLogObject criticalLog()
{
    return oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr);
}

// Why the kernel did not write a file, for the log.
const char* saveErrorText(CT_IO_ERROR error)
{
    switch (error) {
    case IO_ERROR_NOT_INITIALIZED: return "the kernel is not started";
    case IO_ERROR_NO_MODEL: return "there is no model to write";
    case IO_ERROR_TRANSFER: return "none of the model's shapes could be translated for the format";
    case IO_ERROR_WRITE: return "the writer refused the model or the file could not be written";
    case IO_ERROR_CONFIGURATION: return "no converter was set up for the format";
    case IO_ERROR_FORMAT: return "the format has no writer";
    // Covers codes without a text of their own; saveFile logs the number next to the text, so such
    // an error can still be told apart.
    default: return "the kernel failed";
    }
}

// A node whose name cannot be read looks like one with an empty name, so it fails a comparison
// with any real name and needs no error handling in the searches below.
std::string fieldNameOf(CT_OBJECT_ID node)
{
    CT_STR name;
    return CT_HNODE_IO::AskFieldName(node, name, 0) == IO_OK ? name.str() : std::string();
}

// The first child of the branch of the kernel type with that field name
// (compared byte by byte); 0 when there is none. Unreadable children are skipped.
CT_OBJECT_ID childNamed(CT_OBJECT_ID branch, CT_OBJECT_TYPE type, const std::string& name)
{
    unsigned count = 0;
    if (CT_HBRANCH_IO::AskNodesCount(branch, count) != IO_OK)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        CT_OBJECT_ID child = 0;
        if (CT_HBRANCH_IO::AskIthNode(branch, i, child) != IO_OK)
            continue;
        if (CT_OBJECT_IO::IsA(child, type) == CT_TRUE && fieldNameOf(child) == name)
            return child;
    }
    return 0;
}

// A leaf under the first of the branches named branchName that has one.
CT_OBJECT_ID leafUnder(CT_OBJECT_ID branch, const std::string& branchName, const std::string& leafName)
{
    unsigned count = 0;
    if (CT_HBRANCH_IO::AskNodesCount(branch, count) != IO_OK)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        CT_OBJECT_ID child = 0;
        if (CT_HBRANCH_IO::AskIthNode(branch, i, child) != IO_OK)
            continue;
        if (CT_OBJECT_IO::IsA(child, kBranchType) != CT_TRUE || fieldNameOf(child) != branchName)
            continue;
        // Only a hit ends the search. If the first of two branches called branchName lacks the
        // leaf, the second one is still looked at.
        if (const CT_OBJECT_ID leaf = childNamed(child, kLeafType, leafName))
            return leaf;
    }
    return 0;
}

// The test of leaf comes first so that the kernel is not asked about id 0. A missing leaf and an
// unreadable one both give the fallback.
int integerLeafOr(CT_OBJECT_ID leaf, int fallback)
{
    int value = 0;
    return leaf && CT_HLEAF_IO::AskInteger(leaf, value) == IO_OK ? value : fallback;
}

// Depth first: the "MainValue" branch of the first "DimensionProperties".
CT_OBJECT_ID findMainValue(CT_OBJECT_ID node)
{
    // Does not go deeper once the properties branch is reached, even when it has no "MainValue".
    // The 0 returned in that case lets the loop of the calling level go on with the next sibling.
    if (fieldNameOf(node) == "DimensionProperties")
        return childNamed(node, kBranchType, "MainValue");
    unsigned count = 0;
    if (CT_HBRANCH_IO::AskNodesCount(node, count) != IO_OK)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        CT_OBJECT_ID child = 0;
        // Leaves are passed over because only branches can have children. An unreadable child is
        // skipped too and does not end the search.
        if (CT_HBRANCH_IO::AskIthNode(node, i, child) != IO_OK || CT_OBJECT_IO::IsA(child, kBranchType) != CT_TRUE)
            continue;
        if (const CT_OBJECT_ID found = findMainValue(child))
            return found;
    }
    return 0;
}

// Drops every tag: "<" to its matching ">", nested tags included; an
// unclosed tag drops the rest.
std::string removeMarkup(const std::string& text)
{
    std::string out;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A depth count is enough to pair the brackets: "a<b<c>>d" goes to depth 2 and back and
        // gives "ad". A ">" with no open tag is ordinary text, so "5>3" stays whole, while "5<3"
        // is cut to "5".
        if (text[i] == '<') {
            ++depth;
        } else if (text[i] == '>' && depth > 0) {
            --depth;
        } else if (depth == 0) {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// State that must outlive a single call. The const char* results come from toASCII() on these
// strings, so treat such a pointer as good only until the next call that writes the same string,
// or until this object is destroyed.
struct oxCoreTechnoImplementation::Private {
    CT_STR definitionName;
    CT_STR fieldName;
    CT_STR stringField;
    CT_STR nodeTypeName;
    CT_STR branchFieldName;
    // Used by getStringLeaf and getDimensionFakeValue, so a call to either one replaces the text
    // of the other.
    CT_STR leafString;
    // Shared by getObjectName, getObjectOriginalName and getExternalDefinition. Copy one result
    // before asking for the next, even if it concerns another object.
    CT_STR objectName;

    // The ids copied out of a kernel list, and the position of the next one to hand out.
    struct List {
        std::vector<Id> ids;
        std::size_t next = 0;
    };
    // The list with handle h sits at index h - 1. A released entry is set to null and not erased,
    // because erasing would shift the others and change the meaning of handles that are still in
    // use.
    std::vector<std::unique_ptr<List>> lists;

    // Only avoids early reallocation; the table still grows when more than 16 lists are open.
    Private() { lists.reserve(16); }

    // A handle for a new empty list: the first free entry, else a new one.
    uint32_t takeList()
    {
        // Freed slots are used first: with handles 1, 2 and 3 open, releasing 2 makes the next
        // list 2 again. An old handle must therefore not be used after its release, as it may
        // already name another list.
        auto free = std::find(lists.begin(), lists.end(), nullptr);
        if (free == lists.end())
            free = lists.insert(lists.end(), nullptr);
        *free = std::make_unique<List>();
        // The added 1 keeps 0 free to mean that there is no list; the first slot gets handle 1.
        return uint32_t(free - lists.begin()) + 1;
    }

    // Ignores 0 and numbers beyond the table, so a failed query's handle can be passed in. A
    // second release does nothing while the slot is empty, but if the slot has been taken again,
    // it drops the new list.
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
        // Failure and emptiness differ for the caller. A failed call gives handle 0 and frees the
        // slot again, while an object without entries gives a real handle whose first item is
        // already 0.
        if (call(kernelList) != IO_OK) {
            dropList(handle);
            return 0;
        }
        List& list = *lists[handle - 1];
        // Copies all ids now, because kernelList ends with this call while the handle lives on.
        // The iterator has to be reset before the loop, which then takes exactly Count() ids.
        list.ids.resize(kernelList.Count());
        kernelList.IteratorInitialize();
        for (Id& id : list.ids)
            id = kernelList.IteratorIter();
        return handle;
    }
};

oxCoreTechnoImplementation::oxCoreTechnoImplementation() : mPrivate(std::make_unique<Private>())
{}

// Defined here and not in the header, because destroying the unique_ptr needs the complete Private
// type.
oxCoreTechnoImplementation::~oxCoreTechnoImplementation() = default;

bool oxCoreTechnoImplementation::initializeKernel(const char* workFolderUtf8)
{
    if (CT_KERNEL_IO::InitializeKernel(0.001, 0.01, CT_STR(""), CT_STR(workFolderUtf8), 0) == IO_OK)
        return true;
    // A failed start is logged as well as returned; a failed shutdown is only returned.
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << "The CAD kernel could not be initialised";
    return false;
}

bool oxCoreTechnoImplementation::shutdownKernel()
{
    return CT_KERNEL_IO::ShutdownKernel() == IO_OK;
}

// Only CT_TRUE counts as yes, so any other answer from the kernel reads as not being a view.
// isBranch and isLeaf follow the same rule.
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

// A result of 0 means that the unit could not be read, so check for it before scaling or dividing
// by it.
double oxCoreTechnoImplementation::getUnit()
{
    double unit = 0;
    return CT_KERNEL_IO::AskUnit(unit) == IO_OK ? unit : 0;
}

bool oxCoreTechnoImplementation::getKernelTessellationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                                                 bool& highQuality, int& type1, int& type2, int& type3)
{
    // The kernel reports three further values that the interface has no place for; the array only
    // receives them.
    double ratios[3];
    CT_LOGICAL quality = CT_FALSE;
    CT_TESS_DATA_TYPE t1 = 0, t2 = 0, t3 = 0;
    if (CT_KERNEL_IO::AskTesselationParameters(maxSag, maxLength, maxAngle, ratios[0], ratios[1], ratios[2], quality,
                                               t1, t2, t3) != IO_OK)
        return false;
    // Reached only on success, so after a failure highQuality and the three types are as the
    // caller left them. The three limits went straight to the kernel call and should not be relied
    // on then.
    highQuality = quality != CT_FALSE;
    type1 = fromKernelType(t1), type2 = fromKernelType(t2), type3 = fromKernelType(t3);
    return true;
}

bool oxCoreTechnoImplementation::setKernelTessellationParameters(double maxSag, double maxLength, double maxAngle,
                                                                 bool highQuality, int type1, int type2, int type3)
{
    // The kernel takes two sets of three limits and both get the same values, matching the getter,
    // which drops the second set. Types outside 1 to 10 go in as 0.
    return CT_KERNEL_IO::ChangeTesselationParameters(maxSag, maxLength, maxAngle, maxSag, maxLength, maxAngle,
                                                     highQuality ? CT_TRUE : CT_FALSE, toKernelType(type1),
                                                     toKernelType(type2), toKernelType(type3)) == IO_OK;
}

// Returns 0 for success, 2 for an empty assembly and 1 for any other error. mainObject is written
// only on success, and message is cleared first so that no text from an earlier load remains.
int oxCoreTechnoImplementation::loadFile(const char* path, Id& mainObject, unsigned loadFlags, std::string& message)
{
    message.clear();
    CT_OBJECT_ID main = 0;
    const CT_IO_ERROR error = CT_KERNEL_IO::LoadFile(CT_STR(path), main, loadFlags, 0, CT_STR(""));
    if (error == IO_OK) {
        mainObject = main;
        return 0;
    }
    // Has its own result, so a caller can treat an assembly without content differently from a
    // file that failed to load.
    if (error == IO_ERROR_EMPTY_ASSEMBLY) {
        message = "CT Empty assembly";
        return 2;
    }
    message = "CT error code " + std::to_string(error);
    return 1;
}

void oxCoreTechnoImplementation::unloadModel()
{
    // Open lists hold ids of the model that is about to go, so they are dropped with it. Handles
    // taken before are void from here on: nextListItem returns 0 for them until new lists take
    // over their numbers.
    mPrivate->lists.clear();
    (void)CT_KERNEL_IO::UnloadModel();
}

void oxCoreTechnoImplementation::setLoadMetadataFlag(unsigned& flags, bool on)
{
    // Sets or clears this one bit and leaves the others as they came in, so the four flag methods
    // can be called in any order on the same value.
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
    // Stops at the first count that fails. Earlier ones may already be filled in by then, so use
    // the numbers only when all three were read and the result is true.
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
    // The search makes the name the kernel's current attribute, and only then can field 0 be read.
    // An object without a name gives nullptr, which differs from a name that is an empty text.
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
    // The attribute holds only an index, so the colour itself comes from a second lookup in the
    // kernel's colour table. This lookup fills bytes; getIndexedColor asks the same table for
    // floats.
    int index = 0;
    return CT_OBJECT_IO::SearchAttribute(id, CT_ATTRIB_COLORID, 0) == IO_OK &&
           CT_CURRENT_ATTRIB_IO::AskIntField(0, index) == IO_OK && CT_MATERIAL_IO::AskIndexedColor(index, rgb) == IO_OK;
}

bool oxCoreTechnoImplementation::isObjectShown(Id id)
{
    // An object whose state cannot be read counts as shown, so it is left out only when the kernel
    // clearly reports it as hidden.
    int shown = 1;
    if (CT_OBJECT_IO::AskShowAttribute(id, shown) != IO_OK)
        return true;
    return shown != 0;
}

bool oxCoreTechnoImplementation::searchAttribute(Id id, int kind, unsigned index)
{
    // The attribute found becomes the kernel's current one, and getIntegerField, getRealField and
    // getStringField read from it. The name, colour and material queries of this class run
    // searches of their own, so calling one of them between the search and the field reads changes
    // what is read. The index picks one among several attributes of the same kind, with 0 for the
    // first.
    const int type = kernelAttribute(kind);
    return type >= 0 && CT_OBJECT_IO::SearchAttribute(id, type, index) == IO_OK;
}

bool oxCoreTechnoImplementation::getAttributeDefinition(int kind, uint16_t& fieldCount, const char*& name)
{
    unsigned char flags = 0;
    unsigned short count = 0;
    const int type = kernelAttribute(kind);
    if (type < 0 ||
        CT_ATTRIB_DEFINITION_IO::AskAttributeDefinition(type, mPrivate->definitionName, flags, count) != IO_OK) {
        // Cleared so that name does not point to the definition of an earlier call. The caller
        // gets a field count of 0 too, so a loop over the fields does not run even if the result
        // was not checked.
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
    // A field of a type the interface cannot carry still counts as a success but loses its name. A
    // caller that walks the fields can skip this one and go on with the next.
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
        // Without this, value would still show the string of the field read before.
        mPrivate->stringField = CT_STR();
        value = mPrivate->stringField.toASCII();
        return false;
    }
    value = mPrivate->stringField.toASCII();
    return true;
}

uint32_t oxCoreTechnoImplementation::getBodyFaces(Id body)
{
    // A nonzero handle has to go back through releaseList. Until then, or until unloadModel, its
    // slot stays taken, and the table grows with each list left open. The same holds for the
    // child, view and annotation lists.
    return mPrivate->makeList([body](CT_LIST_IO& list) { return CT_BODY_IO::AskFaces(body, list); });
}

oxCoreTechnoInterface::Id oxCoreTechnoImplementation::nextListItem(uint32_t handle)
{
    // A bad handle and the end of a list both give 0, so a loop that runs until 0 ends in either
    // case. The position only moves forward; to read a list again, query it again.
    if (handle == 0 || handle > mPrivate->lists.size() || !mPrivate->lists[handle - 1])
        return 0;
    Private::List& list = *mPrivate->lists[handle - 1];
    return list.next < list.ids.size() ? list.ids[list.next++] : 0;
}

void oxCoreTechnoImplementation::releaseList(uint32_t handle)
{
    mPrivate->dropList(handle);
}

// This method and the next three ask one kernel call for different parts of the placement. The
// array parameter is really a pointer, so the caller must provide room for 16 doubles.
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
    // Read into a local so that child keeps its value when the call fails.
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
    // The kernel takes the flags before the path, the reverse of this method's own order.
    return CT_COMPONENT_IO::LoadUnloadedComponent(component, flags, 0, CT_STR(""), CT_STR(path), CT_STR("")) == IO_OK;
}

bool oxCoreTechnoImplementation::getMaterialAndColorIds(Id id, int& materialId, unsigned& colorId)
{
    // The two numbers are looked up independently, and 0 means none. An object with only colour 7
    // gives material 0, colour 7 and true; the result is false only when both are 0.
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
    float c1[3], c2[3], c3[3];
    float f1 = 0, f2 = 0, f3 = 0;
    if (CT_MATERIAL_IO::AskParameters(materialId, name, c1, c2, c3, f1, f2, f3, extra) != IO_OK)
        return false;
    diffuse = Wm4::ColorRGB(c1[0], c1[1], c1[2]);
    ambient = Wm4::ColorRGB(c2[0], c2[1], c2[2]);
    specular = Wm4::ColorRGB(c3[0], c3[1], c3[2]);
    // The kernel's value is scaled by 128, so 0.5 becomes 64, and alpha is the complement of the
    // kernel's number, so 0.25 becomes 0.75. defineMaterial applies the inverse of both; change
    // them as a pair, or a material will not survive being written and read back.
    shininess = f1 * 128.0f;
    alpha = 1.0f - f2;
    third = f3;
    return true;
}

bool oxCoreTechnoImplementation::getIndexedColor(int colorId, Wm4::ColorRGB& rgb)
{
    float values[3];
    if (CT_MATERIAL_IO::AskIndexedColor(colorId, values) != IO_OK)
        return false;
    rgb = Wm4::ColorRGB(values[0], values[1], values[2]);
    return true;
}

bool oxCoreTechnoImplementation::isExternalReference(Id id, unsigned loadFlags)
{
    // Unloaded components and assemblies are external whatever the flags say. Only for an unloaded
    // part does kUnloadedPartsAreNotExternal turn the answer into false.
    if (CT_OBJECT_IO::IsA(id, getUnloadedComponentType()) || CT_OBJECT_IO::IsA(id, getUnloadedAssemblyType()))
        return true;
    return !(loadFlags & kUnloadedPartsAreNotExternal) && CT_OBJECT_IO::IsA(id, getUnloadedPartType());
}

bool oxCoreTechnoImplementation::getExternalDefinition(Id component, const char*& path)
{
    // Receives the kernel's second text, which is not passed on.
    CT_STR second;
    if (CT_COMPONENT_IO::AskExternalDefinition(component, mPrivate->objectName, second) != IO_OK)
        return false;
    // The path lies in the string that the name queries also use, so copy it before asking for a
    // name.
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
    return mPrivate->makeList([component](CT_LIST_IO& list) { return CT_COMPONENT_IO::AskChildren(component, list); });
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
    // The six buffers are passed on as the kernel gives them, without a copy. Take what you need
    // from them before calling cleanFaceTessellation or unloadModel, and do not free them. The
    // type codes tell how to read each one.
    if (CT_FACE_IO::AskTesselation(face, vc, nc, ic, vt, st, nt, kernelFlag, v16, it, vertices, buffer2, normals,
                                   buffer4, buffer5, indices) != IO_OK)
        return false;
    vertexCount = vc, normalCount = nc, indexCount = ic;
    // Kernel type codes do not leave this class; the caller sees the interface's numbers, with 11
    // for a type that has no code of its own.
    vertexType = fromKernelType(vt), secondType = fromKernelType(st), normalType = fromKernelType(nt);
    indexType = fromKernelType(it);
    flag = kernelFlag != CT_FALSE;
    value16 = v16;
    return true;
}

bool oxCoreTechnoImplementation::saveFile(const char* path, Id rootComponent)
{
    // A null path is treated as a path without an extension and so ends at the unsupported format
    // below.
    std::string extension = oxStringUtils::ExtractFileExtension(path ? path : "");
    // Lets "PART.STEP" and "part.step" choose the same writer.
    oxStringUtils::toLower(extension);
    std::string format, configuration;
    if (extension == "step" || extension == "stp") {
        format = "Step", configuration = "Evolution";
    } else if (extension == "jt") {
        format = "Jt", configuration = "JtOpen";
    } else if (extension == "ct") {
        // The configuration stays empty here, which makes the code below skip the conversion.
        format = "Ct";
    } else {
        criticalLog() << "Unsupported output format " << extension;
        // Each early exit returns true, because true is this method's sign for failure.
        return true;
    }
    if (!configuration.empty()) {
        // Must come before Convert, which takes no format itself and works with the configuration
        // set here.
        CT_IO_ERROR error = CT_CONVERT_IO::SetConvertConfiguration(CT_STR(configuration), CT_STR(format));
        if (error != IO_OK) {
            criticalLog() << "CT SetConvertConfiguration error " << error;
            return true;
        }
        error = CT_CONVERT_IO::Convert(rootComponent, CT_TRUE);
        if (error != IO_OK) {
            criticalLog() << "CT Convert error " << error;
            return true;
        }
    }
    // SaveFile takes no root object, so it cannot be told which component to write. Comparing the
    // kernel's main object with the requested root makes a mismatch fail here, before a file with
    // other contents is written.
    CT_OBJECT_ID main = 0;
    if (CT_KERNEL_IO::AskMainObject(main) != IO_OK) {
        criticalLog() << "Fail to retrieve CT main object";
        return true;
    }
    if (main != rootComponent) {
        criticalLog() << "CT save, wrong main object";
        return true;
    }
    const CT_IO_ERROR error = CT_KERNEL_IO::SaveFile(CT_STR(path), CT_STR(format), 0);
    if (error != IO_OK) {
        criticalLog() << "CT save fail with error " << error << ": " << saveErrorText(error);
        return true;
    }
    return false;
}

uint32_t oxCoreTechnoImplementation::getComponentViews(Id component)
{
    return mPrivate->makeList([component](CT_LIST_IO& list) { return CT_COMPONENT_IO::AskViews(component, list); });
}

void oxCoreTechnoImplementation::getViewPlane(Id view, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& normal,
                                              Wm4::Vector3<float>& axis)
{
    // Set first, so that a view without a plane yields the XY plane at the origin. There is no
    // result to check: the caller cannot tell this default from a real plane with the same values.
    origin = Wm4::Vector3<float>(0, 0, 0);
    normal = Wm4::Vector3<float>(0, 0, 1);
    axis = Wm4::Vector3<float>(1, 0, 0);
    CT_OBJECT_ID plane = 0;
    if (CT_VIEW_IO::AskPlane(view, plane) != IO_OK)
        return;
    // Start with the same defaults, because the result of the next call is ignored and the values
    // are used either way. They are then narrowed from double to float.
    double o[3] = {0, 0, 0}, n[3] = {0, 0, 1}, a[3] = {1, 0, 0};
    (void)CT_PLANE_IO::AskParameters(plane, o, n, a);
    origin = Wm4::Vector3<float>(float(o[0]), float(o[1]), float(o[2]));
    normal = Wm4::Vector3<float>(float(n[0]), float(n[1]), float(n[2]));
    axis = Wm4::Vector3<float>(float(a[0]), float(a[1]), float(a[2]));
}

uint32_t oxCoreTechnoImplementation::getViewAnnotations(Id view)
{
    return mPrivate->makeList([view](CT_LIST_IO& list) { return CT_VIEW_IO::AskAnnotations(view, list); });
}

uint32_t oxCoreTechnoImplementation::getAnnotationGeometry(Id annotation)
{
    // Does not use makeList, because the entries have to be filtered and partly replaced by other
    // ids while they are copied.
    const uint32_t handle = mPrivate->takeList();
    CT_LIST_IO referenced;
    if (CT_ANNOTATION_IO::AskReferencedGeometry(annotation, referenced) != IO_OK) {
        mPrivate->dropList(handle);
        return 0;
    }
    Private::List& list = *mPrivate->lists[handle - 1];
    referenced.IteratorInitialize();
    for (unsigned i = 0, count = referenced.Count(); i < count; ++i) {
        const CT_OBJECT_ID id = referenced.IteratorIter();
        int type = 0;
        if (CT_OBJECT_IO::AskType(id, type) != IO_OK) {
            // An entry whose type cannot be read makes the whole query fail, unlike one of an
            // unlisted type, which is merely left out. The handle is released first, since the
            // caller gets 0 and could not release it.
            mPrivate->dropList(handle);
            return 0;
        }
        // Stays 0 for entries to leave out. Type 34 (shell) and type 50 (face) are replaced by the
        // body they belong to, while the types listed first keep their own id. Duplicates are not
        // removed: two faces of one body give the id of that body twice.
        CT_OBJECT_ID kept = 0;
        switch (type) {
        case 18:
        case 35:
        case 51:
        case 98:
        case 291:
        case 803:
        case 70179: kept = id; break;
        case 34:
            if (CT_SHELL_IO::AskBody(id, kept) != IO_OK)
                kept = 0;
            break;
        case 50:
            if (CT_FACE_IO::AskBody(id, kept) != IO_OK)
                kept = 0;
            break;
        default: break;
        }
        if (kept != 0)
            list.ids.push_back(kept);
    }
    return handle;
}

int oxCoreTechnoImplementation::getBranchChildCount(Id branch)
{
    unsigned count = 0;
    // An unreadable branch counts as having no children, so a loop over them simply does not run.
    return CT_HBRANCH_IO::AskNodesCount(branch, count) == IO_OK ? int(count) : 0;
}

bool oxCoreTechnoImplementation::getBranchChild(Id branch, unsigned index, Id& child)
{
    CT_OBJECT_ID id = 0;
    if (CT_HBRANCH_IO::AskIthNode(branch, index, id) != IO_OK)
        return false;
    child = id;
    return true;
}

const char* oxCoreTechnoImplementation::getBranchFieldName(Id branch, unsigned index)
{
    if (CT_HBRANCH_IO::AskIthFieldName(branch, index, mPrivate->branchFieldName) != IO_OK)
        mPrivate->branchFieldName = CT_STR();
    return mPrivate->branchFieldName.toASCII();
}

bool oxCoreTechnoImplementation::isLeaf(Id id)
{
    return CT_OBJECT_IO::IsA(id, kLeafType) == CT_TRUE;
}

const char* oxCoreTechnoImplementation::getNodeTypeName(Id id)
{
    if (CT_HNODE_IO::AskTypeName(id, mPrivate->nodeTypeName) != IO_OK)
        mPrivate->nodeTypeName = CT_STR();
    return mPrivate->nodeTypeName.toASCII();
}

bool oxCoreTechnoImplementation::isNodeOfType(Id id, const char* typeName)
{
    return CT_HNODE_IO::IsOfType(id, CT_STR(typeName)) == CT_TRUE;
}

const double* oxCoreTechnoImplementation::getMatrixLeaf(Id id)
{
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // An identity replaces whatever the array held, be it an earlier matrix or a read that failed
    // halfway, so the caller can always multiply by the result.
    if (CT_HNODE_IO::IsOfType(id, CT_STR("LEAFMATRIX")) != CT_TRUE || CT_HLEAF_IO::AskMatrix(id, mMatrix) != IO_OK)
        std::copy(std::begin(kIdentity), std::end(kIdentity), mMatrix);
    // The same member array is returned each time. Copy the first matrix before asking for a
    // second, or both pointers will show the later one.
    return mMatrix;
}

const char* oxCoreTechnoImplementation::getStringLeaf(Id id)
{
    // The type is checked before the value is read, here and in the getters below. A node of
    // another type gives the getter's neutral value: an empty text, 0 or false.
    if (CT_HNODE_IO::IsOfType(id, CT_STR("LEAFSTRING")) != CT_TRUE ||
        CT_HLEAF_IO::AskString(id, mPrivate->leafString) != IO_OK)
        mPrivate->leafString = CT_STR();
    return mPrivate->leafString.toASCII();
}

double oxCoreTechnoImplementation::getRealLeaf(Id id)
{
    double value = 0;
    // The 0 for a wrong type or a failed read looks like a stored 0. Use isNodeOfType first where
    // the difference matters.
    if (CT_HNODE_IO::IsOfType(id, CT_STR("LEAFDOUBLE")) != CT_TRUE || CT_HLEAF_IO::AskDouble(id, value) != IO_OK)
        return 0;
    return value;
}

int oxCoreTechnoImplementation::getIntegerLeaf(Id id)
{
    int value = 0;
    if (CT_HNODE_IO::IsOfType(id, CT_STR("LEAFINTEGER")) != CT_TRUE || CT_HLEAF_IO::AskInteger(id, value) != IO_OK)
        return 0;
    return value;
}

char oxCoreTechnoImplementation::getCharLeaf(Id id)
{
    char value = 0;
    if (CT_HNODE_IO::IsOfType(id, CT_STR("LEAFCHAR")) != CT_TRUE || CT_HLEAF_IO::AskChar(id, value) != IO_OK)
        return 0;
    return value;
}

bool oxCoreTechnoImplementation::getBoolLeaf(Id id)
{
    CT_LOGICAL value = CT_FALSE;
    if (CT_HNODE_IO::IsOfType(id, CT_STR("LEAFBOOL")) != CT_TRUE || CT_HLEAF_IO::AskBool(id, value) != IO_OK)
        return false;
    return value == CT_TRUE;
}

oxCoreTechnoInterface::Id oxCoreTechnoImplementation::getGeometryLeaf(Id id)
{
    CT_OBJECT_ID value = 0;
    if (CT_HNODE_IO::IsOfType(id, CT_STR("GEOMETRY")) == CT_FALSE || CT_HLEAF_IO::AskGeometry(id, value) != IO_OK)
        return 0;
    return value;
}

bool oxCoreTechnoImplementation::getLeaderHeadSymbol(Id leaderNode, int64_t& code)
{
    // Set before the type check, so the caller also finds 0 when the node is not a leader and the
    // result is false.
    code = 0;
    if (CT_HNODE_IO::IsOfType(leaderNode, CT_STR("MARKUP_LEADER")) != CT_TRUE)
        return false;
    // A missing shape becomes -1, which matches no case and ends at code 0, still with a true
    // result.
    const int shape = integerLeafOr(leafUnder(leaderNode, "HeadSymbol", "ShapeType"), -1);
    // Looked up on its own, so with several "HeadSymbol" branches the modifier can come from a
    // different one than the shape.
    const int modifier = integerLeafOr(leafUnder(leaderNode, "HeadSymbol", "ShapeModifier"), -1);
    switch (shape) {
    // For shapes 0 and 1, modifiers 1 and 2 have codes of their own: shape 0 with modifier 2 gives
    // 17, and shape 1 without a modifier gives 18. Shapes 2 and 3 only set modifier 2 apart, so
    // shape 2 with modifier 1 gives 24. The other shapes ignore the modifier.
    case 0: code = modifier == 1 ? 16 : modifier == 2 ? 17 : 15; break;
    case 1: code = modifier == 1 ? 19 : modifier == 2 ? 20 : 18; break;
    case 2: code = modifier == 2 ? 25 : 24; break;
    case 3: code = modifier == 2 ? 23 : 22; break;
    case 4: code = 14; break;
    case 5:
    case 6: code = 30; break;
    case 10: code = 2; break;
    case 11: code = 1; break;
    case 12: code = 31; break;
    default: code = 0; break;
    }
    return true;
}

const char* oxCoreTechnoImplementation::getDimensionFakeValue(Id dimensionNode)
{
    // nullptr means that the dimension carries no replacement value: the node is no dimension, a
    // needed entry is missing or the option is neither 1 nor 2. An empty text is a different
    // answer, possible only with option 2.
    if (CT_HNODE_IO::IsOfType(dimensionNode, CT_STR("MARKUP_DIMENSION")) != CT_TRUE)
        return nullptr;
    const CT_OBJECT_ID main = findMainValue(dimensionNode);
    if (main == 0)
        return nullptr;
    const CT_OBJECT_ID option = childNamed(main, kLeafType, "FakeOption");
    int fake = 0;
    if (option == 0 || CT_HLEAF_IO::AskInteger(option, fake) != IO_OK)
        return nullptr;
    if (fake == 1) {
        double value = 0;
        const CT_OBJECT_ID leaf = childNamed(main, kLeafType, "FakeValue");
        if (leaf == 0 || CT_HLEAF_IO::AskDouble(leaf, value) != IO_OK)
            return nullptr;
        // "%lf" writes six decimals, so 12.5 becomes "12.500000". A very large number can need
        // more than 64 characters, and snprintf then cuts the text to the buffer.
        char text[64];
        std::snprintf(text, sizeof text, "%lf", value);
        mPrivate->leafString = CT_STR(text);
    } else if (fake == 2) {
        // Stays empty when the string branch or its "Text" leaf is missing or unreadable. That
        // still counts as a replacement, so the caller gets an empty text and not nullptr.
        std::string text;
        const CT_OBJECT_ID fakeString = childNamed(main, kBranchType, "FakeValueString");
        CT_STR value;
        if (const CT_OBJECT_ID leaf = fakeString ? leafUnder(fakeString, "String", "Text") : 0)
            if (CT_HLEAF_IO::AskString(leaf, value) == IO_OK)
                text = removeMarkup(value.str());
        mPrivate->leafString = CT_STR(text);
    } else {
        return nullptr;
    }
    return mPrivate->leafString.toASCII();
}

bool oxCoreTechnoImplementation::createComponent(Id parent, Id& component, Id& instance, const double matrix[16],
                                                 const char* name)
{
    CT_OBJECT_ID created = 0, placing = 0;
    if (CT_COMPONENT_IO::Create(created, placing, matrix, parent) != IO_OK)
        return false;
    // Both ids are handed out before the name is set. If naming fails, the result is false
    // although the component and its instance exist and the ids are valid.
    component = created, instance = placing;
    // AddAttribute has to come first: SetStrField names no object and writes to the attribute just
    // added.
    return CT_OBJECT_IO::AddAttribute(created, CT_ATTRIB_NAME) == IO_OK &&
           CT_CURRENT_ATTRIB_IO::SetStrField(0, CT_STR(name)) == IO_OK;
}

bool oxCoreTechnoImplementation::createInstance(Id parent, Id component, Id& instance, const double matrix[16])
{
    CT_OBJECT_ID created = 0;
    if (CT_INSTANCE_IO::Create(created, parent, component, matrix) != IO_OK)
        return false;
    // Written only on success, so a failed call leaves the caller's id as it was.
    instance = created;
    return true;
}

bool oxCoreTechnoImplementation::createBody(Id component, unsigned vertexCount, const float* vertices,
                                            const float* normals, unsigned indexCount, const unsigned* indices,
                                            Id materialId)
{
    CT_OBJECT_ID face = 0, shell = 0, body = 0;
    // The kernel wants triangles, not indices: 36 indices make 12 triangles, and a remainder is
    // dropped, so 7 make 2. One vertex count covers both arrays, which means one normal for each
    // vertex.
    if (CT_FACE_IO::Create(face, vertexCount, indexCount / 3, CT_TRUE, vertices, normals, indices, nullptr, nullptr) !=
        IO_OK)
        return false;
    // The levels are built from the inside out, as each needs the id of the one before: the face
    // goes into a shell, the shell into a body, and the body under the component.
    CT_LIST_IO faces({face});
    if (CT_SHELL_IO::Create(shell, faces) != IO_OK)
        return false;
    CT_LIST_IO shells({shell});
    if (CT_BODY_IO::CreateFromShells(body, 11, shells) != IO_OK)
        return false;
    CT_LIST_IO bodies({body});
    if (CT_COMPONENT_IO::AddChildren(component, bodies) != IO_OK)
        return false;
    // Material 0 means none. The body is already in place here, so a material that cannot be
    // attached does not turn the result into a failure.
    if (materialId != 0 && CT_OBJECT_IO::AddAttribute(body, CT_ATTRIB_MATERIALID) == IO_OK)
        (void)CT_CURRENT_ATTRIB_IO::SetIntField(0, int(materialId));
    return true;
}

bool oxCoreTechnoImplementation::defineMaterial(Id& materialId, const char* name, const Wm4::ColorRGB& diffuse,
                                                const Wm4::ColorRGB& ambient, const Wm4::ColorRGB& specular,
                                                float shininess, float alpha)
{
    // The colours as shown, not rounded to bytes: a colour read from a STEP
    // file is written back with its own digits.
    float d[3], a[3], s[3];
    for (int i = 0; i < 3; ++i)
        d[i] = diffuse[i], a[i] = ambient[i], s[i] = specular[i];
    CT_OBJECT_ID id = 0;
    const CT_IO_ERROR error =
        CT_MATERIAL_IO::DefineNewMaterial(id, CT_STR(name), d, a, s, shininess / 128.0f, 1.0f - alpha, 0.0f);
    // Written even when the call fails, so look at the result before using the id.
    materialId = id;
    return error == IO_OK;
}

bool oxCoreTechnoImplementation::addNamedAttribute(Id id, const std::string& name, const oxVariant& value)
{
    const oxVariant::Type kind = value.getType();
    // The type of the value chooses the kernel attribute. Booleans are stored as integers, and
    // whatever is not an integer, a boolean or a real is stored as its text.
    const int code = kind == oxVariant::INTEGER || kind == oxVariant::BOOL ? CT_ATTRIB_INTEGER_PARAMETER
                     : kind == oxVariant::REAL                             ? CT_ATTRIB_DOUBLE_PARAMETER
                                                                           : CT_ATTRIB_STRING_PARAMETER;
    // These parameter attributes hold the name in field 0 and the value in field 1. Both writes go
    // to the attribute just added, so no other attribute may be searched or added in between.
    if (CT_OBJECT_IO::AddAttribute(id, code) != IO_OK || CT_CURRENT_ATTRIB_IO::SetStrField(0, CT_STR(name)) != IO_OK)
        return false;
    if (code == CT_ATTRIB_INTEGER_PARAMETER)
        return CT_CURRENT_ATTRIB_IO::SetIntField(1, int(value.toInteger())) == IO_OK;
    if (code == CT_ATTRIB_DOUBLE_PARAMETER)
        return CT_CURRENT_ATTRIB_IO::SetDblField(1, value.toReal()) == IO_OK;
    return CT_CURRENT_ATTRIB_IO::SetStrField(1, CT_STR(value.toString())) == IO_OK;
}

bool oxCoreTechnoImplementation::setAttribute(Id id, int kind, const oxVariant& value)
{
    const int code = kernelAttribute(kind);
    int type = 0;
    CT_STR fieldName;
    // Here the kernel's definition of field 0 decides how the value is converted, not the type of
    // the value as in addNamedAttribute. The definition is asked for before the attribute is
    // added, so an unknown kind leaves the object unchanged.
    if (code < 0 || CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(code, 0, type, fieldName) != IO_OK ||
        CT_OBJECT_IO::AddAttribute(id, code) != IO_OK)
        return false;
    switch (type) {
    case CT_FIELD_INTEGER: return CT_CURRENT_ATTRIB_IO::SetIntField(0, int(value.toInteger())) == IO_OK;
    case CT_FIELD_DOUBLE: return CT_CURRENT_ATTRIB_IO::SetDblField(0, value.toReal()) == IO_OK;
    case CT_FIELD_STRING: return CT_CURRENT_ATTRIB_IO::SetStrField(0, CT_STR(value.toString())) == IO_OK;
    default: return false;
    }
}

} // namespace ox

// Makes a new object on each call, which the caller owns and has to delete. Each has its own lists
// and text buffers, but all of them call the same static kernel functions and so work on the same
// kernel.
ox::oxCoreTechnoInterface* getCoreTechnoImplementation()
{
    return new ox::oxCoreTechnoImplementation;
}
