/*
 * Saves a whole store to one binary file and loads it back. WriteCt lays header, colours,
 * materials and objects out in memory through Writer, then puts the bytes on disk; ReadCt takes
 * the file into a Reader and walks the same sequence. The values carry no names, so each must be
 * read in the place and with the type it was written, and a change to one side needs the same
 * change to the other. Faces travel as triangles, not as surfaces: writeFace stores them and
 * readFace builds a new face from them.
 */
#include "platform/cadkernel/detail/CadStore.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace cadkernel {

namespace {

// The store's own file: "CTSTORE" and a version, then every table. Numbers
// are little-endian as the machine writes them.
constexpr char kMagic[8] = {'C', 'T', 'S', 'T', 'O', 'R', 'E', '1'};

// Grows one byte buffer. Strings and id lists go out as a 32-bit count followed by their elements,
// the form Reader expects.
class Writer {
public:
    template <class T>
    void pod(const T& value)
    {
        // Copies the value as it lies in memory, so T must be a plain value or array; a
        // std::string would write its internal pointers and has to go through text().
        const auto* bytes = reinterpret_cast<const char*>(&value);
        mBytes.insert(mBytes.end(), bytes, bytes + sizeof(T));
    }
    void text(const std::string& value)
    {
        pod(uint32_t(value.size()));
        mBytes.insert(mBytes.end(), value.begin(), value.end());
    }
    void ids(const std::vector<CT_OBJECT_ID>& values)
    {
        pod(uint32_t(values.size()));
        for (CT_OBJECT_ID id : values)
            pod(id);
    }
    const std::vector<char>& bytes() const { return mBytes; }

private:
    std::vector<char> mBytes;
};

// Every count is checked against the bytes that remain before anything is
// allocated: a damaged file cannot ask for more than it holds.
class Reader {
public:
    // The read position never passes the end of the bytes, which keeps the subtractions below from
    // wrapping around.
    explicit Reader(std::vector<char> bytes) : mBytes(std::move(bytes)) {}

