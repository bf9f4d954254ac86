/*
 * Writes a scene graph as VRML97 text, plain or gzip-compressed. writeScene runs its passes in a
 * fixed order over shared tables: buildNames settles unique names for nodes, geometries and
 * materials, the two libraries are written under those names, and writeNode writes the node tree,
 * which refers to them with USE. The libraries come first because a USE needs its DEF earlier in
 * the file. A file must be opened before this and closed with resetSaveContext after it.
 * Cancelling ends a run with the same false as a failed write.
 */
#include "drivers/vrml/detail/VrmlSaveContext.h"

#include "platform/wm4/Wm4Quaternion.h"
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace ox::vrml {

namespace {

gzFile asGz(void* handle)
{
    return static_cast<gzFile>(handle);
}

// A path written between double quotes: quotes and backslashes escaped, so
// that no name can end the string or the node early.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // For example C:\a becomes "C:\\a" in the file.
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

VrmlSaveContext::~VrmlSaveContext()
{
    (void)resetSaveContext();
}

std::string VrmlSaveContext::number(float value) const
{
    return oxStringUtils::fromFloat(double(value), precision);
}

// The reset closes a file still open and empties the tables, so at most one of the two handles is
// set afterwards.
bool VrmlSaveContext::open(const std::string& systemPath, bool compressed)
{
    (void)resetSaveContext();
    if (compressed)
        mCompressed = gzopen(systemPath.c_str(), "wb");
    else
        mPlain = std::fopen(systemPath.c_str(), "wb");
    return mCompressed || mPlain;
}

// True also when no file was open. Buffered bytes may reach the disk only at the close, so a full
// disk can show up here although each write before succeeded; a caller who needs to know must call
// this itself, as the destructor and open drop the result. Both handles are cleared even when
// closing fails, because a closed handle must not be used again.
bool VrmlSaveContext::resetSaveContext()
{
    mImages.clear();
    mMaterials.clear();
    mGeometries.clear();
    mNodes.clear();
    mUsedNames.clear();
    mScratch.clear();
    bool closed = true;
    if (mCompressed)
        closed = gzclose(asGz(mCompressed)) == Z_OK;
    else if (mPlain)
        closed = std::fclose(mPlain) == 0;
    mCompressed = nullptr;
    mPlain = nullptr;
    return closed;
}

bool VrmlSaveContext::writeBytes(const char* data, size_t length)
{
    if (mPlain)
        return std::fwrite(data, 1, length, mPlain) == length;
    if (mCompressed)
        return length == 0 || gzwrite(asGz(mCompressed), data, unsigned(length)) == int(length);
    // With no file open the write counts as failed.
    return false;
}

// Without a notifier nothing can cancel the run.
bool VrmlSaveContext::cancelled() const
{
    return mNotifier && mNotifier->shouldCancel();
}

void VrmlSaveContext::progress(double step) const
{
    if (mNotifier)
        mNotifier->incrementCurrentStepProgress(step);
}

// root must not be null, as its world bound is read whatever happened before.
bool VrmlSaveContext::writeScene(oxSpatial* root, const std::string& utf8Name, const oxMaterialState* defaultMaterial,
                                 oxProgressNotifierInterface* notifier)
{
    mNotifier = notifier;
    mTextureCounter = 0;
    mDefaultMaterial = nullptr;
    // Meshes without a material state are filed under this material, so it must exist before
    // buildNames makes its keys, and it must not be null because writeMaterialLibrary dereferences
    // the material of each key. A failed clone falls back to a plain one.
    if (defaultMaterial) {
        oxRttiInterface* copy = nullptr;
        if (defaultMaterial->Clone(copy))
            mDefaultMaterial = static_cast<oxMaterialState*>(copy);
    }
    if (!mDefaultMaterial)
        mDefaultMaterial = new oxMaterialState;

    std::vector<oxTriMesh*> meshes;
    oxMeshUtils::GetMeshes(meshes, root, false);
    const double n = double(meshes.size());
    oxProgressNotifierGroupCloser closer;
    // One step for the header, n for names and materials together, n for the mesh library and half
    // a step a mesh for the node tree. Ten meshes with four materials give 1 + 6 + 4 + 10 + 5 =
    // 26, which is 2 * 10 + 5 + 1.
    if (mNotifier)
        mNotifier->beginStepGroup(1, 2 * n + n / 2 + 1, &closer);

    // Once ok is false the && chain skips the later passes, yet control still reaches the end,
    // where the material and the notifier are let go.
    bool ok = write("#VRML V2.0 utf8\n#Exported using oxVRML97 exporter v2.0\n\n");
    progress(1);
    ok = ok && !cancelled();
    const std::string folder = oxStringUtils::ExtractFolder(utf8Name);
    const Wm4::Vector3<float> centre = root->getWorldBound().getCenter();
    const float sample[3] = {centre[0], centre[1], centre[2]};
    ok = ok && buildNames(root, meshes);
    // The names are settled by now and the passes below only look them up, so the bookkeeping for
    // unique names can go.
    mUsedNames.clear();
    mScratch.clear();
    ok = ok && writeMaterialLibrary(folder, sample);
    ok = ok && writeMeshLibrary(meshes);
    ok = ok && write("#Write node structure\n") && writeNode(root, 0);
    mDefaultMaterial = nullptr;
    mNotifier = nullptr;
    return ok;
}

// Names a node before its children. The result of GetUniqueName is kept in entry.final; entries
// where it is false get their definite name at the end of buildNames.
void VrmlSaveContext::registerNodeNames(oxSpatial* spatial)
{
    auto* node = oxStaticCast<oxNode>(spatial);
    if (!node)
        return;
    std::string name = node->GetName();
    if (name.empty())
        name = spatialNamingScheme;
    else
        oxVrmlMeshDriver::BuildCorrectId(name);
    NamedEntry& entry = mNodes[node];
    entry.final = oxVrmlMeshDriver::GetUniqueName(name, mUsedNames, mScratch, entry.name);
    // writeNode writes an Inline in place of a reference's children, so they need no names.
    if (oxStaticCast<oxXRefNode>(node))
        return;
    for (int i = 0; i < node->getNbChildren(); ++i)
        registerNodeNames(node->getChild(i));
}

// Works in two rounds: the first takes in the wanted name of every entry, the second settles those
// not yet final, so no name is settled before all wanted ones are known. Geometries and materials
// share mUsedNames with the nodes, since a DEF name counts for the whole file.
bool VrmlSaveContext::buildNames(oxSpatial* root, const std::vector<oxTriMesh*>& meshes)
{
    mMaterials.clear();
    mGeometries.clear();
    mNodes.clear();
    registerNodeNames(root);
    for (oxTriMesh* mesh : meshes) {
        // Meshes sharing both buffers share one entry, named after the first of them.
        const GeometryKey geometryKey(mesh->getVertexBuffer(), mesh->getIndexBuffer());
        if (!mGeometries.count(geometryKey)) {
            std::string name = mesh->GetName();
            if (name.empty())
                name = spatialNamingScheme;
            else
                oxVrmlMeshDriver::BuildCorrectId(name);
            GeometryEntry& entry = mGeometries[geometryKey];
            entry.final = oxVrmlMeshDriver::GetUniqueName(name, mUsedNames, mScratch, entry.name);
        }
        const oxMaterialState* material = mesh->getMaterialState();
        // The texture is part of the key: one material used with two textures makes two entries.
        const MaterialKey materialKey(material ? material : mDefaultMaterial.get(), mesh->getTextureState());
        if (!mMaterials.count(materialKey)) {
            std::string name = material ? material->GetName() : std::string();
            if (name.empty())
                name = materialNamingScheme;
            else
                oxVrmlMeshDriver::BuildCorrectId(name);
            NamedEntry& entry = mMaterials[materialKey];
            entry.final = oxVrmlMeshDriver::GetUniqueName(name, mUsedNames, mScratch, entry.name);
        }
        if (cancelled())
            return false;
    }
    // Never negative, as a mesh adds at most one material; writeMaterialLibrary reports the
    // remaining steps, one for each entry.
    progress(double(meshes.size()) - double(mMaterials.size()));
    const bool sampleFinal =
        oxVrmlMeshDriver::GetUniqueName("sampleGeometryTemplateVRML", mUsedNames, mScratch, mSampleName);
    const bool appearanceFinal =
        oxVrmlMeshDriver::GetUniqueName("default_transparent_material", mUsedNames, mScratch, mDefaultAppearanceName);
    auto finish = [this](auto& table) {
        for (auto& [key, entry] : table) {
            if (entry.final)
                continue;
            entry.final = true;
            entry.name = oxVrmlMeshDriver::GetUniqueNameSet(entry.name, mUsedNames, mScratch);
        }
    };
    finish(mNodes);
    finish(mGeometries);
    finish(mMaterials);
    if (!sampleFinal)
        mSampleName = oxVrmlMeshDriver::GetUniqueNameSet(mSampleName, mUsedNames, mScratch);
    if (!appearanceFinal)
        mDefaultAppearanceName = oxVrmlMeshDriver::GetUniqueNameSet(mDefaultAppearanceName, mUsedNames, mScratch);
    return !cancelled();
}

bool VrmlSaveContext::writeMaterialLibrary(const std::string& folder, const float* samplePoint)
{
    // An empty folder gets no slash, which would turn the prefix into the root directory.
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    if (!write("# Write material library\nSwitch {\n\tchoice [\n"))
        return false;
    oxPointer<oxMaterialState> standard = new oxMaterialState;
    if (!writeMaterialEntry(*standard, nullptr, mDefaultAppearanceName, mSampleName, true, samplePoint, prefix))
        return false;
    for (const auto& [key, entry] : mMaterials) {
        if (!writeMaterialEntry(*key.first, key.second, entry.name, mSampleName, false, samplePoint, prefix))
            return false;
        progress(1);
        if (cancelled())
            return false;
    }
    // A Switch without whichChoice shows none of its choices, so the library itself draws nothing.
    return write("\t]\n}\n");
}

// Goes through the meshes and not mGeometries, so meshes sharing buffers each reach writeMeshEntry
// and each count as one step.
bool VrmlSaveContext::writeMeshLibrary(const std::vector<oxTriMesh*>& meshes)
{
    if (!write("#Write mesh library\nSwitch {\n\tchoice [\n"))
        return false;
    for (oxTriMesh* mesh : meshes) {
        if (!writeMeshEntry(*mesh, mDefaultAppearanceName))
            return false;
        progress(1);
        if (cancelled())
            return false;
    }
    return write("\t]\n}\n");
}

// Counts the nested Transform and Inline nodes writeNode would write for nodes, references and
// meshes, with root at level 1. A root holding a node that holds a moved mesh gives 3; if that
// mesh has an identity transform and removeMeshTransformIfPossible is set, it gives 2. The mesh
// condition repeats the one for wrapper in writeNode, so change both together. The explicit stack
// keeps a deep scene from using up the call stack.
size_t VrmlSaveContext::writtenLevels(const oxSpatial* root) const
{
    size_t deepest = 0;
    std::vector<std::pair<const oxSpatial*, size_t>> pending{{root, 1}};
    while (!pending.empty()) {
        // A copy, since pop_back destroys the entry.
        const auto [spatial, level] = pending.back();
        pending.pop_back();
        // Tested before oxNode, because a reference is a node too and would have its children
        // counted instead.
        if (oxStaticCast<oxXRefNode>(spatial)) {
            // Its Transform holds an Inline, a group of its own.
            deepest = std::max(deepest, level + 1);
        } else if (const auto* node = oxStaticCast<oxNode>(spatial)) {
            deepest = std::max(deepest, level);
            for (int i = 0; i < node->getNbChildren(); ++i)
                if (const oxSpatial* child = node->getChild(i))
                    pending.emplace_back(child, level + 1);
        } else if (oxStaticCast<oxTriMesh>(spatial) &&
                   !(removeMeshTransformIfPossible && spatial->getLocalTransform().IsIdentity())) {
            deepest = std::max(deepest, level);
        }
    }
    return deepest;
}

// buildNames must have run, as the names are looked up here. depth only sets the indentation:
// children go two tabs further in, one for the Transform's fields and one for its children list. A
// null child is skipped and counts as written.
bool VrmlSaveContext::writeNode(oxSpatial* spatial, int depth)
{
    if (!spatial)
        return true;
    const std::string indent(size_t(depth), '\t');
    auto* mesh = oxStaticCast<oxTriMesh>(spatial);
    auto* node = oxStaticCast<oxNode>(spatial);
    const oxGenericTransformation<float>& local = spatial->getLocalTransform();
    // Without the wrapper the Shape stands directly in the children list of the parent.
    const bool wrapper = !(mesh && removeMeshTransformIfPossible && local.IsIdentity());
    if (wrapper) {
        std::string head = node ? indent + "DEF " + mNodes[node].name + " Transform {\n" : indent + " Transform {\n";
        if (local.IsRSMatrix()) {
            const Wm4::Vector3<float>& t = local.GetTranslate();
            const Wm4::Vector3<float>& s = local.GetScale();
            Wm4::Quaternion<float> q;
            q.FromRotationMatrix(local.GetRotate());
            float axis[3] = {1.0f, 0.0f, 0.0f};
            float angle = 0.0f;
            // VRML wants an axis and an angle. A quarter turn about y has w = y = 0.7071, so
            // squared is 0.5, the axis 0 1 0 and the angle 2 * acos(0.7071) = 1.5708. With no
            // rotation squared is 0, and the preset x axis with angle 0 avoids a division by zero.
            const float squared = q.X() * q.X() + q.Y() * q.Y() + q.Z() * q.Z();
            if (squared > 0.0f) {
                const float w = q.W();
                // Rounding can push w slightly past 1 or -1, where acos would return NaN.
                angle = 2.0f * (w <= -1.0f ? Wm4::Math<float>::PI : w >= 1.0f ? 0.0f : std::acos(w));
                const float length = std::sqrt(squared);
                axis[0] = q.X() / length, axis[1] = q.Y() / length, axis[2] = q.Z() / length;
            }
            head += indent + "\ttranslation " + number(t[0]) + " " + number(t[1]) + " " + number(t[2]) + "\n";
            head += indent + "\tscale " + number(s[0]) + " " + number(s[1]) + " " + number(s[2]) + "\n";
            head += indent + "\trotation " + number(axis[0]) + " " + number(axis[1]) + " " + number(axis[2]) + " " +
                    number(angle) + "\n";
        }
        head += indent + "\tchildren [\n";
        if (!write(head))
            return false;
    }
    if (auto* reference = oxStaticCast<oxXRefNode>(spatial)) {
        if (cancelled())
            return false;
        if (!write(indent + "\t\tInline {\n" + indent + "\t\t\turl " + quoted(reference->getUtf8FilePath()) + "\n" +
                   indent + "\t\t\tbboxCenter 0 0 0\n" + indent + "\t\t\tbboxSize   -1 -1 -1\n" + indent + "\t\t}\n"))
            return false;
    } else if (node) {
        if (cancelled())
            return false;
        for (int i = 0; i < node->getNbChildren(); ++i)
            if (!writeNode(node->getChild(i), depth + 2))
                return false;
    } else if (mesh) {
        const oxMaterialState* material = mesh->getMaterialState();
        // Must be built just as in buildNames, default material included, or the lookup misses.
        const MaterialKey materialKey(material ? material : mDefaultMaterial.get(), mesh->getTextureState());
        auto appearance = mMaterials.find(materialKey);
        auto geometry = mGeometries.find(GeometryKey(mesh->getVertexBuffer(), mesh->getIndexBuffer()));
        // The Shape is written only when both names are known, so no USE is left without a name.
        if (appearance != mMaterials.end() && geometry != mGeometries.end()) {
            if (!write(indent + "\t\tShape {\n" + indent + "\t\t\tappearance USE " + appearance->second.name + "\n" +
                       indent + "\t\t\tgeometry USE " + geometry->second.name + "\n" + indent + "\t\t}\n"))
                return false;
        }
        progress(0.5);
        if (cancelled())
            return false;
    }
    return !wrapper || write(indent + "\t]\n" + indent + "}\n");
}

} // namespace ox::vrml
