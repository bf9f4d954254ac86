/*
 * Plays the CAD kernel from an object tree held in memory: the add functions build the tree, the
 * queries answer from it and from tables a test can fill, and the create, define and attribute
 * calls record their arguments for the test to check. Children, faces, views and annotations are
 * read through list handles, which the caller steps with nextListItem and gives back with
 * releaseList. Strings and tessellation buffers handed out belong to the kernel and last only
 * until a later call reuses or clears them. Setting failOn to the name of a writing call makes
 * that call fail before it records anything.
 */
#include "drivers/coretechno/testsupport/oxScriptedCtKernel.h"

#include <cstring>

namespace ox::test {

namespace {

template <class T>
void append(std::vector<unsigned char>& out, T value)
{
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Stores the number in the type asked for, since the buffers handed out are untyped. Integer types
// drop the fraction, so 0.9 becomes 0; a type without a case, kTypeFloat64 included, is written as
// a double.
void encode(std::vector<unsigned char>& out, double value, int type)
{
    switch (type) {
    case oxCoreTechnoInterface::kTypeUInt8: append<uint8_t>(out, uint8_t(value)); break;
    case oxCoreTechnoInterface::kTypeInt8: append<int8_t>(out, int8_t(value)); break;
    case oxCoreTechnoInterface::kTypeUInt16: append<uint16_t>(out, uint16_t(value)); break;
    case oxCoreTechnoInterface::kTypeInt16: append<int16_t>(out, int16_t(value)); break;
    case oxCoreTechnoInterface::kTypeUInt32: append<uint32_t>(out, uint32_t(value)); break;
    case oxCoreTechnoInterface::kTypeFloat32: append<float>(out, float(value)); break;
    default: append<double>(out, value); break;
    }
}

} // namespace

oxScriptedCtKernel::oxScriptedCtKernel()
{
    // The kinds the tests use: single values, records and name/value pairs.
    definitions[0] = {"Name", {{"Name", 2}}};
    definitions[1] = {"Record", {{"Weight", 1}, {"Code", 0}, {"Label", 2}}};
    definitions[5] = {"IntegerParameter", {{"Name", 2}, {"Value", 0}}};
    definitions[7] = {"StringParameter", {{"Name", 2}, {"Value", 2}}};
    definitions[10] = {"OriginalFileName", {{"OriginalFileName", 2}}};
}

// A name is stored twice, as the object's name and as an attribute of kind 0, so that
// getObjectName and searchAttribute both find it. The first object added becomes the main object
// unless one is already set.
oxCoreTechnoInterface::Id oxScriptedCtKernel::add(int type, const char* name)
{
    const Id id = mNextId++;
    Object& object = mObjects[id];
    object.type = type;
    if (name) {
        object.nameText = name;
        // Points into nameText, so a change to nameText needs this pointer set again. It stays
        // apart from the text because getObjectName tells a null name from an empty one.
        object.name = object.nameText.c_str();
        object.attributes.push_back({0, {oxVariant(name)}});
    }
    if (mainObject == 0)
        mainObject = id;
    return id;
}

// Only the instance hangs under the parent; the child is referred to by id, so several instances
// can place one child. The parent must be an id returned earlier, as operator[] would otherwise
// create an object for it.
oxCoreTechnoInterface::Id oxScriptedCtKernel::addInstance(Id parent, Id child, const char* name)
{
    const Id id = add(33, name);
    mObjects[id].child = child;
    mObjects[parent].children.push_back(id);
    return id;
}

oxCoreTechnoInterface::Id oxScriptedCtKernel::addBody(Id parent, const char* name)
{
    const Id id = add(18, name);
    mObjects[parent].children.push_back(id);
    return id;
}

oxCoreTechnoInterface::Id oxScriptedCtKernel::addFace(Id body, const Face& face)
{
    const Id id = add(50);
    mObjects[id].face = face;
    mObjects[body].children.push_back(id);
    return id;
}

// A unit square at height z, split along the diagonal from corner 0 to corner 2, with one normal
// for each of its 12 / 3 = 4 corners.
oxScriptedCtKernel::Face oxScriptedCtKernel::Quad(double z)
{
    Face face;
    face.positions = {0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z};
    face.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    face.indices = {0, 1, 2, 0, 2, 3};
    return face;
}

// Counts handles issued and not yet released. unloadModel forgets all lists, so the count covers
// those issued since the last unload.
int oxScriptedCtKernel::liveLists() const
{
    int live = 0;
    for (bool l : mLive)
        live += l ? 1 : 0;
    return live;
}

bool oxScriptedCtKernel::initializeKernel(const char*)
{
    ++initializes;
    return initializeResult;
}

bool oxScriptedCtKernel::shutdownKernel()
{
    ++shutdowns;
    return true;
}

bool oxScriptedCtKernel::getKernelTessellationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                                         bool& highQuality, int& type1, int& type2, int& type3)
{
    maxSag = sag, maxLength = length, maxAngle = angle, highQuality = quality;
    type1 = types[0], type2 = types[1], type3 = types[2];
    return true;
}

// Leaves the scripted sag, length, angle, quality and types alone, so a later get still reports
// those and not the values set here.
bool oxScriptedCtKernel::setKernelTessellationParameters(double maxSag, double maxLength, double maxAngle,
                                                         bool highQuality, int type1, int type2, int type3)
{
    setCalled = true;
    setSag = maxSag, setLength = maxLength, setAngle = maxAngle, setQuality = highQuality;
    setTypes[0] = type1, setTypes[1] = type2, setTypes[2] = type3;
    return true;
}

// loadResult scripts the outcome: 0 hands out mainObject, 2 gives the empty-assembly text, and
// another value, say 1 with loadErrorNumber 7, gives "CT error code 7". On failure main keeps its
// old value.
int oxScriptedCtKernel::loadFile(const char* path, Id& main, unsigned flags, std::string& message)
{
    message.clear();
    loadedPaths.emplace_back(path);
    loadFlags.push_back(flags);
    if (loadResult == 2)
        message = "CT Empty assembly";
    else if (loadResult != 0)
        message = "CT error code " + std::to_string(loadErrorNumber);
    else
        main = mainObject;
    return loadResult;
}

// Keeps the objects, so the same script can be loaded again. Handles restart at 1 afterwards, so
// one kept from before may name a different list.
void oxScriptedCtKernel::unloadModel()
{
    ++unloads;
    mLists.clear();
    mLive.clear();
}

bool oxScriptedCtKernel::getObjectCounts(unsigned& faces, unsigned& components, unsigned& instances)
{
    if (countsFail)
        return false;
    faces = components = instances = 0;
    for (const auto& [id, object] : mObjects) {
        faces += object.type == 50;
        components += object.type == 17 || object.type == 273 || object.type == 529;
        instances += object.type == 33;
    }
    return true;
}

bool oxScriptedCtKernel::getObjectType(Id id, int& type)
{
    auto it = mObjects.find(id);
    if (it == mObjects.end())
        return false;
    type = it->second.type;
    return true;
}

// The buffer is shared with getObjectOriginalName, so a later successful call of either replaces
// the text; callers must copy a name to keep it.
const char* oxScriptedCtKernel::getObjectName(Id id)
{
    auto it = mObjects.find(id);
    if (it == mObjects.end() || !it->second.name)
        return nullptr;
    mNameBuffer = it->second.name;
    return mNameBuffer.c_str();
}

const char* oxScriptedCtKernel::getObjectOriginalName(Id id)
{
    auto it = mObjects.find(id);
    if (it == mObjects.end() || it->second.originalName.empty())
        return nullptr;
    mNameBuffer = it->second.originalName;
    return mNameBuffer.c_str();
}

bool oxScriptedCtKernel::isObjectShown(Id id)
{
    auto it = mObjects.find(id);
    return it == mObjects.end() || it->second.shown;
}

// Makes an attribute current for the field getters. The index counts within the kind: among kinds
// 0, 5, 5, kind 5 with index 1 finds the third attribute. A miss leaves the previous attribute
// current, so check the result before reading fields.
bool oxScriptedCtKernel::searchAttribute(Id id, int kind, unsigned index)
{
    ++searchedKinds[kind];
    auto it = mObjects.find(id);
    if (it == mObjects.end())
        return false;
    unsigned seen = 0;
    for (const Attribute& attribute : it->second.attributes)
        if (attribute.kind == kind && seen++ == index) {
            mCurrent = &attribute;
            return true;
        }
    return false;
}

bool oxScriptedCtKernel::getAttributeDefinition(int kind, uint16_t& fieldCount, const char*& name)
{
    auto it = definitions.find(kind);
    mDefinitionBuffer = it == definitions.end() ? "" : it->second.name;
    name = mDefinitionBuffer.c_str();
    fieldCount = it == definitions.end() ? 0 : uint16_t(it->second.fields.size());
    return it != definitions.end();
}

bool oxScriptedCtKernel::getAttributeFieldDefinition(int kind, int field, int& fieldType, const char*& name)
{
    auto it = definitions.find(kind);
    if (it == definitions.end() || field < 0 || std::size_t(field) >= it->second.fields.size()) {
        // The constructor's definitions use no field type 4, so a failed lookup cannot pass for
        // one of their fields.
        fieldType = 4;
        mFieldBuffer.clear();
        name = mFieldBuffer.c_str();
        return false;
    }
    fieldType = it->second.fields[std::size_t(field)].second;
    mFieldBuffer = it->second.fields[std::size_t(field)].first;
    name = mFieldBuffer.c_str();
    return true;
}

// Needs a successful searchAttribute first. The stored type must match exactly, so a real 2.0 is
// not returned as an integer. A negative field turns into a huge size_t and fails the range check.
bool oxScriptedCtKernel::getIntegerField(int field, int& value)
{
    if (!mCurrent || std::size_t(field) >= mCurrent->fields.size() ||
        mCurrent->fields[std::size_t(field)].getType() != oxVariant::INTEGER)
        return false;
    value = int(mCurrent->fields[std::size_t(field)].toInteger());
    return true;
}

bool oxScriptedCtKernel::getRealField(int field, double& value)
{
    if (!mCurrent || std::size_t(field) >= mCurrent->fields.size() ||
        mCurrent->fields[std::size_t(field)].getType() != oxVariant::REAL)
        return false;
    value = mCurrent->fields[std::size_t(field)].toReal();
    return true;
}

// Unlike the integer and real getters, a failure still sets value, to an empty string, so the
// caller never gets a null pointer.
bool oxScriptedCtKernel::getStringField(int field, const char*& value)
{
    if (!mCurrent || std::size_t(field) >= mCurrent->fields.size() ||
        mCurrent->fields[std::size_t(field)].getType() != oxVariant::STRING) {
        mStringBuffer.clear();
        value = mStringBuffer.c_str();
        return false;
    }
    mStringBuffer = mCurrent->fields[std::size_t(field)].getString();
    value = mStringBuffer.c_str();
    return true;
}

// A handle is the list's position plus one, so the first is 1 and 0 stays free to mean no list.
// The ids are a copy, so children added later do not appear in an open list.
uint32_t oxScriptedCtKernel::newList(std::vector<Id> ids)
{
    mLists.emplace_back(std::move(ids), 0);
    mLive.push_back(true);
    return uint32_t(mLists.size());
}

uint32_t oxScriptedCtKernel::getBodyFaces(Id body)
{
    auto it = mObjects.find(body);
    return it == mObjects.end() || it->second.type != 18 ? 0 : newList(it->second.children);
}

// An object without children still gets a handle, to an empty list, and it has to be released like
// any other; getComponentViews answers 0 in that case.
uint32_t oxScriptedCtKernel::getComponentChildren(Id component)
{
    auto it = mObjects.find(component);
    return it == mObjects.end() ? 0 : newList(it->second.children);
}

// Gives 0 at the end and also for a handle that is 0, unknown or released, so a walk can stop at
// the first 0. Each read moves the list's cursor, and a second pass needs a new handle.
oxCoreTechnoInterface::Id oxScriptedCtKernel::nextListItem(uint32_t handle)
{
    if (handle == 0 || handle > mLists.size() || !mLive[handle - 1])
        return 0;
    auto& [ids, next] = mLists[handle - 1];
    return next < ids.size() ? ids[next++] : 0;
}

// Only marks the handle as released, because erasing the entry would shift the positions on which
// other handles rest.
void oxScriptedCtKernel::releaseList(uint32_t handle)
{
    if (handle != 0 && handle <= mLists.size())
        mLive[handle - 1] = false;
}

// The object keeps its rotation by rows while the matrix is filled by columns: row 0, column 1 is
// read from rotation[1] and goes to matrix[4]. Only these nine elements are written, so the caller
// must have set the other seven.
bool oxScriptedCtKernel::getInstanceRotation(Id instance, double matrix[16])
{
    auto it = mObjects.find(instance);
    if (it == mObjects.end())
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[4 * c + r] = it->second.rotation[3 * r + c];
    return true;
}

bool oxScriptedCtKernel::getInstanceTranslation(Id instance, double matrix[16])
{
    auto it = mObjects.find(instance);
    if (it == mObjects.end())
        return false;
    std::memcpy(matrix + 12, it->second.translation, 3 * sizeof(double));
    return true;
}

// Writes elements 0, 5 and 10, which getInstanceRotation fills too, so on one shared matrix the
// later call wins.
bool oxScriptedCtKernel::getInstanceScale(Id instance, double matrix[16])
{
    auto it = mObjects.find(instance);
    if (it == mObjects.end())
        return false;
    matrix[0] = it->second.scale[0], matrix[5] = it->second.scale[1], matrix[10] = it->second.scale[2];
    return true;
}

bool oxScriptedCtKernel::getInstanceChild(Id instance, Id& child)
{
    auto it = mObjects.find(instance);
    if (it == mObjects.end())
        return false;
    child = it->second.child;
    return true;
}

// Frees the face's buffers, so pointers from getFaceTessellation end here. The face is recorded
// even if it held none, so repeated cleaning shows up in cleanedFaces.
bool oxScriptedCtKernel::cleanFaceTessellation(Id face)
{
    cleanedFaces.push_back(face);
    mTessellations.erase(face);
    return true;
}

bool oxScriptedCtKernel::getMaterialAndColorIds(Id id, int& materialId, unsigned& colorId)
{
    auto it = mObjects.find(id);
    materialId = it == mObjects.end() ? 0 : it->second.materialId;
    colorId = it == mObjects.end() ? 0 : it->second.colorId;
    return materialId != 0 || colorId != 0;
}

bool oxScriptedCtKernel::getMaterialParameters(int materialId, Wm4::ColorRGB& diffuse, Wm4::ColorRGB& ambient,
                                               Wm4::ColorRGB& specular, float& shininess, float& alpha, float& third,
                                               int& extra)
{
    auto it = materials.find(materialId);
    if (it == materials.end() || it->second.fail)
        return false;
    diffuse = it->second.diffuse, ambient = it->second.ambient, specular = it->second.specular;
    shininess = it->second.shininess, alpha = it->second.alpha, third = 0, extra = 0;
    return true;
}

bool oxScriptedCtKernel::getIndexedColor(int colorId, Wm4::ColorRGB& rgb)
{
    auto it = colors.find(colorId);
    if (it == colors.end())
        return false;
    rgb = it->second;
    return true;
}

// Encodes the face's numbers in its scripted types and hands out pointers that hold until the face
// is queried again or cleaned. A quad has 12 position values and 6 indices, so it reports 12 / 3 =
// 4 vertices and 6 indices.
bool oxScriptedCtKernel::getFaceTessellation(Id face, uint32_t& vertexCount, uint32_t& normalCount,
                                             uint32_t& indexCount, int& vertexType, int& secondType, int& normalType,
                                             bool& flag, uint16_t& value16, int& indexType, void*& vertices,
                                             void*& buffer2, void*& normals, void*& buffer4, void*& buffer5,
                                             void*& indices)
{
    auto it = mObjects.find(face);
    if (it == mObjects.end() || it->second.face.failQuery)
        return false;
    const Face& f = it->second.face;
    auto& bytes = mTessellations[face];
    // encode appends, so without this reset a second query of the face would double its data.
    bytes = {};
    for (double v : f.positions)
        encode(bytes[0], v, f.vertexType);
    for (double v : f.normals)
        encode(bytes[1], v, f.normalType);
    for (uint32_t v : f.indices)
        encode(bytes[2], double(v), f.indexType);
    vertexCount = uint32_t(f.positions.size() / 3);
    normalCount = uint32_t(f.normals.size() / 3);
    indexCount = uint32_t(f.indices.size());
    vertexType = f.vertexType, normalType = f.normalType, indexType = f.indexType;
    secondType = 0, flag = f.flag, value16 = 0;
    // A face without data is still a successful query, with null pointers and counts of 0;
    // failQuery scripts the failing one.
    vertices = bytes[0].empty() ? nullptr : bytes[0].data();
    normals = bytes[1].empty() ? nullptr : bytes[1].data();
    indices = bytes[2].empty() ? nullptr : bytes[2].data();
    buffer2 = buffer4 = buffer5 = nullptr;
    return true;
}

// A parent of 0 makes a root branch. Otherwise the id joins the parent's fields together with its
// field name, and its place there is the index that getBranchChild takes.
oxCoreTechnoInterface::Id oxScriptedCtKernel::addBranch(Id parent, const char* field, const char* typeName)
{
    const Id id = add(548);
    mObjects[id].typeName = typeName ? typeName : "";
    if (parent)
        mObjects[parent].fields.emplace_back(field ? field : "", id);
    return id;
}

// The parent must be an existing branch, as 0 gets no special treatment here. The value can be
// read back only by the getter that expects this typeName, such as getRealLeaf for LEAFDOUBLE.
oxCoreTechnoInterface::Id oxScriptedCtKernel::addLeaf(Id parent, const char* field, const char* typeName,
                                                      const oxVariant& value)
{
    const Id id = add(292);
    mObjects[id].typeName = typeName;
    mObjects[id].leaf = value;
    mObjects[parent].fields.emplace_back(field ? field : "", id);
    return id;
}

oxCoreTechnoInterface::Id oxScriptedCtKernel::addView(Id component, const char* name)
{
    const Id id = add(37, name);
    mObjects[component].views.push_back(id);
    return id;
}

// Annotations share type 548 with branches, so addBranch and addLeaf can hang content below them.
// They are listed in the view's annotations, not its children.
oxCoreTechnoInterface::Id oxScriptedCtKernel::addAnnotation(Id view, const char* markupType, const char* name)
{
    const Id id = add(548, name);
    mObjects[id].typeName = markupType;
    mObjects[view].annotations.push_back(id);
    return id;
}

bool oxScriptedCtKernel::getObjectColor(Id id, uint8_t rgb[3])
{
    auto it = mObjects.find(id);
    if (it == mObjects.end() || !it->second.hasColor)
        return false;
    std::memcpy(rgb, it->second.color, 3);
    return true;
}

uint32_t oxScriptedCtKernel::getComponentViews(Id component)
{
    auto it = mObjects.find(component);
    return it == mObjects.end() || it->second.views.empty() ? 0 : newList(it->second.views);
}

void oxScriptedCtKernel::getViewPlane(Id view, Wm4::Vector3<float>& origin, Wm4::Vector3<float>& normal,
                                      Wm4::Vector3<float>& axis)
{
    const Object& object = mObjects.at(view);
    origin = object.origin, normal = object.normal, axis = object.axis;
}

uint32_t oxScriptedCtKernel::getViewAnnotations(Id view)
{
    auto it = mObjects.find(view);
    return it == mObjects.end() || it->second.annotations.empty() ? 0 : newList(it->second.annotations);
}

uint32_t oxScriptedCtKernel::getAnnotationGeometry(Id annotation)
{
    auto it = mObjects.find(annotation);
    return it == mObjects.end() ? 0 : newList(it->second.geometry);
}

int oxScriptedCtKernel::getBranchChildCount(Id branch)
{
    auto it = mObjects.find(branch);
    return it == mObjects.end() ? 0 : int(it->second.fields.size());
}

// Also fails for a field whose child id is 0, although getBranchChildCount counts that field, so
// callers must check each index.
bool oxScriptedCtKernel::getBranchChild(Id branch, unsigned index, Id& child)
{
    auto it = mObjects.find(branch);
    if (it == mObjects.end() || index >= it->second.fields.size() || it->second.fields[index].second == 0)
        return false;
    child = it->second.fields[index].second;
    return true;
}

const char* oxScriptedCtKernel::getBranchFieldName(Id branch, unsigned index)
{
    auto it = mObjects.find(branch);
    mFieldNameBuffer =
        it == mObjects.end() || index >= it->second.fields.size() ? std::string() : it->second.fields[index].first;
    return mFieldNameBuffer.c_str();
}

const char* oxScriptedCtKernel::getNodeTypeName(Id id)
{
    auto it = mObjects.find(id);
    mTypeNameBuffer = it == mObjects.end() ? std::string() : it->second.typeName;
    return mTypeNameBuffer.c_str();
}

bool oxScriptedCtKernel::isNodeOfType(Id id, const char* typeName)
{
    auto it = mObjects.find(id);
    return it != mObjects.end() && it->second.typeName == typeName;
}

// Shared by the leaf getters, which turn its null into a default value. The type name must match
// exactly: getRealLeaf on a LEAFINTEGER gives 0, not the converted number.
const oxScriptedCtKernel::Object* oxScriptedCtKernel::leafOf(Id id, const char* typeName) const
{
    auto it = mObjects.find(id);
    return it != mObjects.end() && it->second.type == 292 && it->second.typeName == typeName ? &it->second : nullptr;
}

// A leaf of another type, or one that holds no 4x4 double matrix, reads as the identity. The next
// call overwrites the returned buffer.
const double* oxScriptedCtKernel::getMatrixLeaf(Id id)
{
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Object* leaf = leafOf(id, "LEAFMATRIX");
    const double* source = leaf && leaf->leaf.getType() == oxVariant::MAT4D ? leaf->leaf.getMat4d() : kIdentity;
    std::memcpy(mMatrixBuffer, source, sizeof mMatrixBuffer);
    return mMatrixBuffer;
}

const char* oxScriptedCtKernel::getStringLeaf(Id id)
{
    const Object* leaf = leafOf(id, "LEAFSTRING");
    mLeafBuffer = leaf ? leaf->leaf.toString() : std::string();
    return mLeafBuffer.c_str();
}

double oxScriptedCtKernel::getRealLeaf(Id id)
{
    const Object* leaf = leafOf(id, "LEAFDOUBLE");
    return leaf ? leaf->leaf.toReal() : 0;
}

int oxScriptedCtKernel::getIntegerLeaf(Id id)
{
    const Object* leaf = leafOf(id, "LEAFINTEGER");
    return leaf ? int(leaf->leaf.toInteger()) : 0;
}

char oxScriptedCtKernel::getCharLeaf(Id id)
{
    const Object* leaf = leafOf(id, "LEAFCHAR");
    return leaf ? char(leaf->leaf.toInteger()) : char(0);
}

bool oxScriptedCtKernel::getBoolLeaf(Id id)
{
    const Object* leaf = leafOf(id, "LEAFBOOL");
    return leaf && leaf->leaf.toBool();
}

oxCoreTechnoInterface::Id oxScriptedCtKernel::getGeometryLeaf(Id id)
{
    const Object* leaf = leafOf(id, "GEOMETRY");
    return leaf ? Id(leaf->leaf.toInteger()) : 0;
}

bool oxScriptedCtKernel::saveFile(const char* path, Id root)
{
    savedFiles.emplace_back(path, root);
    return saveFails;
}

// Makes two objects, the component and the instance that places it, and links only the instance to
// the parent. With parent 0 the instance stays unlinked.
bool oxScriptedCtKernel::createComponent(Id parent, Id& component, Id& instance, const double matrix[16],
                                         const char* name)
{
    if (failOn == "createComponent")
        return false;
    component = add(17, name);
    instance = add(33);
    mObjects[instance].child = component;
    std::memcpy(mObjects[instance].matrix, matrix, sizeof(double) * 16);
    if (parent)
        mObjects[parent].children.push_back(instance);
    createdComponents.push_back(component);
    createdInstances.push_back(instance);
    return true;
}

// Places an existing component again without copying it. The parent must exist, since 0 is not
// treated as a root here.
bool oxScriptedCtKernel::createInstance(Id parent, Id component, Id& instance, const double matrix[16])
{
    if (failOn == "createInstance")
        return false;
    instance = add(33);
    mObjects[instance].child = component;
    std::memcpy(mObjects[instance].matrix, matrix, sizeof(double) * 16);
    mObjects[parent].children.push_back(instance);
    createdInstances.push_back(instance);
    return true;
}

// Copies the arrays, so the caller may free them after the call. There must be as many normals as
// vertices: 4 vertices read 12 floats from each array. The body goes to createdBodies only and
// gets no object in the tree.
bool oxScriptedCtKernel::createBody(Id component, unsigned vertexCount, const float* vertices, const float* normals,
                                    unsigned indexCount, const unsigned* indices, Id materialId)
{
    if (failOn == "createBody")
        return false;
    CreatedBody body;
    body.component = component;
    body.positions.assign(vertices, vertices + 3 * std::size_t(vertexCount));
    body.normals.assign(normals, normals + 3 * std::size_t(vertexCount));
    body.indices.assign(indices, indices + indexCount);
    body.material = materialId;
    createdBodies.push_back(std::move(body));
    return true;
}

bool oxScriptedCtKernel::defineMaterial(Id& materialId, const char* name, const Wm4::ColorRGB& diffuse,
                                        const Wm4::ColorRGB& ambient, const Wm4::ColorRGB& specular, float shininess,
                                        float alpha)
{
    if (failOn == "defineMaterial")
        return false;
    createdMaterials.push_back({name ? name : "", diffuse, ambient, specular, shininess, alpha});
    // The id is the count after the push, so the first material gets 1 and its entry is
    // createdMaterials[id - 1].
    materialId = createdMaterials.size();
    return true;
}

bool oxScriptedCtKernel::addNamedAttribute(Id id, const std::string& name, const oxVariant& value)
{
    if (failOn == "addNamedAttribute")
        return false;
    // Kind -1 marks an entry written by name, while setAttribute stores a kind and an empty name,
    // so one list keeps both in call order.
    writtenAttributes.push_back({id, name, -1, value});
    return true;
}

// The value is only recorded; the object's own attributes do not change, so searchAttribute will
// not find it.
bool oxScriptedCtKernel::setAttribute(Id id, int kind, const oxVariant& value)
{
    if (failOn == "setAttribute")
        return false;
    writtenAttributes.push_back({id, std::string(), kind, value});
    return true;
}

} // namespace ox::test
