/*
 * Turns an aiScene into the nodes, meshes, materials and textures of an FbxScene. Where the file's
 * own records are given, they take precedence for axes, model matching, material lists and UV
 * names, and assimp's data fills the gaps. build() runs the steps in a fixed order: global
 * settings, then materials, then the node tree, whose nodes look up the finished materials by
 * index or name. Materials made from records, metadata, embedded textures and meshes are kept in
 * maps, so that later uses find the first result. A mesh too large for 32-bit indices sets a flag
 * that build() turns into a failure at the end.
 */
#include "platform/fbxsdk/assimp/FbxSceneBuilder.h"

#include "platform/fbxsdk/FbxImporter.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "platform/fbxsdk/FbxNode.h"
#include "platform/fbxsdk/FbxScene.h"
#include "platform/fbxsdk/FbxSurfaceMaterial.h"
#include "platform/fbxsdk/FbxFiles.h"
#include "platform/fbxsdk/FbxRecordIndex.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace ox::fbx::detail {

namespace {

// The extension in lower case without its dot, or an empty string if there is none. A dot that
// belongs to a folder does not count: "dir.v2/model" gives an empty string, "dir/Model.DAE" gives
// "dae".
std::string lowerExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

// The file name without folder and last extension. Both kinds of slash end a folder, as texture
// paths in a file may come from another platform. A name whose only dot is its first character is
// kept whole, so ".png" stays ".png".
std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// assimp's matrices are column-vector, row-major; ours are row-vector.
FbxAMatrix toFbx(const aiMatrix4x4& m)
{
    // The swapped indices transpose the matrix: assimp's X translation a4 is v[3], read at r = 0,
    // c = 3, and goes to Set(3, 0). The loop reads the sixteen members as one array starting at
    // a1.
    FbxAMatrix out;
    const float* v = &m.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Set(c, r, double(v[r * 4 + c]));
    return out;
}

// Asks for transparent huge pages on the whole 2 MiB pages inside
// [data, data + bytes), before anything there is touched: a mesh's arrays
// run to tens of megabytes, written once page by page, and where page
// faults are dear (virtual machines) 512 times fewer of them matter.
void adviseHugePages(void* data, size_t bytes)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    // The start is rounded up and the end down, so the advice stays within the caller's block.
    // With data at 3 MiB and 6 MiB of it, begin is 4 MiB and end is 8 MiB, which makes two pages.
    // A block without one whole page gives end <= begin and is left alone. The result is ignored
    // because the call is only a hint.
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + bytes) & ~(kHugePage - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reserves room for n elements and advises huge pages on the new block. The reserve leaves the
// room of an empty vector unwritten, so the advice comes before its first page fault; a vector
// that already has the room is not advised again.
template <class T>
void reserveHuge(std::vector<T>& v, size_t n)
{
    if (v.capacity() >= n)
        return;
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
}

// Distinct values by their bits, numbered in order of first appearance.
// The tables of a large mesh span tens of megabytes and every insertion
// lands at a random place in them: `insertAll` asks for each slot and then
// for the value it names a few insertions ahead, so the memory waits
// overlap instead of adding up.
template <size_t N>
class DistinctTable {
public:
    explicit DistinctTable(size_t expected)
    {
        // The number of slots stays a power of two, since the code takes a hash modulo the size
        // with & (mSize - 1). An expected count of 1000 gives 1024 slots.
        size_t size = 64;
        while (size < expected)
            size *= 2;
        allocate(size);
        // Room for every value at once: growing would copy the values made
        // so far, and the pages past the last value are never touched.
        reserveHuge(mKeys, expected);
    }
    // Returns the number of the value, adding it if it is new. Values are compared as bits, so 0.0
    // and -0.0 are two values, while a NaN matches a NaN of the same bits.
    int insert(const float* values)
    {
        const Key key = keyOf(values);
        // Keeps at least half of the slots free, which keeps probe runs short and makes sure the
        // loop below meets a free slot. With 1024 slots, 512 values fit, and the next call doubles
        // the table because 513 * 2 exceeds 1024. The test comes before the lookup, so that call
        // grows the table even for a known value.
        if ((mKeys.size() + 1) * 2 > mSize)
            grow();
        // Linear probing: a taken slot sends the search to the next one, wrapping at the end.
        // Nothing is ever removed from the table, so the first free slot proves that the value is
        // not in it.
        for (size_t slot = hash(key) & (mSize - 1);; slot = (slot + 1) & (mSize - 1)) {
            const uint32_t entry = mSlots[slot];
            if (entry == 0) {
                mKeys.push_back(key);
                mSlots[slot] = uint32_t(mKeys.size());
                return int(mKeys.size() - 1);
            }
            if (sameKey(mKeys[entry - 1], key))
                return int(entry - 1);
        }
    }
    // Inserts the values of items 0 .. count - 1 in that order and hands
    // each item's number to emit(item, id); an item without a value
    // (valueOf gives nullptr) gets -1.
    template <class ValueOf, class Emit>
    void insertAll(size_t count, ValueOf valueOf, Emit emit)
    {
        // The slot of item i + 16 is fetched first; by the time that item is only 8 ahead, its
        // slot can be read cheaply to learn which key to fetch. Both are hints: if the table grows
        // in between, the fetch is wasted but the numbers stay right. valueOf is called up to
        // three times for an item, so it must have no side effects, while emit runs once per item
        // in ascending order, which buildMesh relies on.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < count; ++i) {
            if (i + 2 * kAhead < count)
                if (const float* later = valueOf(i + 2 * kAhead))
                    __builtin_prefetch(&mSlots[hash(keyOf(later)) & (mSize - 1)]);
            if (i + kAhead < count)
                if (const float* later = valueOf(i + kAhead)) {
                    const uint32_t entry = mSlots[hash(keyOf(later)) & (mSize - 1)];
                    if (entry != 0 && entry <= mKeys.size())
                        __builtin_prefetch(&mKeys[entry - 1]);
                }
            const float* values = valueOf(i);
            emit(i, values ? insert(values) : -1);
        }
    }
    size_t size() const { return mKeys.size(); }
    // Gives back the very bits that were inserted, as floats. Valid for i below size().
    std::array<float, N> value(size_t i) const
    {
        std::array<float, N> out;
        std::memcpy(out.data(), mKeys[i].data(), sizeof(out));
        return out;
    }

private:
    using Key = std::array<uint32_t, N>;
    // The slots come from calloc, so they must go back through free and not delete[].
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    // Copies the bits with memcpy, since reading floats through a uint32_t pointer would break the
    // aliasing rules.
    static Key keyOf(const float* values)
    {
        Key key;
        std::memcpy(key.data(), values, sizeof(key));
        return key;
    }
    // Compared inline: std::array's == calls memcmp for these few bytes.
    static bool sameKey(const Key& a, const Key& b)
    {
        // Combines all the comparisons without leaving early, which spares a branch for each
        // component.
        bool same = true;
        for (size_t i = 0; i < N; ++i)
            same &= a[i] == b[i];
        return same;
    }
    static size_t hash(const Key& key)
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t k : key)
            h = (h ^ k) * 0xff51afd7ed558ccdull;
        // A multiplication carries only upwards, so the low bits of h depend on the low bits of
        // the key alone. Folding the upper half down lets the high bits count as well, since
        // callers mask off all but the low bits. Without it, floats that differ only in exponent
        // and leading mantissa bits would collide.
        return size_t(h ^ (h >> 32));
    }
    // Slots hold a value's number + 1, 0 when free: calloc's fresh pages
    // come zeroed, so a large table is not written before its first use.
    void allocate(size_t size)
    {
        mSlots.reset(static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t))));
        if (!mSlots)
            throw std::bad_alloc();
        mSize = size;
        adviseHugePages(mSlots.get(), size * sizeof(uint32_t));
    }
    // Doubles the slots and enters each value again under its old number, so the numbers already
    // handed out stay valid. The keys are known to be distinct, so a free slot is enough and no
    // keys are compared.
    void grow()
    {
        allocate(mSize * 2);
        const size_t mask = mSize - 1;
        for (size_t id = 0; id < mKeys.size(); ++id) {
            size_t slot = hash(mKeys[id]) & mask;
            while (mSlots[slot] != 0)
                slot = (slot + 1) & mask;
            mSlots[slot] = uint32_t(id + 1);
        }
    }
    std::unique_ptr<uint32_t[], Free> mSlots;
    size_t mSize = 0;
    std::vector<Key> mKeys;
};