    template <class T>
    bool pod(T& value)
    {
        if (mBytes.size() - mAt < sizeof(T))
            return false;
        std::memcpy(&value, mBytes.data() + mAt, sizeof(T));
        mAt += sizeof(T);
        return true;
    }
    bool count(uint32_t& n, std::size_t elementSize)
    {
        // Dividing avoids the overflow a multiplication could bring. With 20 bytes left and
        // elements of 8, the largest count accepted is 20 / 8 = 2. For elements of varying length,
        // callers pass the least one can take.
        return pod(n) && std::size_t(n) <= (mBytes.size() - mAt) / elementSize;
    }
    bool text(std::string& value)
    {
        uint32_t n = 0;
        if (!count(n, 1))
            return false;
        value.assign(mBytes.data() + mAt, n);
        mAt += n;
        return true;
    }
    // Each id must lie between 1 and objectCount. Only the range is tested, so a list may name
    // objects that come later in the file.
    bool ids(std::vector<CT_OBJECT_ID>& values, std::size_t objectCount)
    {
        uint32_t n = 0;
        if (!count(n, sizeof(CT_OBJECT_ID)))
            return false;
        values.resize(n);
        for (CT_OBJECT_ID& id : values)
            if (!pod(id) || id == 0 || id > objectCount)
                return false;
        return true;
    }
    // True when no byte is left over; ReadCt refuses a file with a tail.
    bool done() const { return mAt == mBytes.size(); }

private:
    std::vector<char> mBytes;
    std::size_t mAt = 0;
};

// Writes a flag byte, then nodes, normals if there are any, and triangles. The face's location and
// orientation are worked into the numbers, so readFace needs neither.
void writeFace(Writer& out, Store& store, const Object& object)
{
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangles = store.triangles(const_cast<Object&>(object), location);
    // A face without triangles still writes its flag, or the reader would take the next object's
    // bytes for it.
    if (triangles.IsNull() || triangles->NbTriangles() == 0) {
        out.pod(uint8_t(0));
        return;
    }
    out.pod(uint8_t(1));
    const gp_Trsf& trsf = location.Transformation();
    const bool reversed = object.face.Orientation() == TopAbs_REVERSED;
    out.pod(uint32_t(triangles->NbNodes()));
    out.pod(uint32_t(triangles->NbTriangles()));
    out.pod(uint8_t(triangles->HasNormals() ? 1 : 0));
    for (int i = 1; i <= triangles->NbNodes(); ++i) {
        const gp_Pnt p = triangles->Node(i).Transformed(trsf);
        out.pod(p.X()), out.pod(p.Y()), out.pod(p.Z());
    }
    if (triangles->HasNormals())
        for (int i = 1; i <= triangles->NbNodes(); ++i) {
            gp_Dir n = triangles->Normal(i).Transformed(trsf);
            if (reversed)
                n.Reverse();
            out.pod(float(n.X())), out.pod(float(n.Y())), out.pod(float(n.Z()));
        }
    for (int t = 1; t <= triangles->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        triangles->Triangle(t).Get(a, b, c);
        // A reversed face and a mirroring location each turn the winding round, and together they
        // cancel out. A reversed face without mirroring turns triangle 1, 2, 3 into 1, 3, 2,
        // written below as 0, 2, 1 because OpenCASCADE counts nodes from 1 and the file from 0.
        if (reversed != trsf.IsNegative())
            std::swap(b, c);
        out.pod(uint32_t(a - 1)), out.pod(uint32_t(b - 1)), out.pod(uint32_t(c - 1));
    }
}

// False means malformed data. A face stored without triangles is no error: it returns true and
// leaves object.face as it was.
bool readFace(Reader& in, Object& object)
{
    uint8_t has = 0;
    if (!in.pod(has))
        return false;
    if (!has)
        return true;
    uint32_t nodes = 0, count = 0;
    uint8_t normals = 0;
    // The limit is 2147483647 / 4 = 536870911, so both counts, and three times either, still fit
    // an int, the type OpenCASCADE numbers nodes and triangles with.
    if (!in.pod(nodes) || !in.pod(count) || !in.pod(normals) || nodes == 0 || count == 0 ||
        nodes > uint32_t(std::numeric_limits<int>::max() / 4) || count > uint32_t(std::numeric_limits<int>::max() / 4))
        return false;
    std::vector<float> positions(3 * std::size_t(nodes)), directions;
    std::vector<unsigned> indices(3 * std::size_t(count));
    // Sizes were bounded above; each value is still read with its own check.
    for (float& v : positions) {
        // Positions are stored as doubles and narrowed to the floats MakeTriangleFace is given;
        // normals are already floats in the file.
        double d = 0;
        if (!in.pod(d))
            return false;
        v = float(d);
    }
    if (normals) {
        directions.resize(3 * std::size_t(nodes));
        for (float& v : directions)
            if (!in.pod(v))
                return false;
    }
    // Indices count from 0, so one equal to nodes is already out of range.
    for (unsigned& i : indices)
        if (!in.pod(i) || i >= nodes)
            return false;
    object.face =
        MakeTriangleFace(positions.data(), normals ? directions.data() : nullptr, nodes, indices.data(), count);
    // Marks the face as bringing its own triangles, as readStl does for its face.
    object.premeshed = true;
    return true;
}

} // namespace

