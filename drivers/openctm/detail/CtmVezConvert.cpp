#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include <openctm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace ox::oxCtm {

namespace {

constexpr int kMaxUvMaps = 8;
constexpr uint64_t kWriteReserve = 1048576;

// Frees the context on every way out.
class Context {
public:
    explicit Context(CTMenum mode) : mContext(ctmNewContext(mode)) {}
    ~Context()
    {
        if (mContext)
            ctmFreeContext(mContext);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    CTMcontext get() const { return mContext; }
    // Reading the code clears it in OpenCTM.
    CTMenum error() const { return mContext ? ctmGetError(mContext) : CTM_OUT_OF_MEMORY; }

private:
    CTMcontext mContext;
};

uint32_t readWord(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Walks the sections of a packed image as far as they look as OpenCTM
// writes them. OpenCTM allocates each packed block at the size written
// before it, so a block that claims more bytes than the image has left is
// refused here; anything else unexpected is left to OpenCTM.
class PackedSections {
public:
    explicit PackedSections(const CtmBuffer& image) : mData(image.getData()), mSize(image.getBufferSizeInBytes()) {}

    bool blocksFit()
    {
        uint32_t method = 0, vertices = 0, triangles = 0, uvMaps = 0, attributeMaps = 0, flags = 0;
        if (!tag("OCTM"))
            return true;
        // OpenCTM reads the header's words without looking at what its read
        // returned: a short header gives it counts of whatever was there.
        if (!skip(4) || !word(method) || !word(vertices) || !word(triangles) || !word(uvMaps) || !word(attributeMaps) ||
            !word(flags) || !string())
            return false;
        const bool mg2 = std::memcmp(&method, "MG2", 4) == 0;
        if (std::memcmp(&method, "RAW", 4) == 0) {
            // The arrays as they are, after their tags.
            const bool normals = (flags & 1) != 0;
            if (!tag("INDX") || !skip(uint64_t(triangles) * 12) || !tag("VERT") || !skip(uint64_t(vertices) * 12) ||
                (normals && (!tag("NORM") || !skip(uint64_t(vertices) * 12))))
                return mFits;
            for (uint32_t m = 0; m < uvMaps; ++m)
                if (!tag("TEXC") || !string() || !string() || !skip(uint64_t(vertices) * 8))
                    return mFits;
            for (uint32_t m = 0; m < attributeMaps; ++m)
                if (!tag("ATTR") || !string() || !skip(uint64_t(vertices) * 16))
                    return mFits;
            return mFits;
        }
        if (!mg2 && std::memcmp(&method, "MG1", 4) != 0)
            return true;
        if (mg2) {
            // Precisions, bounds and grid divisions.
            if (!tag("MG2H") || !skip(44) || !tag("VERT") || !packed() || !tag("GIDX") || !packed())
                return mFits;
        } else if (!tag("INDX") || !packed() || !tag("VERT") || !packed()) {
            return mFits;
        }
        if (mg2 && (!tag("INDX") || !packed()))
            return mFits;
        if ((flags & 1) != 0 && (!tag("NORM") || !packed()))
            return mFits;
        for (uint32_t m = 0; m < uvMaps; ++m)
            if (!tag("TEXC") || !string() || !string() || (mg2 && !skip(4)) || !packed())
                return mFits;
        for (uint32_t m = 0; m < attributeMaps; ++m)
            if (!tag("ATTR") || !string() || (mg2 && !skip(4)) || !packed())
                return mFits;
        return mFits;
    }

private:
    bool skip(uint64_t count)
    {
        if (count > mSize - mPosition)
            return false;
        mPosition += count;
        return true;
    }
    bool word(uint32_t& value)
    {
        if (mSize - mPosition < 4)
            return false;
        value = readWord(mData + mPosition);
        mPosition += 4;
        return true;
    }
    bool tag(const char* name)
    {
        return mSize - mPosition >= 4 && std::memcmp(mData + mPosition, name, 4) == 0 && skip(4);
    }
    // OpenCTM allocates a string at its written length too.
    bool string()
    {
        uint32_t length = 0;
        if (!word(length))
            return false;
        if (!skip(length)) {
            mFits = false;
            return false;
        }
        return true;
    }
    // Size, 5 bytes of LZMA settings, then the packed bytes.
    bool packed()
    {
        uint32_t size = 0;
        if (!word(size))
            return false;
        if (uint64_t(size) + 5 > mSize - mPosition) {
            mFits = false;
            return false;
        }
        return skip(uint64_t(size) + 5);
    }

    const unsigned char* mData;
    uint64_t mSize;
    uint64_t mPosition = 0;
    bool mFits = true;
};

// OpenCTM allocates the arrays its header announces before it reads a byte
// of them: a few lying bytes would ask for gigabytes. The raw method stores
// every array as it is; the packed methods cannot shrink them beyond what
// LZMA reaches on the most regular data, with room left for large meshes.
bool countsFitTheImage(const CtmBuffer& image)
{
    constexpr uint64_t kHeaderBytes = 36;
    constexpr uint64_t kPackedRatio = 4096;
    constexpr uint64_t kPackedAllowance = uint64_t(16) << 20;
    const uint64_t size = image.getBufferSizeInBytes();
    // Without the magic OpenCTM stops at once; with it, a header shorter
    // than its fixed words is read as counts of whatever follows.
    if (size < 4 || std::memcmp(image.getData(), "OCTM", 4) != 0)
        return true;
    if (size < kHeaderBytes)
        return false;
    const unsigned char* header = image.getData();
    const uint64_t vertices = readWord(header + 12);
    const uint64_t triangles = readWord(header + 16);
    const uint64_t uvMaps = readWord(header + 20);
    const uint64_t attributeMaps = readWord(header + 24);
    const bool normals = (readWord(header + 28) & 1) != 0;
    if (uvMaps > 1024 || attributeMaps > 1024)
        return false;
    const uint64_t needed = vertices * (12 + (normals ? 12 : 0) + 8 * uvMaps + 16 * attributeMaps) + triangles * 12;
    const bool raw = std::memcmp(header + 8, "RAW", 4) == 0;
    if (raw ? needed > size : needed > size * kPackedRatio + kPackedAllowance)
        return false;
    return PackedSections(image).blocksFit();
}

bool readMesh(CTMcontext context, oxIndexBuffer* indices, oxVertexBuffer* vertices, int floatsPerTexCoord)
{
    const CTMuint vertexCount = ctmGetInteger(context, CTM_VERTEX_COUNT);
    const CTMuint triangleCount = ctmGetInteger(context, CTM_TRIANGLE_COUNT);
    if (vertexCount > CTMuint(std::numeric_limits<int>::max() / 64) ||
        triangleCount > CTMuint(std::numeric_limits<int>::max() / 12))
        return false;
    const CTMfloat* positions = ctmGetFloatArray(context, CTM_VERTICES);
    const CTMuint* triangles = ctmGetIntegerArray(context, CTM_INDICES);
    const bool hasNormals = ctmGetInteger(context, CTM_HAS_NORMALS) == CTM_TRUE;
    const CTMfloat* normals = hasNormals ? ctmGetFloatArray(context, CTM_NORMALS) : nullptr;
    const int mapCount = std::min<int>(int(ctmGetInteger(context, CTM_UV_MAP_COUNT)), kMaxUvMaps);
    std::vector<const CTMfloat*> uvMaps;
    for (int m = 0; m < mapCount; ++m)
        if (const CTMfloat* map = ctmGetFloatArray(context, CTMenum(CTM_UV_MAP_1 + m)))
            uvMaps.push_back(map);
    if (!positions || !triangles)
        return false;
    if (indices->GetIndexType() != oxIndexBuffer::IBT_32 || vertices->GetVertexSizeByte() > 0)
        return false;
    // The decoded arrays are written once into storage nobody has touched
    // yet, and only then swapped into the targets: zero-filling the targets
    // first would double the memory traffic of the copy. The targets keep
    // their own stream sources.
    oxPointer<oxIndexBuffer> loadedIndices(
        new oxIndexBuffer(int(triangleCount * 3), oxIndexBuffer::IBT_32, oxUnfilled));
    if (loadedIndices->GetIndexQuantity() != int(triangleCount * 3))
        return false;
    // OpenCTM checks its indices against the vertex count; nothing below
    // needs to trust that. The check rides on the copy: one pass over the
    // largest array of the mesh.
    auto* copied = reinterpret_cast<CTMuint*>(loadedIndices->getData());
    CTMuint largest = 0;
    for (CTMuint i = 0; i < triangleCount * 3; ++i) {
        copied[i] = triangles[i];
        largest = std::max(largest, triangles[i]);
    }
    if (triangleCount > 0 && largest >= vertexCount)
        return false;

    // Every loaded mesh has normals: an image without them gets normals
    // computed from its triangles, so that it shades like the others.
    oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    for (size_t m = 0; m < uvMaps.size(); ++m)
        attributes.SetTCoordChannels(int(m), floatsPerTexCoord);
    oxPointer<oxVertexBuffer> loaded(new oxVertexBuffer(attributes, int(vertexCount), oxUnfilled));
    if (loaded->GetVertexQuantity() != int(vertexCount))
        return false;
    // Each vertex is written whole, front to back, at the layout's offsets.
    const size_t stride = size_t(loaded->GetVertexSizeByte());
    const size_t positionAt = size_t(attributes.GetPositionOffsetByte());
    const size_t normalAt = size_t(attributes.GetNormalOffsetByte());
    std::vector<size_t> uvAt;
    for (size_t m = 0; m < uvMaps.size(); ++m)
        uvAt.push_back(size_t(attributes.GetTCoordOffsetByte(int(m))));
    const size_t uvBytes = size_t(floatsPerTexCoord) * sizeof(float);
    char* out = loaded->getDataByte();
    for (CTMuint v = 0; v < vertexCount; ++v, out += stride) {
        std::memcpy(out + positionAt, positions + size_t(v) * 3, 3 * sizeof(float));
        if (normals)
            std::memcpy(out + normalAt, normals + size_t(v) * 3, 3 * sizeof(float));
        for (size_t m = 0; m < uvMaps.size(); ++m)
            std::memcpy(out + uvAt[m], uvMaps[m] + size_t(v) * 2, uvBytes);
    }
    if (!normals) {
        std::vector<Wm4::Vector3<float>> sums(vertexCount, Wm4::Vector3<float>(0, 0, 0));
        for (CTMuint t = 0; t < triangleCount; ++t) {
            const CTMuint a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
            const Wm4::Vector3<float> pa(positions + size_t(a) * 3), pb(positions + size_t(b) * 3),
                pc(positions + size_t(c) * 3);
            const Wm4::Vector3<float> face = (pb - pa).Cross(pc - pa);
            sums[a] += face;
            sums[b] += face;
            sums[c] += face;
        }
        for (CTMuint v = 0; v < vertexCount; ++v) {
            sums[v].Normalize();
            loaded->Normal3(int(v)) = sums[v];
        }
    }
    loadedIndices->SetOffset(indices->GetOffset());
    if (!indices->swapIndexBuffer(*loadedIndices) || !vertices->swapVertexBuffer(*loaded))
        return false;
    indices->swapFileInfos(*loadedIndices);
    vertices->swapFileInfos(*loaded);
    return true;
}

// Leaves new elements as they come: the export arrays are written whole
// right after they are sized, and zeroing them first would be a second pass
// over fresh memory.
template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept
    {}
    template <class U, class... Args>
    void construct(U* place, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(place)) U;
        else
            ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using UnfilledVector = std::vector<T, UnfilledAllocator<T>>;

// What OpenCTM reads while it writes the image; it lives until the save has
// finished. 32-bit indices go to OpenCTM as they are, so the index buffer's
// bytes stay in memory for as long.
struct ExportArrays {
    std::optional<oxDataLoader> vertexData, indexData;
    UnfilledVector<CTMfloat> positions;
    UnfilledVector<CTMfloat> normals;
    std::vector<std::vector<CTMfloat>> uvMaps;
    UnfilledVector<CTMuint> triangles;
};

void logSaveError(CTMenum error)
{
    oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr)
        << "Ctm error " << ctmErrorString(error) << " (" << int(error) << ")";
}

// Hands the mesh to the export context. False when the data is missing or
// OpenCTM refused a setting (the code is then left in the context).
bool defineMesh(const Context& context, ExportArrays& arrays, const oxIndexBuffer* indices,
                const oxVertexBuffer* vertices, CtmVezConvert::CompressionMethod method, int level,
                int floatsPerTexCoord)
{
    if (!vertices) {
        std::cerr << "Invalid vertex buffer." << std::endl;
        return false;
    }
    if (!indices) {
        std::cerr << "Invalid index buffer." << std::endl;
        return false;
    }
    const int vertexCount = std::max(0, vertices->GetVertexQuantity());
    const int indexCount = std::max(0, indices->GetIndexQuantity());
    const int triangleCount = indexCount / 3;
    if (vertexCount < 1 || triangleCount < 1)
        std::cout << "we have an almost empty mesh" << std::endl;
    const oxAttributes& attributes = vertices->GetAttributes();
    int sets = attributes.GetMaxTCoords();
    if (sets > kMaxUvMaps) {
        std::cout << "WARNING: geometry has " << sets
                  << " texture coordinates. CTM format has a maximum of 8 textures coordinates. Possible loss of data."
                  << std::endl;
        sets = kMaxUvMaps;
    }
    if (!vertices->getDataByte()) {
        std::cout << "Weird, vertex data is not present" << std::endl;
        return false;
    }
    const bool hasPositions = attributes.Has(oxAttributes::CH_POSITION);
    const int positionChannels = std::min(3, attributes.GetChannels(oxAttributes::CH_POSITION));
    // Components the layout lacks stay 0.
    if (hasPositions && positionChannels == 3)
        arrays.positions.resize(size_t(vertexCount) * 3);
    else
        arrays.positions.assign(size_t(vertexCount) * 3, 0.0f);
    // Normals go to OpenCTM only when the layout has them: the image then
    // carries none, and a load computes them.
    const bool hasNormals = attributes.GetChannels(oxAttributes::CH_NORMAL) >= 3;
    if (hasNormals)
        arrays.normals.resize(size_t(vertexCount) * 3);
    // A set missing below the last present one keeps its place with zeros,
    // so that map i is always set i.
    std::vector<int> setChannels;
    for (int set = 0; set < sets; ++set) {
        arrays.uvMaps.emplace_back(size_t(vertexCount) * 2, 0.0f);
        setChannels.push_back(attributes.HasTCoord(set) ? std::min(floatsPerTexCoord, attributes.GetTCoordChannels(set))
                                                        : 0);
    }
    for (int v = 0; v < vertexCount; ++v) {
        if (hasPositions) {
            const float* position = vertices->PositionTuple(v);
            for (int c = 0; c < positionChannels; ++c)
                arrays.positions[size_t(v) * 3 + size_t(c)] = position[c];
        }
        if (hasNormals)
            std::memcpy(&arrays.normals[size_t(v) * 3], vertices->NormalTuple(v), 3 * sizeof(float));
        for (int set = 0; set < sets; ++set)
            if (setChannels[size_t(set)] > 0)
                std::memcpy(&arrays.uvMaps[size_t(set)][size_t(v) * 2], vertices->TCoordTuple(set, v),
                            size_t(setChannels[size_t(set)]) * sizeof(float));
    }
    const CTMuint* triangles = nullptr;
    if (!indices->getData()) {
        std::cout << "Weird, index data is not present" << std::endl;
    } else {
        const size_t count = size_t(triangleCount) * 3;
        if (indices->GetIndexType() == oxIndexBuffer::IBT_32) {
            // OpenCTM reads the buffer itself; only the range is checked,
            // in one pass that writes nothing.
            const int* entries = indices->getData();
            const auto limit = uint32_t(vertexCount);
            uint32_t outside = 0;
            for (size_t i = 0; i < count; ++i)
                outside |= uint32_t(uint32_t(entries[i]) >= limit);
            if (outside)
                return false;
            triangles = reinterpret_cast<const CTMuint*>(entries);
        } else {
            // 16-bit entries are widened: OpenCTM reads 32 bits an index.
            arrays.triangles.resize(count);
            const uint16_t* entries = indices->GetShortData();
            for (size_t i = 0; i < count; ++i) {
                if (int(entries[i]) >= vertexCount)
                    return false;
                arrays.triangles[i] = CTMuint(entries[i]);
            }
            triangles = arrays.triangles.data();
        }
    }
    ctmDefineMesh(context.get(), arrays.positions.data(), CTMuint(vertexCount), triangles, CTMuint(triangleCount),
                  hasNormals ? arrays.normals.data() : nullptr);
    if (context.error() != CTM_NONE)
        return false;
    // OpenCTM refuses any other number: everything else is MG2.
    ctmCompressionMethod(context.get(), method == CtmVezConvert::RAW   ? CTM_METHOD_RAW
                                        : method == CtmVezConvert::MG1 ? CTM_METHOD_MG1
                                                                       : CTM_METHOD_MG2);
    ctmCompressionLevel(context.get(), CTMuint(level));
    ctmVertexPrecision(context.get(), 0.0001f);
    ctmNormalPrecision(context.get(), 0.001f);
    for (int set = 0; set < sets; ++set) {
        const std::string name = "CTM_UV_MAP_" + std::to_string(set + 1);
        ctmAddUVMap(context.get(), arrays.uvMaps[size_t(set)].data(), name.c_str(), nullptr);
        ctmUVCoordPrecision(context.get(), CTMenum(CTM_UV_MAP_1 + set), 0.0001f);
    }
    return true;
}

// What both saves do before OpenCTM writes: the buffers' bytes brought into
// memory until the arrays are gone (bytes out of core are read back from
// their stream file and dropped again after the save), then the mesh and the
// settings handed to the context. False with error CTM_NONE when there is
// nothing to report (missing data); false with OpenCTM's code otherwise.
bool prepareExport(const Context& context, ExportArrays& arrays, const oxIndexBuffer* indices,
                   const oxVertexBuffer* vertices, CtmVezConvert::CompressionMethod method, int level,
                   int floatsPerTexCoord, CTMenum& error)
{
    error = CTM_NONE;
    if (!context.get()) {
        error = CTM_OUT_OF_MEMORY;
        return false;
    }
    if (vertices)
        arrays.vertexData.emplace(const_cast<oxVertexBuffer*>(vertices));
    if (indices)
        arrays.indexData.emplace(const_cast<oxIndexBuffer*>(indices));
    try {
        const bool defined = defineMesh(context, arrays, indices, vertices, method, level, floatsPerTexCoord);
        error = context.error();
        return defined && error == CTM_NONE;
    } catch (const std::bad_alloc&) {
        error = CTM_OUT_OF_MEMORY;
        return false;
    }
}

} // namespace

unsigned CtmVezConvert::readCallback(void* out, unsigned count, void* user)
{
    auto* context = static_cast<LoadGeometryFromCtmBufferCtx*>(user);
    // No bytes end OpenCTM's read with an error, which the load takes for the cancel.
    if (context->notifier && context->notifier->shouldCancel())
        return 0;
    return unsigned(context->buffer->readCharData(out, count));
}

unsigned CtmVezConvert::writeCallback(const void* in, unsigned count, void* user)
{
    return unsigned(static_cast<CtmBuffer*>(user)->writeCharData(in, count));
}

bool CtmVezConvert::SaveGeometryToCtmBuffer(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                            CtmBuffer& out, CompressionMethod method, int level, int floatsPerTexCoord)
{
    Context context(CTM_EXPORT);
    ExportArrays arrays;
    CTMenum error = CTM_NONE;
    if (!prepareExport(context, arrays, indices, vertices, method, level, floatsPerTexCoord, error)) {
        if (error != CTM_NONE)
            logSaveError(error);
        return false;
    }
    if (!out.openBuffer(CtmBuffer::OpenForWriting, kWriteReserve))
        return false;
    ctmSaveCustom(context.get(), writeCallback, &out);
    out.closeBuffer();
    if (error = context.error(); error != CTM_NONE) {
        logSaveError(error);
        return false;
    }
    return true;
}

bool CtmVezConvert::SaveGeometryToCtmFile(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                          const std::string& fileName, CompressionMethod method, int level,
                                          int floatsPerTexCoord)
{
    Context context(CTM_EXPORT);
    ExportArrays arrays;
    CTMenum error = CTM_NONE;
    if (prepareExport(context, arrays, indices, vertices, method, level, floatsPerTexCoord, error)) {
        ctmSave(context.get(), fileName.c_str());
        error = context.error();
    } else if (error == CTM_NONE) {
        return false;
    }
    if (error != CTM_NONE) {
        std::cerr << "ERROR while saving geometry as CTM file: " << ctmErrorString(error) << std::endl;
        return false;
    }
    return true;
}

bool CtmVezConvert::LoadGeometryFromCtmBuffer(LoadGeometryFromCtmBufferCtx& record, oxIndexBuffer* indices,
                                              oxVertexBuffer* vertices, int floatsPerTexCoord)
{
    if (!record.buffer)
        return false;
    CtmBuffer& buffer = *record.buffer;
    if (!buffer.openBuffer(CtmBuffer::OpenForReading, buffer.getBufferSizeInBytes()))
        return false;
    bool loaded = false;
    try {
        if (!countsFitTheImage(buffer)) {
            oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
                << "CTM ERROR while loading geometry from CTM buffer: "
                << "the image announces more data than its size can hold";
        } else {
            Context context(CTM_IMPORT);
            if (context.get()) {
                ctmLoadCustom(context.get(), readCallback, &record);
                if (const CTMenum error = context.error(); error != CTM_NONE) {
                    if (!record.notifier || !record.notifier->shouldCancel())
                        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
                            << "CTM ERROR while loading geometry from CTM buffer: " << ctmErrorString(error);
                } else if (indices && vertices && (floatsPerTexCoord == 1 || floatsPerTexCoord == 2)) {
                    loaded = readMesh(context.get(), indices, vertices, floatsPerTexCoord);
                }
            }
        }
    } catch (const std::exception& exception) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
            << "STD ERROR while loading geometry from CTM buffer: " << exception.what();
        loaded = false;
    }
    buffer.closeBuffer();
    return loaded;
}

