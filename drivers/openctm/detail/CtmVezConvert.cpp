#include "drivers/openctm/detail/CtmVezConvert.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/textures/oxDataLoader.h"

#include <openctm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <limits>

namespace ox::oxCtm {

namespace {

constexpr int kMaxUvMaps = 8;

struct Reader {
    const CtmBuffer& bytes;
    size_t position = 0;
};

CTMuint readBytes(void* out, CTMuint count, void* user)
{
    auto* reader = static_cast<Reader*>(user);
    const size_t taken = std::min<size_t>(count, reader->bytes.size() - reader->position);
    std::memcpy(out, reader->bytes.data() + reader->position, taken);
    reader->position += taken;
    return CTMuint(taken);
}

CTMuint writeBytes(const void* in, CTMuint count, void* user)
{
    auto* out = static_cast<CtmBuffer*>(user);
    const auto* bytes = static_cast<const unsigned char*>(in);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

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
    bool ok() const { return mContext && ctmGetError(mContext) == CTM_NONE; }

private:
    CTMcontext mContext;
};

} // namespace

bool CtmVezConvert::SaveGeometryToCtmBuffer(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                            CtmBuffer& out, int32_t method, int32_t level, unsigned floatsPerTexCoord)
{
    out.clear();
    if (!indices || !vertices)
        return false;
    // Bytes out of core are read back from their stream file for the length
    // of the compression, and dropped again after it. Reading them back
    // changes what is in memory, not the buffers' content.
    const oxDataLoader vertexData(const_cast<oxVertexBuffer*>(vertices));
    const oxDataLoader indexData(const_cast<oxIndexBuffer*>(indices));
    if (!vertices->getDataByte() || !indices->getData())
        return false;
    const int vertexCount = vertices->GetVertexQuantity();
    const int indexCount = indices->GetIndexQuantity();
    if (vertexCount <= 0 || indexCount <= 0 || indexCount % 3 != 0 ||
        !vertices->GetAttributes().Has(oxAttributes::CH_POSITION))
        return false;

    std::vector<CTMfloat> positions(size_t(vertexCount) * 3), normals;
    const oxAttributes& attributes = vertices->GetAttributes();
    const int positionChannels = std::min(3, attributes.GetChannels(oxAttributes::CH_POSITION));
    const bool hasNormals = attributes.GetChannels(oxAttributes::CH_NORMAL) >= 3;
    if (hasNormals)
        normals.resize(size_t(vertexCount) * 3);
    // One UV map per texture set, up to the eight OpenCTM holds; each map
    // stores the first one or two floats of its set's coordinates.
    int sets = attributes.GetMaxTCoords();
    if (sets > kMaxUvMaps) {
        std::cout << "WARNING: geometry has " << sets
                  << " texture coordinates. CTM format has a maximum of 8 textures coordinates. Possible loss of data."
                  << std::endl;
        sets = kMaxUvMaps;
    }
    std::vector<std::vector<CTMfloat>> uvMaps;
    std::vector<int> uvSets;
    for (int set = 0; set < sets; ++set) {
        if (!attributes.HasTCoord(set))
            continue;
        uvMaps.emplace_back(size_t(vertexCount) * 2, 0.0f);
        uvSets.push_back(set);
    }
    for (int v = 0; v < vertexCount; ++v) {
        const float* position = vertices->PositionTuple(v);
        for (int c = 0; c < positionChannels; ++c)
            positions[size_t(v) * 3 + size_t(c)] = position[c];
        if (hasNormals)
            std::memcpy(&normals[size_t(v) * 3], vertices->NormalTuple(v), 3 * sizeof(float));
        for (size_t m = 0; m < uvMaps.size(); ++m) {
            const int channels = std::min<int>(int(floatsPerTexCoord), attributes.GetTCoordChannels(uvSets[m]));
            if (channels > 0)
                std::memcpy(&uvMaps[m][size_t(v) * 2], vertices->TCoordTuple(uvSets[m], v),
                            size_t(channels) * sizeof(float));
        }
    }
    std::vector<CTMuint> triangles(static_cast<size_t>(indexCount));
    for (int i = 0; i < indexCount; ++i) {
        const int index =
            indices->GetIndexType() == oxIndexBuffer::IBT_32 ? indices->getData()[i] : int(indices->GetShortData()[i]);
        if (index < 0 || index >= vertexCount)
            return false;
        triangles[size_t(i)] = CTMuint(index);
    }

    Context context(CTM_EXPORT);
    if (!context.get())
        return false;
    ctmDefineMesh(context.get(), positions.data(), CTMuint(vertexCount), triangles.data(), CTMuint(indexCount / 3),
                  hasNormals ? normals.data() : nullptr);
    // OpenCTM refuses any other number: everything else is MG2.
    ctmCompressionMethod(context.get(), method == RAW   ? CTM_METHOD_RAW
                                        : method == MG1 ? CTM_METHOD_MG1
                                                        : CTM_METHOD_MG2);
    ctmCompressionLevel(context.get(), CTMuint(std::clamp(level, 0, 9)));
    ctmVertexPrecision(context.get(), 0.0001f);
    if (hasNormals)
        ctmNormalPrecision(context.get(), 0.001f);
    for (size_t m = 0; m < uvMaps.size(); ++m) {
        const std::string name = "CTM_UV_MAP_" + std::to_string(m + 1);
        const CTMenum map = ctmAddUVMap(context.get(), uvMaps[m].data(), name.c_str(), nullptr);
        if (map != CTM_NONE)
            ctmUVCoordPrecision(context.get(), map, 0.0001f);
    }
    if (!context.ok())
        return false;
    ctmSaveCustom(context.get(), writeBytes, &out);
    if (!context.ok()) {
        out.clear();
        return false;
    }
    return true;
}

bool CtmVezConvert::LoadGeometryFromCtmBuffer(oxPointer<oxIndexBuffer>& indices, oxPointer<oxVertexBuffer>& vertices,
                                              const CtmBuffer& in, unsigned floatsPerTexCoord,
                                              oxProgressNotifierInterface*)
{
    if (in.empty())
        return false;
    Context context(CTM_IMPORT);
    if (!context.get())
        return false;
    Reader reader{in};
    ctmLoadCustom(context.get(), readBytes, &reader);
    if (!context.ok())
        return false;
    const CTMuint vertexCount = ctmGetInteger(context.get(), CTM_VERTEX_COUNT);
    const CTMuint triangleCount = ctmGetInteger(context.get(), CTM_TRIANGLE_COUNT);
    if (vertexCount == 0 || vertexCount > CTMuint(std::numeric_limits<int>::max() / 64) ||
        triangleCount > CTMuint(std::numeric_limits<int>::max() / 12))
        return false;
    const CTMfloat* positions = ctmGetFloatArray(context.get(), CTM_VERTICES);
    const CTMuint* triangles = ctmGetIntegerArray(context.get(), CTM_INDICES);
    const bool hasNormals = ctmGetInteger(context.get(), CTM_HAS_NORMALS) == CTM_TRUE;
    const CTMfloat* normals = hasNormals ? ctmGetFloatArray(context.get(), CTM_NORMALS) : nullptr;
    const int mapCount = std::min<int>(int(ctmGetInteger(context.get(), CTM_UV_MAP_COUNT)), kMaxUvMaps);
    std::vector<const CTMfloat*> uvMaps;
    for (int m = 0; m < mapCount; ++m)
        if (const CTMfloat* map = ctmGetFloatArray(context.get(), CTMenum(CTM_UV_MAP_1 + m)))
            uvMaps.push_back(map);
    if (!positions || !triangles)
        return false;

    // Every loaded mesh has normals: an image without them gets normals
    // computed from its triangles, so that it shades like the others.
    oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    if (floatsPerTexCoord != 1 && floatsPerTexCoord != 2)
        return false;
    const int uvChannels = int(floatsPerTexCoord);
    for (size_t m = 0; m < uvMaps.size(); ++m)
        attributes.SetTCoordChannels(int(m), uvChannels);
    oxPointer<oxVertexBuffer> newVertices(new oxVertexBuffer(attributes, int(vertexCount)));
    for (CTMuint v = 0; v < vertexCount; ++v) {
        std::memcpy(newVertices->PositionTuple(int(v)), positions + size_t(v) * 3, 3 * sizeof(float));
        if (normals)
            std::memcpy(newVertices->NormalTuple(int(v)), normals + size_t(v) * 3, 3 * sizeof(float));
        for (size_t m = 0; m < uvMaps.size(); ++m)
            std::memcpy(newVertices->TCoordTuple(int(m), int(v)), uvMaps[m] + size_t(v) * 2,
                        size_t(uvChannels) * sizeof(float));
    }
    oxPointer<oxIndexBuffer> newIndices(new oxIndexBuffer(int(triangleCount * 3), oxIndexBuffer::IBT_32));
    for (CTMuint i = 0; i < triangleCount * 3; ++i) {
        // OpenCTM checks its indices against the vertex count; a sum below
        // must not trust that.
        if (triangles[i] >= vertexCount)
            return false;
        newIndices->getData()[i] = int(triangles[i]);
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
            newVertices->Normal3(int(v)) = sums[v];
        }
    }
    vertices = newVertices;
    indices = newIndices;
    return true;
}