CT_IO_ERROR WriteCt(const Store& constStore, const std::string& path)
{
    // writeFace asks the store for triangles through non-const references.
    Store& store = const_cast<Store&>(constStore);
    Writer out;
    // Passed as an array, so all eight characters go out, with no length in front and no
    // terminator.
    out.pod(kMagic);
    out.pod(store.mainObject);
    out.pod(store.unit);
    out.pod(uint8_t(store.hasUnit));
    out.pod(uint32_t(store.colors.size()));
    // Bytes, as the interface hands colours out.
    for (const auto& color : store.colors)
        out.pod(ToBytes(color));
    out.pod(uint32_t(store.materials.size()));
    for (const Material& m : store.materials) {
        out.text(m.name);
        out.pod(ToBytes(m.diffuse)), out.pod(ToBytes(m.ambient)), out.pod(ToBytes(m.specular));
        out.pod(m.shininess), out.pod(m.transparency);
    }
    out.pod(uint32_t(store.objects.size()));
    for (const Object& object : store.objects) {
        out.pod(object.type);
        out.pod(uint32_t(object.attributes.size()));
        for (const Attribute& attribute : object.attributes) {
            out.pod(attribute.type);
            out.pod(uint32_t(attribute.fields.size()));
            for (const Field& field : attribute.fields) {
                // The variant's index is the kind byte ReadCt branches on: 0 int, 1 double, 2
                // string. Reordering the variant's alternatives would change the file format.
                out.pod(uint8_t(field.index()));
                if (const int* i = std::get_if<int>(&field))
                    out.pod(*i);
                else if (const double* d = std::get_if<double>(&field))
                    out.pod(*d);
                else
                    out.text(std::get<std::string>(field));
            }
        }
        out.ids(object.children);
        out.pod(object.child);
        // Twelve numbers row by row, the shift being the fourth of each row; the constant last row
        // is left out.
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                out.pod(object.placement.Value(r, c));
        out.pod(uint8_t(object.generalPlacement));
        out.pod(object.matrix);
        out.pod(uint8_t(object.hasShow)), out.pod(uint8_t(object.shown));
        out.pod(object.body);
        out.text(object.typeName);
        out.text(object.fieldName);
        out.ids(object.nodes);
        out.pod(object.leafInteger), out.pod(object.leafDouble);
        out.text(object.leafString);
        out.pod(object.leafMatrix);
        out.pod(object.leafGeometry);
        out.ids(object.views);
        out.pod(object.plane);
        out.ids(object.annotations);
        out.ids(object.referenced);
        out.pod(object.planeData);
        if (object.type == CT_FACE_TYPE)
            writeFace(out, store, object);
    }
    // Opened only once all bytes are ready, because opening empties a file that already exists.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return IO_ERROR_WRITE;
    file.write(out.bytes().data(), std::streamsize(out.bytes().size()));
    return file.good() ? IO_OK : IO_ERROR_WRITE;
}