// Whether the faces use the vertices in order, each once: corner k is vertex k.
bool isCornerOrdered(const aiMesh& mesh)
{
    unsigned next = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (face.mIndices[k] != next++)
                return false;
    }
    // Vertices left over after the last face also fail the test, because buildMesh takes the
    // number of vertices as the number of corners for a mesh that passes.
    return next == mesh.mNumVertices;
}

// Whether the mesh holds triangles or polygons. One that states no primitive types at all counts
// as having faces; one with only points or lines does not.
bool hasFaces(const aiMesh& mesh)
{
    return (mesh.mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) != 0 ||
           mesh.mPrimitiveTypes == 0;
}

} // namespace

// records may be null. The steps that use the records either test for that or, as
// materialFromRecord and connectMetadata do, are reached only when records are present.
FbxSceneBuilder::FbxSceneBuilder(FbxScene& scene, const aiScene& source, const FbxRecordIndex* records,
                                 std::string fileName, std::string mediaFolder)
    : mScene(scene), mSource(source), mRecords(records), mFileName(std::move(fileName)),
      mMediaFolder(std::move(mediaFolder))
{}

// Fills the scene and sets the status. Materials come before nodes, because buildOneNode looks
// them up in mMaterials and mMaterialByName. Nothing is rolled back on failure: the nodes built up
// to then stay in the scene.
bool FbxSceneBuilder::build(FbxStatus& status)
{
    setGlobalSettings();
    buildMaterials();
    FbxNode& root = *mScene.GetRootNode();
    if (mRecords)
        connectMetadata(root, mRecords->rootMetadata);
    if (const aiNode* top = mSource.mRootNode) {
        // The file's root carries what assimp baked in (Collada's unit and
        // up axis, 3DS's axes): each top node takes it over.
        const FbxAMatrix prefix = toFbx(top->mTransformation);
        // The scene's root node takes no meshes here, so meshes on the file's root go to an extra
        // node below it. That node has the root's name, no children and an identity transform of
        // its own, and gets the prefix like the other top nodes.
        if (top->mNumMeshes > 0) {
            aiNode holder;
            holder.mName = top->mName;
            holder.mNumMeshes = top->mNumMeshes;
            holder.mMeshes = top->mMeshes;
            buildNode(holder, root, prefix, 0);
            // aiNode's destructor deletes its mesh array, which still belongs to top. Clearing the
            // borrowed pointer keeps the array from being deleted twice.
            holder.mNumMeshes = 0;
            holder.mMeshes = nullptr;
        }
        for (unsigned i = 0; i < top->mNumChildren; ++i)
            buildNode(*top->mChildren[i], root, prefix, 0);
    }
    // buildMesh sets this flag when a mesh has too many corners or vertices. The walk over the
    // nodes goes on regardless, so the failure is reported only here.
    if (mFailed) {
        status.SetCode(FbxStatus::eInsufficientMemory, "mesh too large");
        return false;
    }
    status.SetCode(FbxStatus::eSuccess);
    return true;
}