bool CtmVezConvert::LoadGeometryFromCtmFile(const std::string& fileName, oxIndexBuffer* indices,
                                            oxVertexBuffer* vertices, int floatsPerTexCoord)
{
    // The file is read whole first, so that its counts are checked as a
    // buffer's are before OpenCTM allocates for them.
    CtmBuffer image;
    if (!LoadBufferFromFile(fileName, image))
        return false;
    try {
        if (!countsFitTheImage(image)) {
            oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
                << "CTM ERROR while loading geometry from CTM file: "
                << "the image announces more data than its size can hold";
            return false;
        }
        Context context(CTM_IMPORT);
        if (!context.get())
            return false;
        LoadGeometryFromCtmBufferCtx record{&image, nullptr};
        if (!image.openBuffer(CtmBuffer::OpenForReading, image.getBufferSizeInBytes()))
            return false;
        ctmLoadCustom(context.get(), readCallback, &record);
        image.closeBuffer();
        if (const CTMenum error = context.error(); error != CTM_NONE) {
            oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
                << "CTM ERROR while loading geometry from CTM file: " << ctmErrorString(error);
            return false;
        }
        return indices && vertices && (floatsPerTexCoord == 1 || floatsPerTexCoord == 2) &&
               readMesh(context.get(), indices, vertices, floatsPerTexCoord);
    } catch (const std::exception& exception) {
        oxLogObject(oxLogType::CRITICAL, "", oxLog::msInstance, nullptr)
            << "STD ERROR while loading geometry from CTM file: " << exception.what();
        return false;
    }
}

bool CtmVezConvert::SaveBufferToFile(const CtmBuffer& buffer, const std::string& fileName)
{
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) {
        std::cerr << "ERROR while trying to open file '" << fileName << "' on WriteOnly mode." << std::endl;
        return false;
    }
    const uint64_t size = buffer.getBufferSizeInBytes();
    const size_t written = size == 0 ? 0 : std::fwrite(buffer.getData(), 1, size_t(size), file);
    const bool closed = std::fclose(file) == 0;
    if (written != size || !closed) {
        std::cerr << "ERROR while writting in file '" << fileName << "'" << std::endl;
        return false;
    }
    return true;
}

bool CtmVezConvert::LoadBufferFromFile(const std::string& fileName, CtmBuffer& buffer)
{
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    if (!buffer.setCharData(uint64_t(size), nullptr)) {
        std::fclose(file);
        return false;
    }
    const size_t read = size == 0 ? 0 : std::fread(buffer.editData(), 1, size_t(size), file);
    std::fclose(file);
    return read == size_t(size);
}

} // namespace ox::oxCtm