// Fills the store while reading, so after an error it holds whatever was read up to that point.
CT_IO_ERROR ReadCt(Store& store, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return IO_ERROR_READ;
    // The whole file is held in memory, which lets Reader compare counts with the bytes that
    // remain. The extra parentheses keep the line from being parsed as a function declaration.
    Reader in(std::vector<char>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    char magic[8];
    if (!in.pod(magic) || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return IO_ERROR_READ;
    uint8_t hasUnit = 0;
    uint32_t n = 0;
    if (!in.pod(store.mainObject) || !in.pod(store.unit) || !in.pod(hasUnit) || !in.count(n, 3))
        return IO_ERROR_READ;
    store.hasUnit = hasUnit != 0;
    store.colors.resize(n);
    std::array<uint8_t, 3> bytes[3];
    for (auto& color : store.colors) {
        if (!in.pod(bytes[0]))
            return IO_ERROR_READ;
        color = FromBytes(bytes[0].data());
    }
    // The least a material takes: 4 bytes for the length of its name, 9 for three colours and 8
    // for shininess and transparency.
    if (!in.count(n, 4 + 9 + 8))
        return IO_ERROR_READ;
    store.materials.resize(n);
    for (Material& m : store.materials) {
        if (!in.text(m.name) || !in.pod(bytes[0]) || !in.pod(bytes[1]) || !in.pod(bytes[2]) ||
            !in.pod(m.shininess) || !in.pod(m.transparency))
            return IO_ERROR_READ;
        m.diffuse = FromBytes(bytes[0].data());
        m.ambient = FromBytes(bytes[1].data());
        m.specular = FromBytes(bytes[2].data());
    }
    // An object takes well over 100 bytes: the bound only keeps the vector sane.
    if (!in.count(n, 100))
        return IO_ERROR_READ;
    const std::size_t objects = n;
    store.objects.resize(objects);
    // Single references may be 0 for none, unlike the ids in lists, which Reader::ids refuses when
    // 0.
    auto optionalId = [objects](CT_OBJECT_ID id) { return id <= objects; };
    for (Object& object : store.objects) {
        uint32_t attributes = 0;
        // An attribute takes at least 8 bytes, its type and its field count; a field takes at
        // least its kind byte.
        if (!in.pod(object.type) || !in.count(attributes, 8))
            return IO_ERROR_READ;
        object.attributes.resize(attributes);
        for (Attribute& attribute : object.attributes) {
            uint32_t fields = 0;
            if (!in.pod(attribute.type) || !in.count(fields, 1))
                return IO_ERROR_READ;
            for (uint32_t f = 0; f < fields; ++f) {
                uint8_t kind = 0;
                if (!in.pod(kind))
                    return IO_ERROR_READ;
                if (kind == 0) {
                    int value = 0;
                    if (!in.pod(value))
                        return IO_ERROR_READ;
                    attribute.fields.emplace_back(value);
                } else if (kind == 1) {
                    double value = 0;
                    if (!in.pod(value))
                        return IO_ERROR_READ;
                    attribute.fields.emplace_back(value);
                } else if (kind == 2) {
                    std::string value;
                    if (!in.text(value))
                        return IO_ERROR_READ;
                    attribute.fields.emplace_back(std::move(value));
                } else {
                    return IO_ERROR_READ;
                }
            }
        }
        double values[12];
        uint8_t hasShow = 0, shown = 0;
        if (!in.ids(object.children, objects) || !in.pod(object.child) || !optionalId(object.child))
            return IO_ERROR_READ;
        for (double& v : values)
            if (!in.pod(v))
                return IO_ERROR_READ;
        // Turns the stored rows into columns: the x shift, values[3], lands in matrix[12], and the
        // row left out by the writer comes back as 0, 0, 0, 1.
        const double matrix[16] = {values[0], values[4], values[8],  0, values[1], values[5], values[9],  0,
                                   values[2], values[6], values[10], 0, values[3], values[7], values[11], 1};
        uint8_t general = 0;
        if (!MatrixToTrsf(matrix, object.placement) || !in.pod(general) || !in.pod(object.matrix))
            return IO_ERROR_READ;
        // For a general placement the full matrix has the last word, replacing what the twelve
        // numbers gave.
        if (general && !SetPlacement(object, object.matrix.data()))
            return IO_ERROR_READ;
        if (!in.pod(hasShow) || !in.pod(shown) || !in.pod(object.body) || !optionalId(object.body) ||
            !in.text(object.typeName) || !in.text(object.fieldName) || !in.ids(object.nodes, objects) ||
            !in.pod(object.leafInteger) || !in.pod(object.leafDouble) || !in.text(object.leafString) ||
            !in.pod(object.leafMatrix) || !in.pod(object.leafGeometry) || !optionalId(object.leafGeometry) ||
            !in.ids(object.views, objects) || !in.pod(object.plane) || !optionalId(object.plane) ||
            !in.ids(object.annotations, objects) || !in.ids(object.referenced, objects) || !in.pod(object.planeData))
            return IO_ERROR_READ;
        object.hasShow = hasShow != 0, object.shown = shown != 0;
        if (object.type == CT_FACE_TYPE && !readFace(in, object))
            return IO_ERROR_READ;
    }
    // The main object can be checked only now, since its type is known once the objects are read.
    // It must be a component.
    if (!in.done() || store.mainObject == 0 || store.mainObject > objects ||
        !IsComponentType(store.objects[store.mainObject - 1].type))
        return IO_ERROR_READ;
    return IO_OK;
}

} // namespace cadkernel
