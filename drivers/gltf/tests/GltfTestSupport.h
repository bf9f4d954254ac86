/*
 * Writes small glTF documents in memory and loads them through the real driver, for the tests to
 * build on. A test fills a GltfDoc from the bottom up, since data, accessors, meshes and nodes
 * refer to one another by the index that the adding method returned. It then takes the document as
 * JSON text or as a binary container and passes it to the fixture, which returns the objects and
 * messages of that load. The free functions flatten the resulting scene into geometries, triangle
 * counts and index lists that are easy to compare.
 */
#pragma once

#include "drivers/gltf/GltfMeshDriver.h"
#include "drivers/gltf/detail/TinyGltf.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxScene.h"
#include "system/oxVariant.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace ox::test {

// Three bytes become four digits; missing bytes count as zero and their digits are replaced by
// '='. The single byte 77 gives the digits 19 and 16 and two fillers, "TQ==".
inline std::string base64(const std::vector<unsigned char>& bytes)
{
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t v = (a << 16) | (b << 8) | c;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// A glTF document written by the tests, field by field, so that a case can
// say anything a file can, also what no writer would. Buffer 0 holds bin.
struct GltfDoc {
    // Holds the document without buffer 0, which text() and glb() put in front of the array in a
    // copy. Buffers a test adds itself therefore move up by one when buffer 0 is written.
    nlohmann::json json;
    std::vector<unsigned char> bin;

    GltfDoc()
    {
        json["asset"]["version"] = "2.0";
        json["buffers"] = nlohmann::json::array();
        json["bufferViews"] = nlohmann::json::array();
        json["accessors"] = nlohmann::json::array();
        json["meshes"] = nlohmann::json::array();
        json["nodes"] = nlohmann::json::array();
        // One scene with an empty node list, so that node() has a place to add the top nodes.
        json["scenes"] = nlohmann::json::array({nlohmann::json{{"nodes", nlohmann::json::array()}}});
    }

    template <class T>
    size_t append(const std::vector<T>& values)
    {
        // Starts the new data at a multiple of four: after 3 bytes one zero is added and the
        // returned offset is 4.
        while (bin.size() % 4 != 0)
            bin.push_back(0);
        const size_t offset = bin.size();
        bin.resize(offset + values.size() * sizeof(T));
        if (!values.empty())
            std::memcpy(bin.data() + offset, values.data(), values.size() * sizeof(T));
        return offset;
    }
    int add(const char* array, nlohmann::json item)
    {
        json[array].push_back(std::move(item));
        return int(json[array].size()) - 1;
    }
    int view(size_t offset, size_t length, size_t stride = 0, int target = 34962)
    {
        nlohmann::json v{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
        // A stride or target of 0 means that the property is left out of the document.
        if (stride)
            v["byteStride"] = stride;
        if (target)
            v["target"] = target;
        return add("bufferViews", v);
    }
    int accessor(int viewIndex, size_t offset, int componentType, size_t count, const char* type)
    {
        // The offset counts from the start of the view, not of the buffer. Nothing is compared
        // with the view's length, so a test can also describe ranges that do not fit.
        nlohmann::json a{{"byteOffset", offset}, {"componentType", componentType}, {"count", count}, {"type", type}};
        if (viewIndex >= 0)
            a["bufferView"] = viewIndex;
        return add("accessors", a);
    }
    // A tightly packed accessor over new data in buffer 0.
    template <class T>
    int data(const std::vector<T>& values, int componentType, const char* type, size_t components, int target)
    {
        const size_t offset = append(values);
        const int v = view(offset, values.size() * sizeof(T), 0, target);
        // The count is in elements: 12 floats of 3 components make 4.
        return accessor(v, 0, componentType, values.size() / components, type);
    }
    int positions(const std::vector<float>& xyz) { return data(xyz, 5126, "VEC3", 3, 34962); }
    int indices(const std::vector<uint32_t>& values) { return data(values, 5125, "SCALAR", 1, 34963); }
    int mesh(nlohmann::json primitives, const std::string& name = "")
    {
        nlohmann::json m{{"primitives", primitives}};
        if (!name.empty())
            m["name"] = name;
        return add("meshes", m);
    }
    // A negative accessor or material number leaves the property out, which is how a primitive
    // without indices, normals or material is written.
    static nlohmann::json primitive(int position, int indicesAccessor, int mode = 4, int normal = -1, int material = -1)
    {
        nlohmann::json p{{"attributes", {{"POSITION", position}}}, {"mode", mode}};
        if (indicesAccessor >= 0)
            p["indices"] = indicesAccessor;
        if (normal >= 0)
            p["attributes"]["NORMAL"] = normal;
        if (material >= 0)
            p["material"] = material;
        return p;
    }
    // A child is added with root false, else it would stand in the scene's list as well as below
    // its parent. Children come first, because the parent names them by index.
    int node(nlohmann::json n, bool root = true)
    {
        const int index = add("nodes", std::move(n));
        if (root)
            json["scenes"][0]["nodes"].push_back(index);
        return index;
    }

    // The JSON form, buffer 0 as a data URI (or uri when given).
    std::string text(const std::string& uri = "") const
    {
        nlohmann::json j = json;
        nlohmann::json buffer;
        buffer["byteLength"] = bin.size();
        buffer["uri"] = uri.empty() ? "data:application/octet-stream;base64," + base64(bin) : uri;
        // In front, because view() writes buffer number 0.
        j["buffers"].insert(j["buffers"].begin(), buffer);
        // Without data or a uri the entry just inserted goes away again, so an empty document has
        // no empty buffer.
        if (bin.empty() && uri.empty())
            j["buffers"].erase(0);
        return j.dump();
    }
    // The binary container, buffer 0 in its BIN chunk.
    std::string glb() const
    {
        nlohmann::json j = json;
        if (!bin.empty()) {
            nlohmann::json buffer;
            // The length without padding, and no uri, which is how glTF points to the binary
            // chunk. Five bytes of data are announced as 5 though the chunk holds 8.
            buffer["byteLength"] = bin.size();
            j["buffers"].insert(j["buffers"].begin(), buffer);
        }
        std::string jsonText = j.dump();
        // Chunks end on multiples of four bytes: the JSON is filled with spaces, which a parser
        // skips, the binary data with zeros.
        while (jsonText.size() % 4 != 0)
            jsonText += ' ';
        std::vector<unsigned char> payload = bin;
        while (payload.size() % 4 != 0)
            payload.push_back(0);
        std::string out = "glTF";
        const auto u32 = [&out](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        const uint32_t total =
            12 + 8 + uint32_t(jsonText.size()) + (payload.empty() ? 0 : 8 + uint32_t(payload.size()));
        u32(2);
        u32(total);
        u32(uint32_t(jsonText.size()));
        u32(0x4E4F534A);
        out += jsonText;
        if (!payload.empty()) {
            u32(uint32_t(payload.size()));
            u32(0x004E4942);
            out.append(reinterpret_cast<const char*>(payload.data()), payload.size());
        }
        return out;
    }
};

// What one load gave.
struct GltfLoad {
    bool ok = false;
    std::vector<oxPointer<oxObject>> objects;
    std::vector<oxErrorMessage> messages;

    // Null unless the load gave exactly one object, so callers test it before use.
    oxScene* scene() const { return objects.size() == 1 ? oxStaticCast<oxScene>(objects[0].get()) : nullptr; }
};

// The geometries under a spatial, in pre-order.
inline void collectGeometries(const oxSpatial* spatial, std::vector<const oxGeometry*>& out)
{
    if (const auto* geometry = oxStaticCast<oxGeometry>(spatial))
        out.push_back(geometry);
    if (const auto* node = oxStaticCast<oxNode>(spatial))
        for (int i = 0; i < node->getNbChildren(); ++i)
            collectGeometries(node->getChild(i), out);
}

// The triangles the geometries of a load draw.
inline size_t triangleCount(const GltfLoad& load)
{
    std::vector<const oxGeometry*> geometries;
    if (load.scene())
        collectGeometries(load.scene(), geometries);
    size_t count = 0;
    for (const oxGeometry* g : geometries)
        count += size_t(g->getIndexBuffer()->GetIndexQuantity() / 3);
    // Counts what is drawn, not what is stored: an index buffer shared by three geometries counts
    // three times, and a load without a scene gives 0.
    return count;
}

inline std::vector<uint32_t> indicesOf(const oxIndexBuffer* buffer)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < buffer->GetIndexQuantity(); ++i)
        out.push_back(uint32_t(buffer->getData()[i]));
    // The entries come out unsigned, so a test can compare an index such as 4000000000 directly.
    return out;
}

// The scene graph started, one driver, a folder for files.
class GltfDriverTest : public ::testing::Test {
protected:
    void SetUp() override { initializeOxSceneGraph(); }
    void TearDown() override { terminateOxSceneGraph(); }

    GltfLoad loadBytes(const std::string& bytes, const oxVariantMapImpl& options = oxVariantMapImpl())
    {
        GltfLoad result;
        oxTestMemoryDevice device(bytes.data(), bytes.size());
        oxCatalog<oxImage> images("images");
        result.ok = driver.loadMeshes(result.objects, device, nullptr, options, images);
        // Messages are taken before they are cleared; the clearing keeps them out of the next
        // load, which uses the same driver.
        driver.getLastErrorsAndWarnings(result.messages);
        driver.clearErrorMessages();
        return result;
    }
    GltfLoad loadFile(const std::string& path)
    {
        GltfLoad result;
        oxCatalog<oxImage> images("images");
        result.ok = driver.loadMeshes(result.objects, path, nullptr, oxVariantMapImpl(), images);
        driver.getLastErrorsAndWarnings(result.messages);
        driver.clearErrorMessages();
        return result;
    }

    oxTestTempDir dir{"gltf"};
    GltfMeshDriver driver;
};

} // namespace ox::test
