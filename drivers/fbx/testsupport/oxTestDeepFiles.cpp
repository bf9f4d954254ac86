/*
 * Builds small model files as strings in memory, in three formats, each with a chain of nodes as
 * long as the caller asks and one triangle at its inner end. The two text formats are joined front
 * to back by loops. The binary one grows from the inside out, because a chunk's header holds the
 * size of its finished body. Nothing here recurses, so a deep chain costs string length but no
 * stack.
 */
#include "drivers/fbx/testsupport/oxTestDeepFiles.h"

#include <cstdint>
#include <cstring>

namespace ox::test {

std::string deepColladaText(int nodes)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
        "version=\"1.4.1\"><asset><unit meter=\"1\"/><up_axis>Z_UP</up_axis></asset>"
        "<library_geometries><geometry id=\"g\"><mesh><source id=\"p\">"
        "<float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common>"
        "<accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/>"
        "<param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common>"
        "</source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
        "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"
        "</mesh></geometry></library_geometries><library_visual_scenes><visual_scene id=\"s\">\n";
    // Every opening tag comes before the geometry instance and every closing tag after it, so the
    // instance lands in the last node opened. With nodes = 3 the ids are n0, n1 and n2, and n2
    // holds the triangle.
    for (int i = 0; i < nodes; ++i)
        text += "<node id=\"n" + std::to_string(i) + "\">";
    text += "<instance_geometry url=\"#g\"/>";
    for (int i = 0; i < nodes; ++i)
        text += "</node>";
    text += "\n</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
    return text;
}

std::string deepFbxText(int models)
{
    // FBX marks the last corner of a polygon by storing its index as the bitwise complement: -3 is
    // ~2, so "0,1,-3" is the triangle 0, 1, 2. The geometry's id 1 stays clear of the model ids,
    // which start at 1000.
    std::string text = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                       "\tFBXVersion: 7400\n}\nObjects:  {\n"
                       "\tGeometry: 1, \"Geometry::tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n"
                       "\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n";
    for (int i = 0; i < models; ++i)
        text += "\tModel: " + std::to_string(1000 + i) + ", \"Model::n" + std::to_string(i) + "\", \"" +
                (i + 1 == models ? "Mesh" : "Null") + "\" {\n\t\tVersion: 232\n\t}\n";
    text += "}\nConnections:  {\n";
    // Each line names the child first, then its parent; id 0 is the root. For models = 3 the pairs
    // are 1000 to 0, 1001 to 1000 and 1002 to 1001.
    for (int i = 0; i < models; ++i)
        text += "\tC: \"OO\"," + std::to_string(1000 + i) + "," + std::to_string(i == 0 ? 0 : 1000 + i - 1) + "\n";
    // The geometry hangs on the last model, the one written as "Mesh" above, so models must be at
    // least 1.
    text += "\tC: \"OO\",1," + std::to_string(1000 + models - 1) + "\n}\n";
    return text;
}

namespace {

// The size field counts the six header bytes as well: a 4-byte body gives 10. Nested chunks
// therefore have to be complete before they are wrapped.
std::string chunk(uint16_t id, const std::string& body)
{
    std::string out(6, '\0');
    const uint32_t size = uint32_t(6 + body.size());
    std::memcpy(out.data(), &id, 2);
    std::memcpy(out.data() + 2, &size, 4);
    return out + body;
}

// Callers name T explicitly, since it sets the width of the field in the file:
// bytesOf<uint16_t>({3}) gives two bytes, bytesOf<uint32_t>({3}) four.
template <class T>
std::string bytesOf(std::initializer_list<T> values)
{
    std::string out;
    for (const T value : values)
        out.append(reinterpret_cast<const char*>(&value), sizeof(T));
    return out;
}

} // namespace

std::string deep3dsBytes(int nodes)
{
    const std::string vertices = bytesOf<uint16_t>({3}) + bytesOf<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::string faces = bytesOf<uint16_t>({1, 0, 1, 2, 0});
    // The length 4 keeps the zero after "tri", which ends the name in the file; without it a
    // reader would run on into the next chunk.
    const std::string object =
        chunk(0x4000, std::string("tri", 4) + chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4120, faces)));
    const std::string editor = chunk(0x3D3D, chunk(0x3D3E, bytesOf<uint32_t>({3})) + object);
    std::string keyframer;
    for (int i = 0; i < nodes; ++i) {
        // The innermost node shows the triangle; the others are dummies.
        const bool last = i + 1 == nodes;
        const std::string name = last ? std::string("tri", 4) : std::string("$$$DUMMY", 9);
        // The node's own number goes first, then its name, two zero words and its parent's number.
        // Node 0 gets -1, which stands for no parent; node 2 gets 1.
        std::string body = chunk(0xB030, bytesOf<uint16_t>({uint16_t(i)})) +
                           chunk(0xB010, name + bytesOf<uint16_t>({0, 0}) + bytesOf<int16_t>({int16_t(i - 1)}));
        // The dummies all share one name, so each carries a second one, d0, d1 and so on, to tell
        // them apart.
        if (!last)
            body += chunk(0xB011, "d" + std::to_string(i) + std::string(1, '\0'));
        keyframer += chunk(0xB002, body);
    }
    return chunk(0x4D4D, chunk(0x0002, bytesOf<uint32_t>({3})) + editor + chunk(0xB000, keyframer));
}

} // namespace ox::test