// Sets the scene's axes and unit from the records if there are any, else from what assimp delivers
// for the format. Records with missing or contradictory axes leave the scene's axis system as it
// was, but their unit still applies.
void FbxSceneBuilder::setGlobalSettings()
{
    FbxGlobalSettings& settings = mScene.GetGlobalSettings();
    const std::string ext = lowerExtension(mFileName);
    if (mRecords) {
        const FbxRecordIndex& r = *mRecords;
        if (r.hasAxes && r.upAxis >= 0 && r.upAxis < 3 && r.frontAxis >= 0 && r.frontAxis < 3 &&
            r.frontAxis != r.upAxis) {
            // The two axes other than up, in ascending order; parity tells which of them is the
            // front. With Y up (1) and Z in front (2), left is {0, 2}, and the front is the
            // second, so the parity is odd.
            int left[2], n = 0;
            for (int axis = 0; axis < 3; ++axis)
                if (axis != r.upAxis)
                    left[n++] = axis;
            const int parity = r.frontAxis == left[0] ? FbxAxisSystem::eParityEven : FbxAxisSystem::eParityOdd;
            double u[3] = {}, f[3] = {}, c[3] = {};
            u[r.upAxis] = r.upSign < 0 ? -1 : 1;
            f[r.frontAxis] = r.frontSign < 0 ? -1 : 1;
            if (r.coordAxis >= 0 && r.coordAxis < 3)
                c[r.coordAxis] = r.coordSign < 0 ? -1 : 1;
            // Up cross front is the direction the third axis has in a right-handed system. For Y
            // up and +Z front it is +X: a coordinate axis of +X gives dot = 1 and right-handed, -X
            // gives -1 and left-handed. A coordinate axis out of range leaves c at zero, and a dot
            // of 0 counts as right-handed.
            const double right[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
            const double dot = right[0] * c[0] + right[1] * c[1] + right[2] * c[2];
            // The up axis is passed as its number from 1, with the sign for its direction, so Y up
            // is 2 and Y down is -2. The sign of the front goes into the parity in the same way.
            settings.SetAxisSystem(FbxAxisSystem((r.upAxis + 1) * (r.upSign < 0 ? -1 : 1),
                                                 parity * (r.frontSign < 0 ? -1 : 1),
                                                 dot < 0 ? FbxAxisSystem::eLeftHanded : FbxAxisSystem::eRightHanded));
        }
        // A scale that is zero or negative falls back to 1.
        settings.SetSystemUnit(FbxSystemUnit(r.unitScale > 0.0 ? r.unitScale : 1.0));
        return;
    }
    // assimp has turned these into Y up, right-handed, front +Z, in the
    // file's unit: metres for Collada, centimetres otherwise.
    settings.SetAxisSystem(FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd));
    settings.SetSystemUnit(ext == "dae" ? FbxSystemUnit::m : FbxSystemUnit::cm);
}

// Gives the file name to store for a texture path. A path that refers to an image embedded in the
// file leads to the image being written to the media folder, and the name of the written file is
// returned; any other path comes back unchanged.
std::string FbxSceneBuilder::texturePath(const std::string& path)
{
    int embedded = -1;
    // assimp names an embedded texture by its index, so "*2" is mTextures[2].
    if (!path.empty() && path[0] == '*') {
        embedded = std::atoi(path.c_str() + 1);
    } else {
        for (unsigned i = 0; i < mSource.mNumTextures; ++i) {
            const aiTexture* texture = mSource.mTextures[i];
            // The folder is ignored and the extension compared without case, so "C:\maps\wood.PNG"
            // matches an embedded "wood.png". The base name itself must match in case. If several
            // textures match, the last one is taken.
            if (texture && baseName(texture->mFilename.C_Str()) == baseName(path) &&
                lowerExtension(texture->mFilename.C_Str()) == lowerExtension(path))
                embedded = int(i);
        }
    }
    if (embedded < 0 || unsigned(embedded) >= mSource.mNumTextures)
        return path;
    // An image used by several materials is written only once; later calls get the first result.
    const auto known = mEmbedded.find(unsigned(embedded));
    if (known != mEmbedded.end())
        return known->second;
    const aiTexture* texture = mSource.mTextures[embedded];
    std::string written;
    // Only compressed images (whole files) can be written as they are.
    if (!mMediaFolder.empty() && texture->mHeight == 0 && texture->pcData) {
        std::string name = baseName(texture->mFilename.C_Str());
        if (name.empty())
            name = "embedded_" + std::to_string(embedded);
        std::string ext = texture->achFormatHint;
        // With a height of 0, assimp's mWidth is the size of the compressed data in bytes, not a
        // width in pixels. An image without a format hint is given the extension "png".
        written = writeNewFile(mMediaFolder, name, ext.empty() ? "png" : ext, texture->pcData, texture->mWidth);
        if (!written.empty())
            mExtracted.push_back(written);
    }
    // If nothing was written, the path itself is remembered, so a skipped or failed write is not
    // tried again.
    const std::string result = written.empty() ? path : written;
    mEmbedded[unsigned(embedded)] = result;
    return result;
}

