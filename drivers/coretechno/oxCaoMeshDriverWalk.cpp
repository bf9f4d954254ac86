/*
 * Walks the CAD kernel's object tree and builds a matching scene graph. parseMainObject starts at
 * the root, mParseTable sends an object to the parse method for its type, and a ParseState passes
 * parent ids, parent node, placement, material and counters down. An instance makes no node: it
 * computes a placement and hands it to the object it refers to. The shared session remembers
 * components and bodies by id, so a repeated reference is placed as a copy, and it collects
 * objects without a parent node. A parse method returning false ends the whole walk; true also
 * covers objects that were skipped.
 */
#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "drivers/coretechno/detail/oxCaoSession.h"

#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <iostream>

namespace ox {

namespace {

void say(const char* text)
{
    std::cout << text << std::endl;
}

// Gives null both for a null spatial and for one that is not a node, so callers treat either case
// as having no parent node.
oxNode* asNode(oxSpatial* spatial)
{
    return spatial && spatial->IsDerived(oxNode::TYPE) ? static_cast<oxNode*>(spatial) : nullptr;
}

void setVisibility(oxSpatial* spatial, bool visible)
{
    spatial->setCullingMode(visible ? 0 : 1);
}

void attachMetadatas(oxSpatial* spatial, const oxCaoMeshDriver::Metadatas& metadatas)
{
    for (const auto& metadata : metadatas)
        spatial->setMetadata(metadata.get());
}

// Top-level holder for a body without a parent node; a bodyIndex of 3 gives the name BODY-3.
oxScene* newBodyScene(int bodyIndex)
{
    auto* scene = new oxScene;
    scene->setColor(Wm4::Vector3<float>(0, 1, 0));
    scene->SetName("BODY-" + std::to_string(bodyIndex));
    return scene;
}

} // namespace

// The kind set here reaches the children as their parentKind, which parseBody tests.
bool oxCaoMeshDriver::parsePart(ParseState& state)
{
    state.kind = ParseState::kPart;
    return parseElement(state);
}

// Takes the same path as a loaded part, because parseElement itself asks the kernel whether the
// object is an external reference.
bool oxCaoMeshDriver::parseUnloadedPart(ParseState& state)
{
    return parsePart(state);
}

bool oxCaoMeshDriver::parseAssembly(ParseState& state)
{
    state.kind = ParseState::kAssembly;
    return parseElement(state);
}

bool oxCaoMeshDriver::parseUnloadedAssembly(ParseState& state)
{
    return parseAssembly(state);
}

bool oxCaoMeshDriver::parseComponent(ParseState& state)
{
    state.kind = ParseState::kComponent;
    return parseElement(state);
}

bool oxCaoMeshDriver::parseUnloadedComponent(ParseState& state)
{
    return parseComponent(state);
}

// A type without an entry in the table counts as success, so an unknown object is passed over and
// does not end the walk.
bool oxCaoMeshDriver::parseChild(ParseState& state, int type)
{
    auto it = mParseTable.find(type);
    return it == mParseTable.end() ? true : (this->*(it->second))(state);
}

// A session must be in place before the call, since the parse methods use mSession directly. The
// root keeps a pointer to fileName, which therefore has to live as long as the walk.
bool oxCaoMeshDriver::parseMainObject(Id id, const std::string& fileName)
{
    int type = 0;
    // An unknown root type has to be refused here: parseChild would report it as success and the
    // result would be an empty scene.
    if (!mInterface->getObjectType(id, type) || !mParseTable.count(type))
        return false;
    ParseState root;
    root.fileName = &fileName;
    root.objectId = id;
    oxRttiInterface* copy = nullptr;
    // The walk starts from a clone, so the material inherited by the children is not the driver's
    // default object itself. If cloning fails, root.material keeps its initial value.
    if (mDefaultMaterial->Clone(copy))
        root.material = static_cast<oxMaterialState*>(copy);
    return parseChild(root, type);
}

// Builds a component, part or assembly on its first reference and copies the remembered object on
// later ones. On a first reference the node is made, attached and recorded before the children are
// walked, because they need it as their parent.
bool oxCaoMeshDriver::parseElement(ParseState& state)
{
    Session& session = *mSession;
    oxNode* parentNode = asNode(state.parentNode);
    const std::string componentName = getObjectName(state.objectId);
    // The instance's original name wins over its current name, and the component's own name is the
    // last resort. With "Bolt", "Bolt.3" and "M8" in that order, the node is called "Bolt", while
    // the onComponent call still receives "M8".
    const std::string displayName = !state.instanceOriginalName.empty() ? state.instanceOriginalName
                                    : !state.instanceName.empty()       ? state.instanceName
                                                                        : componentName;

    // The emplace both tests and reserves the id. The entry stays null until the object is built,
    // so each exit that builds nothing and lets the walk go on must erase it, or the next
    // reference would take the copy branch with nothing to copy.
    auto [known, inserted] = session.mComponents.emplace(state.objectId, oxPointer<oxSpatial>());
    if (!inserted) {
        if (!parentNode) {
            say("oxCaoMeshDriver::parseElement weird, parent node is empty !!!! ");
            return false;
        }
        oxSpatial* copy = instanciateComponent(state.parentId, parentNode, state.transformation, displayName,
                                               state.objectId, known->second.get(), state.instanceMetadata);
        // Keeps a reference to the copy until this branch ends, whatever the hook and the
        // attachment do with it.
        oxPointer<oxSpatial> holder(copy);
        Metadatas metadatas;
        if (copy)
            for (int type : {oxSemanticMetaData::MetadataTypeId, oxAnnotationMetaData::MetadataTypeId,
                             oxInstanceMetaData::MetadataTypeId})
                if (oxMetadataInterface* metadata = copy->findMetadata(type))
                    metadatas.emplace_back(metadata);
        // The hook hears of a repeated placement even when no copy could be made; the metadata
        // list is then empty.
        onComponent(state.objectId, state.grandParentId, state.transformation, metadatas, componentName);
        if (copy) {
            setVisibility(copy, state.visible);
            parentNode->attachChild(copy);
        }
        // Copies report progress too, and a false answer here ends the walk just as it does for a
        // newly built component.
        return session.reportProgress();
    }

    ++session.mComponentsDone;
    bool external = mInterface->isExternalReference(state.objectId, session.mLoadFlags);
    bool pathError = false;
    std::string externalPath;
    if (external) {
        const char* path = nullptr;
        // A failed query and a null path are treated alike. The error is acted on further down,
        // where the component is logged and skipped.
        if (!mInterface->getExternalDefinition(state.objectId, path) || !path) {
            pathError = true;
        } else {
            externalPath = path;
            std::string folder, definitionFile, loadedFile;
            oxStringUtils::SplitFolderFilename(externalPath, folder, definitionFile);
            oxStringUtils::SplitFolderFilename(*state.fileName, folder, loadedFile);
            const uint32_t children = mInterface->getComponentChildren(state.objectId);
            // The list is fetched just to learn whether the kernel can give the children, and its
            // handle is released at once. A zero handle leaves external as it was.
            mInterface->releaseList(children);
            // A component defined in the loaded file itself is walked like any other.
            if (children != 0)
                external = definitionFile != loadedFile;
        }
    }

    Metadatas metadatas;
    createSpatialMetadatas(state.objectId, metadatas, true, &state.instanceMetadata);

    if (external && pathError) {
        oxLogObject(oxLogType::DEBUG, "ct", oxLog::msInstance, nullptr)
            << "A component from file " << *state.fileName << " has XRef errors (" << state.objectId << ","
            << displayName << "," << externalPath << ")";
        // With the entry gone, a later reference to this id goes through the whole lookup again.
        // Returning true lets the siblings be loaded despite the broken reference.
        session.mComponents.erase(state.objectId);
        return true;
    }

    oxPointer<oxSpatial> object;
    // An external component becomes a node that holds the path; its children are not walked here.
    // The other kind gets a plain node, or a scene when it has no parent node.
    if (external) {
        object = addXRefComponent(state.objectId, displayName, state.transformation, metadatas, externalPath);
        onXrefComponent(state.objectId, state.grandParentId, state.transformation, metadatas, componentName,
                        externalPath);
    } else {
        const bool isAssembly = mInterface->isAssembly(state.objectId);
        const bool isPart = mInterface->isPart(state.objectId);
        object = addComponent(state.objectId, displayName, state.transformation, metadatas, parentNode != nullptr,
                              isPart, isAssembly);
        onComponent(state.objectId, state.grandParentId, state.transformation, metadatas, componentName);
    }
    if (!object) {
        session.mComponents.erase(state.objectId);
        return true;
    }
    setVisibility(object, state.visible);
    if (parentNode)
        parentNode->attachChild(object);
    else
        session.mOutput.emplace_back(object.get());

    // The child state leaves transformation at its default, because the new node already carries
    // state.transformation and applying it again below would move the children twice.
    ParseState child;
    child.fileName = state.fileName;
    child.grandParentId = state.parentId;
    child.parentId = state.objectId;
    child.parentNode = object.get();
    child.parentKind = state.kind;
    child.material = state.material;
    // A material found on this object replaces the inherited one for everything below it;
    // otherwise the parent's material goes on down.
    oxPointer<oxMaterialState> own;
    if (getMaterial(state.objectId, own) && own)
        child.material = own;

    if (!session.reportProgress())
        return false;
    // Recorded before the children are walked and before the external exit, so later references to
    // an external component are copied as well.
    session.mComponents[state.objectId] = object;
    if (external)
        return true;

    const uint32_t list = mInterface->getComponentChildren(state.objectId);
    if (list == 0)
        return false;
    // The children are gathered with their types first, since severalGeometricChildren depends on
    // all of them and must be known before the first body is parsed. It also lets the kernel list
    // be released before the recursion begins.
    std::vector<std::pair<Id, int>> children;
    const int geometricTypes[] = {mInterface->getBodyType(), mInterface->getFaceType()};
    const int otherTypes[] = {mInterface->getInstanceType(), mInterface->getComponentType(),
                              mInterface->getPartType(), mInterface->getAssemblyType()};
    int geometric = 0, counted = 0;
    for (Id id = mInterface->nextListItem(list); id != 0; id = mInterface->nextListItem(list)) {
        int type = 0;
        if (!mInterface->getObjectType(id, type)) {
            mInterface->releaseList(list);
            return false;
        }
        children.emplace_back(id, type);
        if (std::find(std::begin(geometricTypes), std::end(geometricTypes), type) != std::end(geometricTypes))
            ++geometric, ++counted;
        else if (std::find(std::begin(otherTypes), std::end(otherTypes), type) != std::end(otherTypes))
            ++counted;
    }
    mInterface->releaseList(list);
    // True when a body or face shares this component with at least one other counted child. One
    // body alone gives 1 and 1, so false; one body and one instance give 1 and 2, so true; two
    // instances give 0 and 2, so false.
    child.severalGeometricChildren = geometric > 0 && counted > 1;

    // All children share one ParseState, which is how bodyCounter and faceCounter keep running
    // from one sibling to the next. Only objectId is set anew for each.
    for (const auto& [id, type] : children) {
        auto parse = mParseTable.find(type);
        // An unknown type among the children is skipped, whereas parseInstance fails when the
        // object it refers to has an unknown type.
        if (parse == mParseTable.end())
            continue;
        child.objectId = id;
        if (!(this->*(parse->second))(child))
            return false;
    }
    return true;
}

// Reads rotation, translation and scale through three separate queries, combines them into one
// placement and continues with the referenced object under the same parent node. If any of these
// queries fails, the walk ends.
bool oxCaoMeshDriver::parseInstance(ParseState& state)
{
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Transformation placement;
    double matrix[16];

    // The buffer goes back to identity before each of the three queries, so no values from the
    // previous one can remain in it.
    std::copy(std::begin(kIdentity), std::end(kIdentity), matrix);
    if (!mInterface->getInstanceRotation(state.objectId, matrix))
        return false;
    Wm4::Matrix3<float> rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[r][c] = float(matrix[4 * c + r]);
    // Rotation, translation and scale are set only when they differ from the neutral value, so an
    // unplaced instance keeps placement as it was constructed.
    if (rotation != Wm4::Matrix3<float>::IDENTITY)
        placement.SetRotate(rotation);

    std::copy(std::begin(kIdentity), std::end(kIdentity), matrix);
    if (!mInterface->getInstanceTranslation(state.objectId, matrix))
        return false;
    const Wm4::Vector3<float> translation{float(matrix[12]), float(matrix[13]), float(matrix[14])};
    if (translation != Wm4::Vector3<float>::ZERO)
        placement.SetTranslate(translation);

    std::copy(std::begin(kIdentity), std::end(kIdentity), matrix);
    if (!mInterface->getInstanceScale(state.objectId, matrix))
        return false;
    const Wm4::Vector3<float> scale{float(matrix[0]), float(matrix[5]), float(matrix[10])};
    if (scale != Wm4::Vector3<float>(1, 1, 1)) {
        // The comparison is exact, after the conversion to float. A scale of (2, 2, 2) is stored
        // as the uniform value 2, (1, 2, 1) goes through SetScale, and (1, 1, 1) sets nothing.
        if (scale[0] == scale[1] && scale[1] == scale[2])
            placement.SetUniformScale(scale[0]);
        else
            placement.SetScale(scale);
    }

    Id childId = 0;
    if (!mInterface->getInstanceChild(state.objectId, childId))
        return false;

    ParseState child;
    child.fileName = state.fileName;
    readSemanticMetadata(state.objectId, child.instanceMetadata);
    child.instanceName = getObjectName(state.objectId);
    child.instanceOriginalName = getObjectOriginalName(state.objectId);
    // The instance itself counts as a level for the ids: the referenced object sees the instance
    // as its parent and the instance's own parent as its grandparent. The node level is passed
    // through unchanged.
    child.grandParentId = state.parentId;
    child.parentId = state.objectId;
    child.parentNode = state.parentNode;
    child.kind = state.kind;
    child.parentKind = state.parentKind;
    child.visible = mInterface->isObjectShown(state.objectId);
    child.material = state.material;
    oxPointer<oxMaterialState> own;
    if (getMaterial(state.objectId, own) && own)
        child.material = own;
    // The outer placement is the left factor and this instance's own the right one, so nested
    // instances accumulate from the outside in.
    child.transformation.Product(state.transformation, placement);

    // An instance that refers to nothing is accepted and leaves no trace in the scene.
    if (childId == 0)
        return true;
    int type = 0;
    if (!mInterface->getObjectType(childId, type) || !mParseTable.count(type)) {
        say("oxCaoMeshDriver::parseInstance : Unknown component type");
        return false;
    }
    child.objectId = childId;
    // The count test above guarantees the entry; without it, operator[] would insert a null method
    // pointer and the call would go through that.
    return (this->*(mParseTable[type]))(child);
}

// Builds a body's geometries once and places copies for later references. The counter rises for
// copies and empty bodies too, so the numbers follow the order of the references and not of the
// bodies built.
bool oxCaoMeshDriver::parseBody(ParseState& state)
{
    Session& session = *mSession;
    if (state.parentKind != ParseState::kPart && !state.severalGeometricChildren)
        say("Weird case, never encountered");
    oxNode* parentNode = asNode(state.parentNode);
    ++state.bodyCounter;
    const bool visible = mInterface->isObjectShown(state.objectId);

    auto [known, inserted] = session.mBodies.emplace(state.objectId, oxPointer<oxSpatial>());
    if (!inserted) {
        if (!parentNode) {
            say("oxCaoMeshDriver::parseBody weird, parent node is empty !!!! ");
            return false;
        }
        // A body remembered without an object (it was empty, or its hook
        // built nothing) has nothing to place again.
        oxSpatial* existing = known->second.get();
        if (!existing)
            return true;
        oxPointer<oxSpatial> copy = instanciateBody(state.parentId, parentNode, state.transformation,
                                                    existing->GetName(), state.objectId, existing,
                                                    state.instanceMetadata);
        if (!copy)
            return true;
        // Among several children a body needs a node of its own. A copy that is a bare geometry is
        // wrapped in one, and that node holds the copy once the pointer is reassigned.
        if (state.severalGeometricChildren && !copy->IsDerived(oxNode::TYPE))
            copy = addIntermediateNode(state.objectId, parentNode, copy, state.bodyCounter);
        if (!copy)
            return true;
        setVisibility(copy, visible);
        parentNode->attachChild(copy);
        return true;
    }

    const std::string name = getObjectName(state.objectId);
    std::vector<oxPointer<oxGeometry>> geometries;
    if (!buildGeometries(geometries, state.objectId, name, state.bodyCounter, state.material))
        return false;
    // The null entry stays in mBodies on purpose here: the next reference finds it and returns at
    // once without building the geometries again.
    if (geometries.empty()) {
        say("oxCaoMeshDriver::parseBody A body was empty");
        return true;
    }
    Metadatas metadatas;
    if (session.mLoadMetadata) {
        oxPointer<oxSemanticMetaData> semantic(new oxSemanticMetaData);
        readSemanticMetadata(state.objectId, semantic->edit());
        if (!semantic->get().empty())
            metadatas.emplace_back(semantic.get());
    }
    oxPointer<oxSpatial> object = addBody(state.objectId, state.parentId, name, state.transformation, metadatas,
                                          geometries, parentNode, state.severalGeometricChildren, state.bodyCounter);
    if (!object) {
        // Unlike for an empty body, the entry is removed, so the next reference builds the
        // geometries again and calls addBody once more.
        session.mBodies.erase(state.objectId);
        return true;
    }
    // addBody returns the parent node itself when the geometries were put straight into it. That
    // case must be told apart here and below, or the component's visibility would be overwritten
    // and the node attached to itself.
    if (object.get() != parentNode) {
        setVisibility(object, visible);
    } else {
        // The geometries went into the component's own node: the body's
        // visibility is theirs, the node keeps its placement's.
        for (const oxPointer<oxGeometry>& geometry : geometries)
            setVisibility(geometry, visible);
    }
    if (!parentNode)
        session.mOutput.emplace_back(object.get());
    else if (object.get() != parentNode)
        parentNode->attachChild(object);
    session.mBodies[state.objectId] = object;
    return true;
}

// Faces are not remembered by id, so a face referenced twice is built twice. A failed build ends
// the walk, while a build that succeeds without a geometry just skips the face.
bool oxCaoMeshDriver::parseFace(ParseState& state)
{
    Session& session = *mSession;
    say("oxCaoMeshDriver::parseFace code not validated");
    ++state.faceCounter;
    oxNode* parentNode = asNode(state.parentNode);
    const std::string name = getObjectName(state.objectId);
    oxPointer<oxGeometry> geometry;
    if (!buildGeometry(geometry, state.objectId, name, state.faceCounter))
        return false;
    if (!geometry)
        return true;
    geometry->SetName(name);
    Metadatas metadatas;
    createSpatialMetadatas(state.objectId, metadatas, true, nullptr);
    attachMetadatas(geometry, metadatas);
    geometry->editLocalTransform(true) = state.transformation;
    if (parentNode)
        parentNode->attachChild(geometry);
    else
        session.mOutput.emplace_back(geometry.get());
    return true;
}

// Without a parent the result is a scene, otherwise a plain node. The caller takes the raw pointer
// into a smart pointer and does the attaching itself.
oxSpatial* oxCaoMeshDriver::addComponent(Id, const std::string& name, const Transformation& transformation,
                                         const Metadatas& metadatas, bool hasParent, bool, bool)
{
    oxNode* node = nullptr;
    if (hasParent) {
        node = new oxNode;
    } else {
        auto* scene = new oxScene;
        scene->setColor(Wm4::Vector3<float>(0, 1, 0));
        node = scene;
    }
    node->SetName(name);
    attachMetadatas(node, metadatas);
    node->editLocalTransform(true) = transformation;
    return node;
}

// Stores the path and marks the node as not loaded; the content of the referenced file is not read
// here.
oxSpatial* oxCaoMeshDriver::addXRefComponent(Id, const std::string& name, const Transformation& transformation,
                                             const Metadatas& metadatas, const std::string& externalPath)
{
    auto* node = new oxXRefNode;
    node->setUtf8FilePath(externalPath);
    node->setLoaded(false);
    node->SetName(name);
    attachMetadatas(node, metadatas);
    node->editLocalTransform(true) = transformation;
    return node;
}

// A lone body with a parent puts its geometries directly into that parent and returns it. With
// several geometric children a new node named after the parent is returned, and without a parent a
// new scene.
oxSpatial* oxCaoMeshDriver::addBody(Id, Id, const std::string& name, const Transformation& transformation,
                                    const Metadatas& metadatas, const std::vector<oxPointer<oxGeometry>>& geometries,
                                    oxNode* parent, bool several, int bodyIndex)
{
    if (!transformation.IsIdentity())
        say("Weird, build body with a tranform matrix");
    oxNode* node = parent;
    Transformation remaining = transformation;
    if (several || !parent) {
        if (several && parent) {
            node = new oxNode;
            node->SetName(parent->GetName());
        } else {
            if (!several)
                say("oxCaoMeshDriver::addBody code not validated");
            node = newBodyScene(bodyIndex);
        }
        node->editLocalTransform(true) = transformation;
        attachMetadatas(node, metadatas);
        // The new node has taken over the placement, so the geometries below it get identity. When
        // they go directly into the parent, remaining still holds the full transformation and each
        // geometry carries it.
        remaining.MakeIdentity();
    }
    for (const oxPointer<oxGeometry>& geometry : geometries) {
        geometry->editLocalTransform(true) = remaining;
        attachMetadatas(geometry, metadatas);
        geometry->SetName(name);
        node->attachChild(geometry);
    }
    return node;
}

// Wraps a body's copy in a node and returns that node unattached; parseBody attaches it to the
// parent, which serves here just to supply the name.
oxSpatial* oxCaoMeshDriver::addIntermediateNode(Id id, oxSpatial* parent, oxSpatial* child, int bodyIndex)
{
    oxNode* node = nullptr;
    if (parent) {
        node = new oxNode;
        node->SetName(parent->GetName());
    } else {
        node = newBodyScene(bodyIndex);
    }
    Metadatas metadatas;
    createSpatialMetadatas(id, metadatas, true, nullptr);
    attachMetadatas(node, metadatas);
    node->attachChild(child);
    return node;
}

// Copies an already built object and gives the copy its own placement, name and instance metadata.
// The result is null when there is nothing to copy or the copy fails, and an empty name keeps the
// one the copy came with.
oxSpatial* oxCaoMeshDriver::instanciateComponent(Id, oxNode*, const Transformation& transformation,
                                                 const std::string& name, Id, oxSpatial* existing,
                                                 oxVariantMapImpl& instanceMetadata)
{
    if (!existing)
        return nullptr;
    oxSpatial* copy = MakeInstanceCopy(existing);
    if (!copy)
        return nullptr;
    copy->editLocalTransform(true) = transformation;
    if (!name.empty())
        copy->SetName(name);
    if (auto* instance = static_cast<oxInstanceMetaData*>(copy->findMetadata(oxInstanceMetaData::MetadataTypeId))) {
        // The copy comes with the metadata of the object it was made from, so the entries are
        // replaced by those of this placement before they are compared with the semantic ones.
        instance->editMd() = instanceMetadata;
        if (auto* semantic =
                static_cast<oxSemanticMetaData*>(copy->findMetadata(oxSemanticMetaData::MetadataTypeId)))
            oxCaoRemoveEqualEntries(instance->editMd(), semantic->get());
    }
    return copy;
}

oxSpatial* oxCaoMeshDriver::instanciateBody(Id parentId, oxNode* parent, const Transformation& transformation,
                                            const std::string& name, Id id, oxSpatial* existing,
                                            oxVariantMapImpl& instanceMetadata)
{
    return instanciateComponent(parentId, parent, transformation, name, id, existing, instanceMetadata);
}

oxSpatial* oxCaoMeshDriver::instanciateFace(Id parentId, oxNode* parent, const Transformation& transformation,
                                            const std::string& name, Id id, oxSpatial* existing,
                                            oxVariantMapImpl& instanceMetadata)
{
    return instanciateComponent(parentId, parent, transformation, name, id, existing, instanceMetadata);
}

// Does nothing here. parseElement calls it for new and repeated components alike, in both cases
// before the object is attached to its parent.
void oxCaoMeshDriver::onComponent(Id, Id, const Transformation&, const Metadatas&, const std::string&) {}

void oxCaoMeshDriver::onXrefComponent(Id, Id, const Transformation&, const Metadatas&, const std::string&,
                                      const std::string&)
{
}

} // namespace ox