bool CtmVezConvert::SaveGeometryToCtmFile(const oxIndexBuffer* indices, const oxVertexBuffer* vertices,
                                          const std::string& fileName, int32_t method, int32_t level,
                                          unsigned floatsPerTexCoord)
{
    CtmBuffer image;
    return SaveGeometryToCtmBuffer(indices, vertices, image, method, level, floatsPerTexCoord) &&
           SaveBufferToFile(image, fileName);
}

bool CtmVezConvert::LoadGeometryFromCtmFile(const std::string& fileName, oxPointer<oxIndexBuffer>& indices,
                                            oxPointer<oxVertexBuffer>& vertices, unsigned floatsPerTexCoord)
{
    CtmBuffer image;
    return LoadBufferFromFile(fileName, image) &&
           LoadGeometryFromCtmBuffer(indices, vertices, image, floatsPerTexCoord, nullptr);
}

bool CtmVezConvert::SaveBufferToFile(const CtmBuffer& buffer, const std::string& fileName)
{
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) {
        std::cerr << "ERROR while trying to open file '" << fileName << "' on WriteOnly mode." << std::endl;
        return false;
    }
    const size_t written = buffer.empty() ? 0 : std::fwrite(buffer.data(), 1, buffer.size(), file);
    const bool closed = std::fclose(file) == 0;
    if (written != buffer.size() || !closed) {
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
    buffer.assign(size_t(size), 0);
    const size_t read = size == 0 ? 0 : std::fread(buffer.data(), 1, size_t(size), file);
    std::fclose(file);
    return read == size_t(size);
}

} // namespace ox::oxCtm