// Makes one material for each of assimp's, with its diffuse textures, and fills the two lookups
// that buildOneNode uses: mMaterials by assimp's index and mMaterialByName by name.
void FbxSceneBuilder::buildMaterials()
{
    // The first mesh of each material names the UV channels its textures use.
    std::vector<const aiMesh*> firstMesh(mSource.mNumMaterials, nullptr);
    for (unsigned i = 0; i < mSource.mNumMeshes; ++i) {
        const aiMesh* mesh = mSource.mMeshes[i];
        if (mesh->mMaterialIndex < mSource.mNumMaterials && !firstMesh[mesh->mMaterialIndex])
            firstMesh[mesh->mMaterialIndex] = mesh;
    }
    // Links a material's name to its record, to find the record's textures below. Where several
    // records share a name, emplace keeps the first one it meets.
    std::map<std::string, int64_t> materialIds;
    if (mRecords)
        for (const auto& [id, name] : mRecords->materialNames)
            materialIds.emplace(name, id);

    for (unsigned i = 0; i < mSource.mNumMaterials; ++i) {
        const aiMaterial& source = *mSource.mMaterials[i];
        aiString name;
        source.Get(AI_MATKEY_NAME, name);
        int shading = 0;
        source.Get(AI_MATKEY_SHADING_MODEL, shading);
        // The same flag picks the class here and guards the cast to FbxSurfacePhong further down,
        // so the two must stay in step.
        const bool phong = shading == aiShadingMode_Phong || shading == aiShadingMode_Blinn;
        FbxSurfaceLambert* material = phong ? FbxSurfacePhong::Create(&mScene, name.C_Str())
                                            : FbxSurfaceLambert::Create(&mScene, name.C_Str());
        aiColor3D colour;
        if (source.Get(AI_MATKEY_COLOR_EMISSIVE, colour) == aiReturn_SUCCESS)
            material->Emissive.Set(FbxDouble3{colour.r, colour.g, colour.b});
        if (source.Get(AI_MATKEY_COLOR_DIFFUSE, colour) == aiReturn_SUCCESS)
            material->Diffuse.Set(FbxDouble3{colour.r, colour.g, colour.b});
        // The opacity first: FBX exporters that write a transparency factor
        // of 1 for opaque materials (as Maya's do) also write the opacity, and
        // 3DS and Collada give only the opacity.
        float value = 0.0f;
        if (source.Get(AI_MATKEY_OPACITY, value) == aiReturn_SUCCESS)
            material->TransparencyFactor.Set(1.0 - double(value));
        else if (source.Get(AI_MATKEY_TRANSPARENCYFACTOR, value) == aiReturn_SUCCESS)
            material->TransparencyFactor.Set(double(value));
        if (phong && source.Get(AI_MATKEY_SHININESS, value) == aiReturn_SUCCESS)
            static_cast<FbxSurfacePhong*>(material)->Shininess.Set(double(value));

        const auto recordId = materialIds.find(name.C_Str());
        const unsigned textures = source.GetTextureCount(aiTextureType_DIFFUSE);
        for (unsigned t = 0; t < textures; ++t) {
            aiString path;
            unsigned uvIndex = 0;
            aiTextureMapMode modes[2] = {aiTextureMapMode_Wrap, aiTextureMapMode_Wrap};
            if (source.GetTexture(aiTextureType_DIFFUSE, t, &path, nullptr, &uvIndex, nullptr, nullptr, modes) !=
                aiReturn_SUCCESS)
                continue;
            // A mode keeps what GetTexture left, with wrap as the starting value, unless the
            // material has the key.
            int mode = 0;
            if (source.Get(AI_MATKEY_MAPPINGMODE_U(aiTextureType_DIFFUSE, t), mode) == aiReturn_SUCCESS)
                modes[0] = aiTextureMapMode(mode);
            if (source.Get(AI_MATKEY_MAPPINGMODE_V(aiTextureType_DIFFUSE, t), mode) == aiReturn_SUCCESS)
                modes[1] = aiTextureMapMode(mode);
            int source_uv = int(uvIndex);
            // A negative channel number is taken as channel 0.
            if (source.Get(AI_MATKEY_UVWSRC(aiTextureType_DIFFUSE, t), source_uv) == aiReturn_SUCCESS)
                uvIndex = unsigned(std::max(0, source_uv));
            const std::string file = texturePath(path.C_Str());
            FbxFileTexture* texture = FbxFileTexture::Create(&mScene, baseName(file).c_str());
            texture->SetFileName(file.c_str());
            // Only clamp is carried over as clamp; assimp's other modes, such as mirror, become
            // repeat.
            texture->SetWrapMode(modes[0] == aiTextureMapMode_Clamp ? FbxTexture::eClamp : FbxTexture::eRepeat,
                                 modes[1] == aiTextureMapMode_Clamp ? FbxTexture::eClamp : FbxTexture::eRepeat);
            aiUVTransform transform;
            if (source.Get(AI_MATKEY_UVTRANSFORM(aiTextureType_DIFFUSE, t), transform) == aiReturn_SUCCESS)
                texture->SetTranslation(transform.mTranslation.x, transform.mTranslation.y);
            std::string uvSet;
            if (recordId != materialIds.end()) {
                // The file's own texture, in the same order, names its UV
                // set exactly and keeps what assimp does not read.
                const auto list = mRecords->materialTextures.find(recordId->second);
                if (list != mRecords->materialTextures.end() && t < list->second.size()) {
                    // Texture t of assimp's list is paired with entry t of the record's list. What
                    // the record states replaces the wrap modes and translation set above; an
                    // absent value leaves them alone.
                    const auto& record = mRecords->textures.at(list->second[t]);
                    uvSet = record.uvSet;
                    if (record.wrapU)
                        modes[0] = *record.wrapU == 1 ? aiTextureMapMode_Clamp : aiTextureMapMode_Wrap;
                    if (record.wrapV)
                        modes[1] = *record.wrapV == 1 ? aiTextureMapMode_Clamp : aiTextureMapMode_Wrap;
                    if (record.translation)
                        texture->SetTranslation(record.translation->first, record.translation->second);
                    texture->SetWrapMode(modes[0] == aiTextureMapMode_Clamp ? FbxTexture::eClamp : FbxTexture::eRepeat,
                                         modes[1] == aiTextureMapMode_Clamp ? FbxTexture::eClamp : FbxTexture::eRepeat);
                }
            }
            // Without a name from the record, the set is named as the material's first mesh names
            // that channel. uvName also names the UV elements in buildMesh when the records give
            // no name, so texture and mesh agree. A material without a mesh gets a name such as
            // "UVChannel_0".
            if (uvSet.empty())
                uvSet = firstMesh[i] ? uvName(*firstMesh[i], uvIndex) : "UVChannel_" + std::to_string(uvIndex);
            texture->UVSet.Set(uvSet);
            material->Diffuse.ConnectSrcObject(texture);
        }
        // One entry is added for each source material, in order, so an aiMesh's mMaterialIndex can
        // be used directly as an index here.
        mMaterials.push_back(material);
        // A name that several materials share picks none of them.
        const auto [at, added] = mMaterialByName.emplace(name.C_Str(), int(i));
        if (!added)
            at->second = -1;
    }
    // assimp may have converted only one of two records with the same name, and the name would
    // then look unique. Counting the names in the records marks it as shared as well, and
    // buildOneNode goes to the record by its id instead.
    if (mRecords) {
        std::map<std::string, int> uses;
        for (const auto& [id, name] : mRecords->materialNames)
            if (++uses[name] > 1)
                mMaterialByName[name] = -1;
    }
}

