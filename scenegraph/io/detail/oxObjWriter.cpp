/*
 * Writes the OBJ file: one group per mesh with its vertices, then its faces. The save runs in a
 * fixed order: the meshes are collected, the material library is written, and then writeMesh runs
 * for each mesh, because it needs the material names, texture channels and layout flags gathered
 * on the way. Vertex numbers in an OBJ run through the whole file, so three counters pass from
 * mesh to mesh. Failure or cancelling comes back as false up to save, which removes the files this
 * save opened.
 */
#include "scenegraph/io/detail/oxObjWriter.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGenericGeometry.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/meshalgo/oxMeshUtils.h"
#include "scenegraph/nodes/oxSceneGraphVisitor.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "system/oxDirUtils.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <bit>
#include <charconv>
#include <locale>
#include <memory>

namespace ox::detail {

namespace {

// A real as the classic stream writes it by default: six significant digits.
void appendReal(std::string& text, float value)
{
    char buffer[32];
    // std::to_chars ignores the locale, so a decimal comma can't appear: 0.1f gives 0.1 and
    // 1234567 gives 1.23457e+06. Six digits with sign and exponent fit easily in the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
    text.append(buffer, result.ptr);
}

void appendUnsigned(std::string& text, uint64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text.append(buffer, result.ptr);
}

// The entries of an index list at their own width; none when its data is
// not in memory.
class oxObjIndexReader {
public:
    // Looks at rawData once, here, so the data must be in memory before a reader is made. Without
    // it count() is 0 and loops over the list do nothing.
    explicit oxObjIndexReader(const oxIndexBuffer* buffer)
        : mBuffer(buffer && buffer->rawData() ? buffer : nullptr),
          mWide(buffer && buffer->GetIndexType() == oxIndexBuffer::IBT_32)
    {}
    int count() const { return mBuffer ? mBuffer->GetIndexQuantity() : 0; }
    int64_t operator[](int i) const
    {
        return mWide ? int64_t(mBuffer->getData()[i]) : int64_t(mBuffer->GetShortData()[i]);
    }

private:
    const oxIndexBuffer* mBuffer;
    bool mWide;
};

} // namespace

oxObjWriter::oxObjWriter(const oxObjMeshDriver& driver, std::vector<oxErrorMessage>& messages)
    : mDriver(driver), mMessages(messages), mSettings(driver.getSettings())
{}

// Only records the message. Whether the save fails is up to the caller: 11 and 35 go with a false
// return, while 36 and 37 let the save continue.
void oxObjWriter::error(int64_t code, const std::string& text)
{
    mMessages.emplace_back(code, -1, text);
}

bool oxObjWriter::save(oxSpatial* root, const std::string& utf8FileName, oxProgressNotifierInterface* progress)
{
    // The output streams are locals of the calls below, so both files are closed by the time they
    // may be removed.
    const bool saved = saveToObj(root, utf8FileName, progress);
    if (!saved) {
        // Only what this save made goes: a file that was there before and
        // never opened stays as it was.
        if (mMtlCreated)
            (void)oxDirUtils::RemoveFileUtf8(mMtlPath);
        if (mObjCreated)
            (void)oxDirUtils::RemoveFileUtf8(utf8FileName);
    }
    return saved;
}

bool oxObjWriter::saveToObj(oxSpatial* root, const std::string& utf8FileName, oxProgressNotifierInterface* progress)
{
    // keyOf puts this material in place of a missing one, and writeMaterial dereferences it, so it
    // must exist before the library is written.
    mWriterMaterial = mDriver.cloneDefaultMaterial();
    if (!mWriterMaterial)
        mWriterMaterial = new oxMaterialState;
    mDefaultMaterialName = mDriver.getDefaultUtf8MaterialName();

    std::vector<oxTriMesh*> meshes;
    // A null root leaves the mesh list empty. The save then still succeeds, with an OBJ that holds
    // just the header.
    if (root) {
        // World positions are written: bring marked world data up to date.
        root->UpdateGS_Flags();
        oxMeshUtils::GetNodeFunctor<oxTriMesh> collect(meshes, false, true);
        oxSceneGraphVisitor(collect).apply(root);
    }

    oxProgressNotifierGroupCloser closer;
    // One step for each mesh and one for the material library: three meshes make four steps.
    if (progress)
        progress->beginStepGroup(1, double(meshes.size() + 1), &closer);

    std::string mtlFileName;
    // Comes before the OBJ is opened: it fills mMaterials and the flags that writeMesh reads, and
    // if it fails an existing OBJ is left untouched.
    if (!writeMaterialLibrary(meshes, utf8FileName, mtlFileName, progress))
        return false;

    std::ofstream out(
        oxStringUtils::convertCharset(utf8FileName, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM),
        std::ios::binary | std::ios::trunc);
    if (!out) {
        error(11);
        return false;
    }
    // Set only once the open has succeeded. From here on the old content is gone, and a failed
    // save may remove the file.
    mObjCreated = true;
    out.imbue(std::locale::classic());
    if (!writeHeader(out))
        return false;
    if (mLibraryInUse)
        out << "\nmtllib " << oxStringUtils::ExtractFileBaseName(mtlFileName) << ".mtl\n";

    // The scratch arrays are sized once for the largest mesh, with one bit per vertex in mUsed and
    // one running count per 64 vertices in mPrefix. writeMesh relies on this size and doesn't grow
    // them.
    uint64_t largest = 0;
    for (oxTriMesh* mesh : meshes)
        if (mesh->getVertexBuffer())
            largest = std::max<uint64_t>(largest, uint64_t(std::max(0, mesh->getVertexBuffer()->GetVertexQuantity())));
    mUsed.assign((largest + 63) / 64 + 1, 0);
    mPrefix.assign((largest + 63) / 64, 0);

    // The names and the three counters live across all meshes, since group names must be unique in
    // the file and a face refers to vertices by their position in the file.
    std::set<std::string> groupNames;
    unsigned positions = 0, normals = 0, tcoords = 0;
    for (oxTriMesh* mesh : meshes) {
        if (!writeMesh(mesh, out, groupNames, positions, normals, tcoords))
            return false;
        if (progress) {
            progress->incrementCurrentStepProgress(1.0);
            if (progress->shouldCancel())
                return false;
        }
    }
    out << "\n";
    return flushed(out);
}

bool oxObjWriter::writeHeader(std::ofstream& out)
{
    out << "#Exported using oxOBJ exporter\n#\n";
    return flushed(out);
}

bool oxObjWriter::flushed(std::ofstream& out)
{
    // Buffered output may fail only when it reaches the disk, so the state is tested after the
    // flush.
    out.flush();
    if (!out) {
        error(11);
        return false;
    }
    return true;
}

// Registering and looking up a mesh both go through here, so they agree on the key. The material
// in a key is never null, while the texture state may be.
oxMaterialObject oxObjWriter::keyOf(const oxTriMesh& mesh)
{
    auto* material = const_cast<oxMaterialState*>(mesh.getMaterialState());
    auto* textures = const_cast<oxTextureState*>(mesh.getTextureState());
    return oxMaterialObject(material ? material : mWriterMaterial.get(), textures);
}

bool oxObjWriter::writeMesh(oxTriMesh* mesh, std::ofstream& out, std::set<std::string>& groupNames,
                            unsigned& positionsWritten, unsigned& normalsWritten, unsigned& tcoordsWritten)
{
    std::string name = mesh->GetName().empty() ? mSettings.defaultGeometryName : mesh->GetName();
    // A space would split the name into several group names. Replacing comes before the uniqueness
    // test, because "a b" and "a_b" end up equal.
    oxStringUtils::ReplaceAllOccurences(name, " ", "_");
    name = oxObjMeshDriver::GetUniqueName(name, groupNames);
    std::string text = "\ng " + name + "\n";
    const auto info = mMaterials.find(keyOf(*mesh));
    if (mLibraryInUse && info != mMaterials.end())
        text += "\nusemtl " + info->second.name + "\n";

    oxVertexBuffer* vertices = mesh->getVertexBuffer();
    oxIndexBuffer* triangles = mesh->getIndexBuffer();
    // Quads exist only on oxGenericGeometry, so the type is tested before the cast. Other meshes
    // have triangles alone.
    auto* generic = mesh->IsDerived(oxGenericGeometry::TYPE) ? static_cast<oxGenericGeometry*>(mesh) : nullptr;
    oxIndexBuffer* quads = generic ? generic->getQuadIndexBuffer() : nullptr;
    const int vertexCount = vertices ? vertices->GetVertexQuantity() : 0;
    const int triangleEntries = triangles ? triangles->GetIndexQuantity() : 0;
    const int quadEntries = quads ? quads->GetIndexQuantity() : 0;
    // A mesh without vertices or without indices still gets its group line, and the counters stay
    // as they are.
    if (vertexCount <= 0 || (triangleEntries <= 0 && quadEntries <= 0)) {
        out << text;
        return flushed(out);
    }

    // The loaders come before the index readers, which check for data when constructed, and stay
    // alive until the last face is written.
    oxDataLoader keepVertices(vertices);
    std::unique_ptr<oxDataLoader> keepTriangles(triangles ? new oxDataLoader(triangles) : nullptr);
    std::unique_ptr<oxDataLoader> keepQuads(quads ? new oxDataLoader(quads) : nullptr);
    const oxObjIndexReader triangleList(triangles);
    const oxObjIndexReader quadList(quads);
    if (!vertices->getDataByte()) {
        error(11, name);
        return false;
    }

    // Faces whose corners lie outside the vertex buffer are not written:
    // their references would name vertices of other groups.
    const uint64_t m = uint64_t(vertexCount);
    // Rounds up to whole 64-bit words: 64 vertices need one word, 70 need two.
    const size_t words = size_t((m + 63) / 64);
    std::fill(mUsed.begin(), mUsed.begin() + words, 0);
    mUsed[words] = ~uint64_t(0);
    // The cast to unsigned lets one comparison also catch negative indices, which become huge.
    // With four vertices, a face 0 1 4 is left out as a whole.
    auto faceInRange = [&](const oxObjIndexReader& list, int first, int corners) {
        for (int c = 0; c < corners; ++c)
            if (uint64_t(list[first + c]) >= m)
                return false;
        return true;
    };
    // Sets the bit of each vertex that a writable face uses. An incomplete face at the end is
    // ignored: seven entries make two triangles. writeFaces must accept exactly the same faces, or
    // it would refer to vertices that were not written.
    auto mark = [&](const oxObjIndexReader& list, int corners) {
        for (int f = 0; f + corners <= list.count(); f += corners)
            if (faceInRange(list, f, corners))
                for (int c = 0; c < corners; ++c) {
                    const uint64_t v = uint64_t(list[f + c]);
                    mUsed[v >> 6] |= uint64_t(1) << (v & 63);
                }
    };
    mark(triangleList, 3);
    mark(quadList, 4);
    // mPrefix[w] becomes the number of used vertices before word w, and used ends as the total for
    // this mesh.
    uint32_t used = 0;
    for (size_t w = 0; w < words; ++w) {
        mPrefix[w] = used;
        used +=
            uint32_t(std::popcount(w + 1 == words && (m & 63) ? mUsed[w] & ((uint64_t(1) << (m & 63)) - 1) : mUsed[w]));
    }

    const oxAttributes& layout = vertices->GetAttributes();
    // The material's channel counts from 1, so channel 2 means set 1. If this mesh lacks that set,
    // its first set with any components is taken; without a library or a channel the mesh has no
    // coordinates of its own.
    int tcoordSet = -1;
    if (mLibraryInUse && info != mMaterials.end() && info->second.channel >= 1) {
        const int wanted = info->second.channel - 1;
        if (layout.GetTCoordChannels(wanted) >= 1) {
            tcoordSet = wanted;
        } else {
            for (int set = 0; set < layout.GetMaxTCoords(); ++set)
                if (layout.GetTCoordChannels(set) >= 1) {
                    tcoordSet = set;
                    break;
                }
        }
    }
    const bool ownTCoords = tcoordSet >= 0;
    const bool ownNormals = layout.GetNormalChannels() > 0;
    // With maximizeCompatibility, a mesh lacking coordinates or normals gets zeros as soon as some
    // other mesh in the file has them, so that all faces share one form.
    const bool writeTCoords = ownTCoords || (mSettings.maximizeCompatibility && mSomeTCoords);
    const bool writeNormals = ownNormals || (mSettings.maximizeCompatibility && mSomeNormals);
    const bool twoComponents = ownTCoords && layout.GetTCoordChannels(tcoordSet) >= 2;

    const oxGenericTransformation<float>& world = mesh->getWorldTransform();
    text += "\n";
    // Used vertices go out in ascending order, each with its own vt and vn line where these are
    // written. The numbering in reference depends on this order.
    for (uint64_t v = 0; v < m; ++v) {
        if (!(mUsed[v >> 6] & (uint64_t(1) << (v & 63))))
            continue;
        const float* p = vertices->PositionTuple(int(v));
        const Wm4::Vector3<float> position =
            world.ApplyForward(p ? Wm4::Vector3<float>(p[0], p[1], p[2]) : Wm4::Vector3<float>(0, 0, 0), true);
        text += "v ";
        appendReal(text, position[0]);
        text += ' ';
        appendReal(text, position[1]);
        text += ' ';
        appendReal(text, position[2]);
        text += '\n';
        if (ownTCoords) {
            const float* t = vertices->TCoordTuple(tcoordSet, int(v));
            text += "vt ";
            appendReal(text, t ? t[0] : 0.0f);
            text += ' ';
            // A set with a single component gets 0 as its second value.
            appendReal(text, t && twoComponents ? t[1] : 0.0f);
            text += '\n';
        } else if (writeTCoords) {
            text += "vt 0 0\n";
        }
        if (ownNormals) {
            const float* n = vertices->NormalTuple(int(v));
            const Wm4::Vector3<float> normal =
                world.ApplyNormal(n ? Wm4::Vector3<float>(n[0], n[1], n[2]) : Wm4::Vector3<float>(0, 0, 0));
            text += "vn ";
            appendReal(text, normal[0]);
            text += ' ';
            appendReal(text, normal[1]);
            text += ' ';
            appendReal(text, normal[2]);
            text += '\n';
        } else if (writeNormals) {
            text += "vn 0 0 0\n";
        }
        // Hands the text to the stream whenever it passes 1 MiB, so a large mesh isn't held in
        // memory as one string.
        if (text.size() > (1u << 20)) {
            out << text;
            text.clear();
        }
    }
    text += "\n";

    // Turns a vertex index into its number in the file. If vertices 0, 2 and 65 are used and base
    // is 10, vertex 65 has mPrefix 2 and no used vertex below it in its word, giving 1 + 2 + 0 +
    // 10 = 13.
    auto reference = [&](uint64_t v, unsigned base) {
        const uint64_t below = mUsed[v >> 6] & ((uint64_t(1) << (v & 63)) - 1);
        return uint64_t(1) + mPrefix[v >> 6] + uint64_t(std::popcount(below)) + base;
    };
    auto writeFaces = [&](const oxObjIndexReader& list, int corners) {
        for (int f = 0; f + corners <= list.count(); f += corners) {
            if (!faceInRange(list, f, corners))
                continue;
            text += "f ";
            for (int c = 0; c < corners; ++c) {
                const uint64_t v = uint64_t(list[f + c]);
                text += ' ';
                appendUnsigned(text, reference(v, positionsWritten));
                // Gives 5/5/5 with both, 5/5 with coordinates only, 5//5 with normals only and a
                // plain 5 with neither. Each kind has its own base, as the counters can drift
                // apart between meshes.
                if (writeTCoords || writeNormals) {
                    text += '/';
                    if (writeTCoords)
                        appendUnsigned(text, reference(v, tcoordsWritten));
                    if (writeNormals) {
                        text += '/';
                        appendUnsigned(text, reference(v, normalsWritten));
                    }
                }
            }
            text += '\n';
            if (text.size() > (1u << 20)) {
                out << text;
                text.clear();
            }
        }
    };
    if (triangleEntries >= 3)
        writeFaces(triangleList, 3);
    if (quadEntries >= 4)
        writeFaces(quadList, 4);
    out << text;
    if (!flushed(out))
        return false;
    // Advances by the vertices written, not by the buffer's size. Normals and coordinates move on
    // only if this mesh wrote them, otherwise later faces would point at the wrong lines.
    positionsWritten += used;
    if (writeNormals)
        normalsWritten += used;
    if (writeTCoords)
        tcoordsWritten += used;
    return true;
}

} // namespace ox::detail