// The name assimp gives the channel, or one made from its number: channel 1 without a name becomes
// "UVChannel_1".
std::string FbxSceneBuilder::uvName(const aiMesh& mesh, unsigned channel) const
{
    if (mesh.HasTextureCoordsName(channel) && mesh.GetTextureCoordsName(channel)->length > 0)
        return mesh.GetTextureCoordsName(channel)->C_Str();
    return "UVChannel_" + std::to_string(channel);
}

FbxSurfaceMaterial* FbxSceneBuilder::materialFromRecord(int64_t id)
{
    // assimp converts only the materials its meshes use; a model may list
    // others, and materials of one name are told apart by their records.
    const auto known = mRecordMaterials.find(id);
    if (known != mRecordMaterials.end())
        return known->second;
    // The entry is made before the record is looked up, so an id without a record stays in the map
    // as null and later calls return null at once.
    FbxSurfaceMaterial*& made = mRecordMaterials[id];
    const auto found = mRecords->materialRecords.find(id);
    if (found == mRecords->materialRecords.end())
        return nullptr;
    const FbxRecord& record = *found->second;
    const FbxRecord* shading = record.child("ShadingModel");
    // The shading model is compared in lower case, so "Phong" and "phong" both match. Any other
    // model, or none, gives a Lambert material.
    std::string model = shading && !shading->values.empty() ? shading->values[0].bytes : std::string();
    std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string name = mRecords->materialNames.at(id);
    FbxSurfaceLambert* material = model == "phong" ? FbxSurfacePhong::Create(&mScene, name.c_str())
                                                   : FbxSurfaceLambert::Create(&mScene, name.c_str());
    const FbxRecord* p70 = record.child("Properties70");
    // Scaled by its factor, as assimp gives the colours of the materials it reads.
    auto colour = [&](const char* key, const char* factorKey, FbxProperty& property) {
        if (const FbxRecord* p = findP(p70, key); p && p->values.size() > 6) {
            const FbxRecord* factor = findP(p70, factorKey);
            const double scale = factor ? factor->values[4].asReal() : 1.0;
            property.Set(FbxDouble3{p->values[4].asReal() * scale, p->values[5].asReal() * scale,
                                    p->values[6].asReal() * scale});
        }
    };
    colour("DiffuseColor", "DiffuseFactor", material->Diffuse);
    colour("EmissiveColor", "EmissiveFactor", material->Emissive);
    // Opacity takes precedence over the transparency factor, the same order as in buildMaterials.
    if (const FbxRecord* p = findP(p70, "Opacity"); p && p->values.size() > 4)
        material->TransparencyFactor.Set(1.0 - p->values[4].asReal());
    else if (const FbxRecord* p = findP(p70, "TransparencyFactor"); p && p->values.size() > 4)
        material->TransparencyFactor.Set(p->values[4].asReal());
    // The test of the model also guards the cast, since only a "phong" record was created as
    // FbxSurfacePhong.
    if (const FbxRecord* p = findP(p70, "ShininessExponent"); p && p->values.size() > 4 && model == "phong")
        static_cast<FbxSurfacePhong*>(material)->Shininess.Set(p->values[4].asReal());
    made = material;
    return material;
}

// Connects the metadata objects with these ids to the node. Each object is made once, on first
// use, and connected to every later node that lists its id.
void FbxSceneBuilder::connectMetadata(FbxNode& node, const std::vector<int64_t>& ids)
{
    for (int64_t id : ids) {
        auto known = mMetadata.find(id);
        if (known == mMetadata.end()) {
            const auto& record = mRecords->metadata.at(id);
            FbxObjectMetaData* metadata = FbxObjectMetaData::Create(&mScene, record.name.c_str());
            if (record.properties)
                for (const FbxRecord& p : record.properties->children) {
                    // A usable entry starts with four fields, the first of them the property's
                    // name as a string; anything else in the list is passed over.
                    if (p.name != "P" || p.values.size() < 4 || !p.values[0].isString())
                        continue;
                    // The type is looked up by the second field, and by the third if the second
                    // names no known type.
                    FbxDataType type = FbxDataType::FromName(p.values[1].bytes.c_str());
                    if (!type.Valid())
                        type = FbxDataType::FromName(p.values[2].bytes.c_str());
                    FbxProperty property = FbxProperty::Create(metadata, type, p.values[0].bytes.c_str(), "", false);
                    FbxPropertyRecord& value = *property.record();
                    // Values start at index 4 and go to numbers[0] onwards, as far as numbers has
                    // room. A single value of 2.5 sets numbers[0] to 2.5, and the first value is
                    // also stored as an integer. A string goes to text instead.
                    for (size_t k = 4; k < p.values.size() && k - 4 < value.numbers.size(); ++k) {
                        const FbxRecordValue& v = p.values[k];
                        if (v.isString()) {
                            value.text = v.bytes;
                        } else {
                            value.numbers[k - 4] = v.asReal();
                            if (k == 4)
                                value.integer = v.asInteger();
                        }
                    }
                }
            known = mMetadata.emplace(id, metadata).first;
        }
        node.ConnectSrcObject(known->second);
    }
}

// Builds the subtree below source. The prefix goes to its top node only, as the nodes below
// inherit it through their parents. parentModel is the id of the record model under which the
// models of the subtree are searched, 0 at the top.
void FbxSceneBuilder::buildNode(const aiNode& source, FbxNode& parent, const FbxAMatrix& prefix,
                                int64_t parentModel)
{
    // Depth first, children in order, the pending nodes an explicit stack:
    // assimp's tree nests as deep as a file may, and a frame a level of a
    // recursion through buildOneNode would overflow the stack first.
    struct Pending {
        const aiNode* source;
        FbxNode* parent;
        int64_t parentModel;
    };
    std::vector<Pending> pending{{&source, &parent, parentModel}};
    const FbxAMatrix identity;
    bool top = true;
    while (!pending.empty()) {
        // Copied before the pop, which destroys the entry.
        const Pending at = pending.back();
        pending.pop_back();
        int64_t modelId = at.parentModel;
        FbxNode* node = buildOneNode(*at.source, *at.parent, top ? prefix : identity, at.parentModel, modelId);
        top = false;
        // Pushed from last to first, so the first child is popped next and siblings are built in
        // file order. buildOneNode depends on that order to match siblings of the same name with
        // their records.
        for (unsigned i = at.source->mNumChildren; i-- > 0;)
            pending.push_back({at.source->mChildren[i], node, modelId});
    }
}

// Creates one node with its transform, properties, materials and attribute, but not its children.
// modelId returns the model that the children are to be searched under.
FbxNode* FbxSceneBuilder::buildOneNode(const aiNode& source, FbxNode& parent, const FbxAMatrix& prefix,
                                       int64_t parentModel, int64_t& modelId)
{
    FbxNode* node = FbxNode::Create(&mScene, source.mName.C_Str());
    parent.AddChild(node);
    // With row vectors the left factor applies first: the node's own transform, then the prefix.
    node->SetLocalTransform(toFbx(source.mTransformation) * prefix);

    // The node's model: the next of its name below the parent's, as assimp
    // takes them in order; else the models of that name, merged. A node of
    // assimp's own (a pivot's) passes the parent's on to its children.
    const FbxRecordIndex::Model* model = nullptr;
    modelId = parentModel;
    if (mRecords) {
        const auto children = mRecords->childModels.find(parentModel);
        if (children != mRecords->childModels.end())
            for (int64_t id : children->second)
                if (!mUsedModels.count(id) && mRecords->modelNames.at(id) == source.mName.C_Str()) {
                    mUsedModels.insert(id);
                    model = &mRecords->modelsById.at(id);
                    modelId = id;
                    break;
                }
        if (!model) {
            const auto found = mRecords->models.find(source.mName.C_Str());
            if (found != mRecords->models.end()) {
                model = &found->second;
                modelId = model->id;
            }
        }
    }
    if (model) {
        if (model->show)
            node->Show.Set(*model->show);
        if (model->visibility)
            node->Visibility.Set(*model->visibility);
        // A record's settings replace assimp's metadata entirely; the branch below serves only
        // nodes without a model.
        connectMetadata(*node, model->metadata);
    } else if (const aiMetadata* metadata = source.mMetaData) {
        bool show = true;
        if (metadata->Get("Show", show))
            node->Show.Set(show);
        // Get fails if the stored type differs from the one asked for, so the value is tried as a
        // double and then as a float.
        double visibility = 1.0;
        float visibilityFloat = 1.0f;
        if (metadata->Get("Visibility", visibility))
            node->Visibility.Set(visibility);
        else if (metadata->Get("Visibility", visibilityFloat))
            node->Visibility.Set(double(visibilityFloat));
    }

    // The node's meshes are split here: those with faces are merged into one FbxMesh, the others
    // only make the node a line node, and only if it has no faces. Indices past the end of the
    // scene's meshes are skipped.
    std::vector<unsigned> faceMeshes;
    bool lines = false;
    for (unsigned i = 0; i < source.mNumMeshes; ++i) {
        const unsigned index = source.mMeshes[i];
        if (index >= mSource.mNumMeshes)
            continue;
        if (hasFaces(*mSource.mMeshes[index]))
            faceMeshes.push_back(index);
        else
            lines = true;
    }

    const std::string type = model ? model->type : std::string();
    // assimp ties a camera or light to its node by name only, so a node without a record type is
    // recognised by searching those lists. A type from the record settles the matter without a
    // search.
    auto named = [&](auto** list, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            if (list[i]->mName == source.mName)
                return true;
        return false;
    };
    if (type == "Camera" || (type.empty() && named(mSource.mCameras, mSource.mNumCameras))) {
        node->SetNodeAttribute(FbxNodeAttribute::Create(&mScene, source.mName.C_Str(), FbxNodeAttribute::eCamera));
    } else if (type == "Light" || (type.empty() && named(mSource.mLights, mSource.mNumLights))) {
        node->SetNodeAttribute(FbxNodeAttribute::Create(&mScene, source.mName.C_Str(), FbxNodeAttribute::eLight));
    } else if (type == "NurbsCurve") {
        node->SetNodeAttribute(FbxNurbsCurve::Create(&mScene, source.mName.C_Str()));
    } else if (!faceMeshes.empty()) {
        // The node's materials: the file's own list where the records give
        // one, else assimp's in the order of the node's meshes.
        std::vector<int> slots;
        // slots[m] is the place in materials of the material that the m-th face mesh uses, so the
        // two lists must come from the same source.
        std::vector<FbxSurfaceMaterial*> materials;
        if (model && !model->materials.empty()) {
            for (int64_t id : model->materials) {
                // A name that tells materials apart finds assimp's; one that
                // does not (CAD colours have none) leaves the file's own record.
                const auto name = mRecords->materialNames.find(id);
                const auto index = name == mRecords->materialNames.end() ? mMaterialByName.end()
                                                                          : mMaterialByName.find(name->second);
                materials.push_back(index == mMaterialByName.end() || index->second < 0
                                        ? materialFromRecord(id)
                                        : mMaterials[size_t(index->second)]);
            }
            // The record's slots are used only if there is exactly one for each face mesh;
            // otherwise the pairing would be unclear, and slots stays empty.
            const auto found = mRecords->geometrySlots.find(model->geometry);
            if (found != mRecords->geometrySlots.end() && found->second.size() == faceMeshes.size())
                slots = found->second;
        }
        // Without slots the record's materials cannot be assigned to meshes, so both lists are
        // built anew from assimp's indices. Meshes with materials 4, 2, 4 give order {4, 2} and
        // slots {0, 1, 0}.
        if (slots.empty()) {
            materials.clear();
            std::vector<unsigned> order;
            for (unsigned index : faceMeshes) {
                const unsigned material = mSource.mMeshes[index]->mMaterialIndex;
                auto at = std::find(order.begin(), order.end(), material);
                if (at == order.end()) {
                    order.push_back(material);
                    at = order.end() - 1;
                }
                slots.push_back(int(at - order.begin()));
            }
            for (unsigned material : order)
                materials.push_back(material < mMaterials.size() ? mMaterials[material] : nullptr);
        }
        for (FbxSurfaceMaterial* material : materials)
            if (material)
                node->AddMaterial(material);

        // Nodes that list the same meshes share one FbxMesh, while their materials stay on each
        // node. The first such node decides the mesh's name, slots and UV names.
        FbxMesh*& mesh = mMeshes[faceMeshes];
        if (!mesh) {
            std::vector<const aiMesh*> meshes;
            for (unsigned index : faceMeshes)
                meshes.push_back(mSource.mMeshes[index]);
            const std::vector<std::string>* uvNames = nullptr;
            if (model) {
                const auto names = mRecords->geometryUVNames.find(model->geometry);
                if (names != mRecords->geometryUVNames.end())
                    uvNames = &names->second;
            }
            mesh = buildMesh(meshes, slots, source.mName.C_Str(), uvNames);
        }
        node->SetNodeAttribute(mesh);
    } else if (lines) {
        node->SetNodeAttribute(FbxNodeAttribute::Create(&mScene, source.mName.C_Str(), FbxNodeAttribute::eLine));
    } else {
        node->SetNodeAttribute(FbxNodeAttribute::Create(&mScene, source.mName.C_Str(), FbxNodeAttribute::eNull));
    }

    return node;
}

// Merges the meshes into one FbxMesh, with polygons in the order of the meshes and their faces.
// slots gives each mesh's material and uvNames, which may be null, the file's own names of the UV
// channels. Returns null and sets mFailed if the mesh is too large.
FbxMesh* FbxSceneBuilder::buildMesh(const std::vector<const aiMesh*>& meshes, const std::vector<int>& slots,
                                    const char* name, const std::vector<std::string>* uvNames)
{
    // The first pass only counts, in 64 bits so that the sums cannot wrap before they are compared
    // with INT_MAX. A channel is made if at least one of the meshes has it, and uvChannels is the
    // highest UV channel in use plus one.
    uint64_t corners = 0, polygons = 0, vertices = 0;
    bool normals = false, tangents = false, colours = false;
    unsigned uvChannels = 0;
    for (const aiMesh* mesh : meshes) {
        vertices += mesh->mNumVertices;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            corners += mesh->mFaces[f].mNumIndices;
            ++polygons;
        }
        normals = normals || mesh->HasNormals();
        tangents = tangents || mesh->HasTangentsAndBitangents();
        colours = colours || mesh->HasVertexColors(0);
        for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
            if (mesh->HasTextureCoords(c))
                uvChannels = std::max(uvChannels, c + 1);
    }
    // Indices of the model are 32-bit signed.
    if (corners >= uint64_t(INT_MAX) || vertices >= uint64_t(INT_MAX)) {
        mFailed = true;
        return nullptr;
    }
    FbxMesh* mesh = FbxMesh::Create(&mScene, name);
    if (!mesh)
        return nullptr;
    mesh->ReservePolygons(size_t(polygons), size_t(corners));
    mesh->CreateLayer();
    FbxLayer* layer0 = mesh->GetLayer(0);

    auto* materials = new FbxLayerElementMaterial("");
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Holds one slot for each polygon, so every polygon begun below must add exactly one entry
    // here.
    std::vector<int>& materialOf = materials->GetIndexArray().values();
    materialOf.reserve(size_t(polygons));
    layer0->SetMaterials(materials);

    // Control points: the distinct positions, numbered in vertex order.
    // assimp mostly gives each corner a vertex of its own, in corner order:
    // then the point of a vertex is the point of a corner, which goes
    // straight into the polygons, and no list of the vertices of the
    // corners is needed. Other meshes keep the point of each vertex and the
    // vertex of each corner.
    DistinctTable<3> positions{size_t(vertices)};
    std::vector<bool> cornerOrdered(meshes.size());
    std::vector<std::vector<unsigned>> cornerVertices(meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m) {
        const aiMesh& source = *meshes[m];
        const int slot = m < slots.size() ? slots[m] : 0;
        // Points at x, from which the table reads three floats in a row: x, y and z.
        auto positionOf = [&](size_t v) { return &source.mVertices[v].x; };
        if (isCornerOrdered(source)) {
            cornerOrdered[m] = true;
            unsigned face = 0;
            // faceStart is the corner at which the next face begins. With faces of 3 and 4
            // corners, the first begins at corner 0 and moves faceStart to 3; the second begins at
            // corner 3 and moves it to 7.
            size_t faceStart = 0;
            auto beginFace = [&] {
                mesh->BeginPolygon();
                materialOf.push_back(slot);
                faceStart += source.mFaces[face++].mNumIndices;
            };
            positions.insertAll(source.mNumVertices, positionOf, [&](size_t v, int id) {
                // A loop and not a single test, because a face without corners leaves faceStart
                // where it is and the next face begins at the same corner.
                while (face < source.mNumFaces && faceStart == v)
                    beginFace();
                mesh->AddPolygon(id);
            });
            // Empty faces at the end have no later corner to start them, so they are begun here,
            // and the number of polygons and material entries still matches the faces.
            while (face < source.mNumFaces)
                beginFace();
            continue;
        }
        // insertAll emits in vertex order, so pointOf[v] is the control point of vertex v.
        std::vector<int> pointOf;
        reserveHuge(pointOf, source.mNumVertices);
        positions.insertAll(source.mNumVertices, positionOf, [&](size_t, int id) { pointOf.push_back(id); });
        std::vector<unsigned>& list = cornerVertices[m];
        size_t count = 0;
        for (unsigned f = 0; f < source.mNumFaces; ++f)
            count += source.mFaces[f].mNumIndices;
        reserveHuge(list, count);
        for (unsigned f = 0; f < source.mNumFaces; ++f) {
            const aiFace& face = source.mFaces[f];
            mesh->BeginPolygon();
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                // The index is kept as the file has it, even if it is out of range, so that the
                // list keeps one entry for each corner. Such a corner uses control point 0, and
                // cornerElement gives it -1 in the other channels.
                list.push_back(face.mIndices[k]);
                mesh->AddPolygon(face.mIndices[k] < source.mNumVertices ? pointOf[face.mIndices[k]] : 0);
            }
            mesh->EndPolygon();
            materialOf.push_back(slot);
        }
    }
    std::vector<FbxVector4>& points = mesh->editControlPoints();
    reserveHuge(points, positions.size());
    // Points are added in the order of their numbers, since the polygons already refer to them by
    // those numbers.
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto p = positions.value(i);
        points.push_back(FbxVector4{double(p[0]), double(p[1]), double(p[2]), 1.0});
    }

    // Per-corner channels: index-to-direct over the distinct values.
    auto cornerElement = [&](auto* element, auto valueOf, auto has) {
        element->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
        std::vector<int>& indices = element->GetIndexArray().values();
        reserveHuge(indices, size_t(corners));
        // One table serves all the meshes, so a normal that occurs in two of them is stored once.
        DistinctTable<3> table{size_t(vertices)};
        for (size_t m = 0; m < meshes.size(); ++m) {
            const aiMesh& source = *meshes[m];
            const bool present = has(source);
            const std::vector<unsigned>& list = cornerVertices[m];
            const bool ordered = cornerOrdered[m];
            table.insertAll(
                ordered ? source.mNumVertices : list.size(),
                [&](size_t k) -> const float* {
                    const size_t v = ordered ? k : list[k];
                    // A mesh without the channel still emits -1 for each of its corners. Leaving
                    // them out would shift the indices of the meshes after it.
                    return present && v < source.mNumVertices ? valueOf(source, unsigned(v)) : nullptr;
                },
                [&](size_t, int id) { indices.push_back(id); });
        }
        auto& direct = element->GetDirectArray().values();
        using Target = typename std::remove_reference_t<decltype(direct)>::value_type;
        // The table holds three floats, and the target may be narrower or wider. A target of two
        // takes the first two, so values that differ only in the third stay separate entries; a
        // target of four keeps 0 in its last component.
        constexpr size_t kWidth = std::tuple_size_v<Target>;
        reserveHuge(direct, table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            const auto value = table.value(i);
            Target target{};
            for (size_t c = 0; c < std::min<size_t>(kWidth, 3); ++c)
                target[c] = double(value[c]);
            direct.push_back(target);
        }
    };
    // Normals, tangents and binormals differ only in the aiMesh member they read and the place in
    // the layer, so both are passed in: member as a pointer to member, setter as the call that
    // hands the element to the layer.
    auto vec4 = [&](auto member, auto has, const char* elementName, auto setter) {
        auto* element = new FbxLayerElementNormal(elementName);
        cornerElement(
            element, [&](const aiMesh& s, unsigned v) { return &(s.*member)[v].x; }, has);
        setter(element);
    };
    if (normals)
        vec4(&aiMesh::mNormals, [](const aiMesh& s) { return s.HasNormals(); }, "",
             [&](FbxLayerElementNormal* e) { layer0->SetNormals(e); });
    if (tangents) {
        auto has = [](const aiMesh& s) { return s.HasTangentsAndBitangents(); };
        vec4(&aiMesh::mTangents, has, "", [&](FbxLayerElementTangent* e) { layer0->SetTangents(e); });
        vec4(&aiMesh::mBitangents, has, "", [&](FbxLayerElementBinormal* e) { layer0->SetBinormals(e); });
    }
    if (colours) {
        // The first colour set; the table weighs three channels, so the
        // alpha is left opaque.
        auto* element = new FbxLayerElementVertexColor("");
        cornerElement(
            element, [&](const aiMesh& s, unsigned v) { return &s.mColors[0][v].r; },
            [](const aiMesh& s) { return s.HasVertexColors(0); });
        // cornerElement left the fourth component at 0, which would make every colour fully
        // transparent.
        for (FbxVector4& colour : element->GetDirectArray().values())
            colour[3] = 1.0;
        layer0->SetVertexColors(element);
    }
    for (unsigned c = 0; c < uvChannels; ++c) {
        std::string uvSetName;
        // The first mesh that has the channel names it: by the file's own name for that position
        // if there is one and it is not empty, else by uvName.
        for (const aiMesh* source : meshes)
            if (source->HasTextureCoords(c) && uvSetName.empty())
                uvSetName = uvNames && c < uvNames->size() && !(*uvNames)[c].empty() ? (*uvNames)[c] : uvName(*source, c);
        auto* element = new FbxLayerElementUV(uvSetName.c_str());
        cornerElement(
            element, [&](const aiMesh& s, unsigned v) { return &s.mTextureCoords[c][v].x; },
            [&](const aiMesh& s) { return s.HasTextureCoords(c); });
        // UV channel c goes to layer c, so layers are added until that one exists. Layer 0 is
        // there already and also holds the normals, colours and materials.
        while (mesh->GetLayerCount() <= int(c))
            mesh->CreateLayer();
        mesh->GetLayer(int(c))->SetUVs(element, FbxLayerElement::eTextureDiffuse);
    }
    return mesh;
}

} // namespace ox::fbx::detail
