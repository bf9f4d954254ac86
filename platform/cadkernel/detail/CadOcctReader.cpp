/*
 * Loads a model file into the store, choosing the way by the file's extension. STEP and IGES files
 * first become an XCAF document, which DocumentWalker turns into assemblies, instances, parts,
 * bodies and faces; an STL file becomes one part with a single triangulated face, and the store's
 * own format goes to ReadCt. STEP annotations are read after the walk, because they need its maps
 * from labels and shapes to store ids. The IGES reader sits in a separate library that is opened
 * when first needed.
 */
#include "platform/cadkernel/detail/CadStlForm.h"
#include "platform/cadkernel/detail/CadStore.h"
#include "platform/cadkernel/detail/CadTransfer.h"

#include <BRep_Builder.hxx>
#include <Quantity_Color.hxx>
#include <RWStl.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <NCollection_DataMap.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XCAFDoc_VisMaterial.hxx>
#include <XCAFDoc_VisMaterialTool.hxx>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace cadkernel {

namespace {

// The file's own numbers: OpenCASCADE keeps colours as linear RGB, and a
// STEP COLOUR_RGB, like every display colour, is sRGB.
Colour toColour(const Quantity_Color& color)
{
    // Keeps rounding in the colour conversion from leaving the range 0 to 1.
    auto value = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    double red = 0, green = 0, blue = 0;
    // Asks for sRGB explicitly: a linear 0.5 comes out as about 0.735.
    color.Values(red, green, blue, Quantity_TOC_sRGB);
    return {value(red), value(green), value(blue)};
}

void addString(Object& object, CT_ATTRIB_TYPE type, const std::string& text)
{
    object.attributes.push_back({type, {Field(text)}});
}

void addInteger(Object& object, CT_ATTRIB_TYPE type, int value)
{
    object.attributes.push_back({type, {Field(value)}});
}

// Turns an XCAF document into store objects: assemblies, parts, instances,
// bodies (solids and shells) and faces, with names, colours, materials and
// visibility. A label met again is the same component.
class DocumentWalker {
public:
    // The tools are handles into the document, and the store is held by reference, so it must
    // outlive the walker.
    DocumentWalker(Store& store, const Handle(TDocStd_Document) & document, std::string fileName)
        : mStore(store),
          mShapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
          mColors(XCAFDoc_DocumentTool::ColorTool(document->Main())),
          mMaterials(XCAFDoc_DocumentTool::VisMaterialTool(document->Main())),
          mFileName(std::move(fileName))
    {}

    // Components by label entry, and the store objects of faces and bodies.
    const std::map<std::string, CT_OBJECT_ID>& components() const { return mComponents; }
    const NCollection_DataMap<TopoDS_Shape, CT_OBJECT_ID, TopTools_ShapeMapHasher>& shapes() const { return mShapeIds; }

    // Sets the store's main object: the only free shape itself, or a new assembly with one
    // instance for each of several. A document without free shapes is reported as an empty
    // assembly.
    CT_IO_ERROR walk()
    {
        TDF_LabelSequence roots;
        mShapes->GetFreeShapes(roots);
        if (roots.IsEmpty())
            return IO_ERROR_EMPTY_ASSEMBLY;
        if (roots.Length() == 1) {
            mStore.mainObject = component(roots.Value(1));
        } else {
            // Several free shapes: a root of our own places each once.
            const CT_OBJECT_ID root = mStore.add(CT_ASSEMBLY_TYPE);
            addString(mStore.objects[root - 1], CT_ATTRIB_FILENAME, mFileName);
            for (const TDF_Label& label : roots) {
                const CT_OBJECT_ID instance = mStore.add(CT_INSTANCE_TYPE);
                const CT_OBJECT_ID placed = component(label);
                // Indexed afresh by id, because component() adds objects and can move those
                // already there.
                mStore.objects[instance - 1].child = placed;
                mStore.objects[root - 1].children.push_back(instance);
            }
            mStore.mainObject = root;
        }
        const Object& main = mStore.objects[mStore.mainObject - 1];
        // Reached when an assembly has no component whose reference could be resolved.
        if (main.type == CT_ASSEMBLY_TYPE && main.children.empty())
            return IO_ERROR_EMPTY_ASSEMBLY;
        return IO_OK;
    }

private:
    // The label's path in the document, such as 0:1:1:2, which serves as the key of both label
    // maps.
    static std::string entry(const TDF_Label& label)
    {
        TCollection_AsciiString text;
        TDF_Tool::Entry(label, text);
        return text.ToCString();
    }

    // Adds what the document says about a label to one store object. Components, instances, bodies
    // and faces share it; bodies and faces get here only if they have a label of their own.
    void describe(CT_OBJECT_ID id, const TDF_Label& label)
    {
        // Stays valid to the end of the method, since nothing below adds an object.
        Object& object = mStore.objects[id - 1];
        Handle(TDataStd_Name) name;
        if (label.FindAttribute(TDataStd_Name::GetID(), name))
            addString(object, CT_ATTRIB_NAME, TCollection_AsciiString(name->Get()).ToCString());
        Quantity_Color color;
        // A surface colour wins over a general one; with neither, no colour attribute is added.
        if (mColors->GetColor(label, XCAFDoc_ColorSurf, color) || mColors->GetColor(label, XCAFDoc_ColorGen, color))
            addInteger(object, CT_ATTRIB_COLORID, mStore.addColor(toColour(color)));
        if (!mMaterials.IsNull()) {
            TDF_Label materialLabel;
            if (XCAFDoc_VisMaterialTool::GetShapeMaterial(label, materialLabel))
                addInteger(object, CT_ATTRIB_MATERIALID, material(materialLabel));
        }
        object.hasShow = true;
        object.shown = mColors->IsVisible(label) != Standard_False;
    }

    // Converts each material label once and returns its number, counted from 1: the first material
    // stored gets 1, the second 2. Later uses of the label get the same number.
    int material(const TDF_Label& label)
    {
        const std::string key = entry(label);
        auto known = mMaterialIds.find(key);
        if (known != mMaterialIds.end())
            return known->second;
        Handle(XCAFDoc_VisMaterial) source = mMaterials->GetMaterial(label);
        Material material;
        if (!source.IsNull()) {
            const XCAFDoc_VisMaterialCommon common = source->ConvertToCommonMaterial();
            material.name = source->RawName().IsNull() ? "" : source->RawName()->ToCString();
            material.diffuse = toColour(common.DiffuseColor);
            material.ambient = toColour(common.AmbientColor);
            material.specular = toColour(common.SpecularColor);
            material.shininess = common.Shininess;
            material.transparency = common.Transparency;
        }
        // Stored even when the label yields no material, with the default values, so the number
        // returned always has an entry.
        mStore.materials.push_back(material);
        const int id = int(mStore.materials.size());
        mMaterialIds.emplace(key, id);
        return id;
    }

    // Returns the store id for a label, creating the component on first sight and, for an
    // assembly, everything below it. A bolt referred to four times gives four instances that share
    // one part.
    CT_OBJECT_ID component(const TDF_Label& label)
    {
        const std::string key = entry(label);
        auto known = mComponents.find(key);
        if (known != mComponents.end())
            return known->second;
        const bool assembly = XCAFDoc_ShapeTool::IsAssembly(label);
        const CT_OBJECT_ID id = mStore.add(assembly ? CT_ASSEMBLY_TYPE : CT_PART_TYPE);
        // Noted before the descent, so that any later reference finds this id.
        mComponents.emplace(key, id);
        describe(id, label);
        addString(mStore.objects[id - 1], CT_ATTRIB_FILENAME, mFileName);
        if (assembly) {
            TDF_LabelSequence components;
            // The false asks for direct components only; deeper levels come from the recursion.
            XCAFDoc_ShapeTool::GetComponents(label, components, false);
            for (const TDF_Label& reference : components) {
                TDF_Label referred;
                if (!XCAFDoc_ShapeTool::GetReferredShape(reference, referred))
                    continue;
                const CT_OBJECT_ID instance = mStore.add(CT_INSTANCE_TYPE);
                // Described from the reference, not from the shape it refers to, so a name or
                // colour given to one occurrence stays with that instance.
                describe(instance, reference);
                mStore.objects[instance - 1].placement = XCAFDoc_ShapeTool::GetLocation(reference).Transformation();
                // Runs before the store is indexed for the link, as it can add many objects.
                const CT_OBJECT_ID placed = component(referred);
                mStore.objects[instance - 1].child = placed;
                mStore.objects[id - 1].children.push_back(instance);
            }
        } else {
            part(id, label);
        }
        return id;
    }

    // Splits a part's shape into bodies: each solid, each shell outside a solid, and one body for
    // all faces outside a shell. A shape with a six-face solid and two free faces gives two
    // bodies, of six and two faces.
    void part(CT_OBJECT_ID id, const TDF_Label& label)
    {
        const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
        // The part stays in the store without bodies and gets no meshable entry.
        if (shape.IsNull())
            return;
        // Taken before the push, so it is the index of the entry added next; body() files its
        // faces there.
        mPart = int(mStore.meshable.size());
        mStore.meshable.push_back(MeshablePart{shape, {}, 0, false});
        for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next())
            body(id, label, solids.Current());
        // The third argument skips shells inside solids, which the loop above has already taken
        // with their solid.
        for (TopExp_Explorer shells(shape, TopAbs_SHELL, TopAbs_SOLID); shells.More(); shells.Next())
            body(id, label, shells.Current());
        TopoDS_Compound loose;
        BRep_Builder builder;
        builder.MakeCompound(loose);
        bool anyLoose = false;
        for (TopExp_Explorer faces(shape, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next())
            builder.Add(loose, faces.Current()), anyLoose = true;
        if (anyLoose)
            body(id, label, loose);
    }

    // Adds one body with its faces and links both ways: the body lists its faces, and each face
    // names its body and its meshable part.
    void body(CT_OBJECT_ID partId, const TDF_Label& partLabel, const TopoDS_Shape& shape)
    {
        const CT_OBJECT_ID id = mStore.add(CT_BODY_TYPE);
        mStore.objects[partId - 1].children.push_back(id);
        mShapeIds.Bind(shape, id);
        TDF_Label sub;
        if (mShapes->FindSubShape(partLabel, shape, sub))
            describe(id, sub);
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
            const CT_OBJECT_ID face = mStore.add(CT_FACE_TYPE);
            mStore.objects[face - 1].face = TopoDS::Face(faces.Current());
            mStore.objects[face - 1].body = id;
            mStore.objects[face - 1].part = mPart;
            mStore.meshable[std::size_t(mPart)].faces.push_back(face);
            // The map ignores orientation, so a face shared by two solids is met twice. It gets
            // two store objects, and the map keeps the first.
            if (!mShapeIds.IsBound(faces.Current()))
                mShapeIds.Bind(faces.Current(), face);
            if (mShapes->FindSubShape(partLabel, faces.Current(), sub))
                describe(face, sub);
            mStore.objects[id - 1].children.push_back(face);
        }
    }

    Store& mStore;
    Handle(XCAFDoc_ShapeTool) mShapes;
    Handle(XCAFDoc_ColorTool) mColors;
    Handle(XCAFDoc_VisMaterialTool) mMaterials;
    std::string mFileName;
    // The meshable part whose bodies are being walked.
    int mPart = -1;
    std::map<std::string, CT_OBJECT_ID> mComponents;
    std::map<std::string, int> mMaterialIds;
    NCollection_DataMap<TopoDS_Shape, CT_OBJECT_ID, TopTools_ShapeMapHasher> mShapeIds;
};

// The extension in lower case without its dot: Part.STEP gives step. A dot in a folder name does
// not count, so /v1.2/part gives an empty string.
std::string lowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    // The cast matters for bytes above 127, since tolower takes no negative value other than EOF.
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Builds part, body and face by hand, as STL has neither structure nor units; the store's unit is
// left alone.
CT_IO_ERROR readStl(Store& store, const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return IO_ERROR_READ;
    std::string head(kStlHeadSize, '\0');
    {
        std::ifstream file(path, std::ios::binary);
        file.read(head.data(), std::streamsize(head.size()));
        // A file shorter than the head is judged on the bytes it has, not on the zeros of the
        // buffer.
        head.resize(std::size_t(file.gcount()));
    }
    // The form is checked against the true file size before OpenCASCADE parses anything.
    if (ClassifyStl(head, size) == StlForm::Neither)
        return IO_ERROR_READ;
    Handle(Poly_Triangulation) triangles = RWStl::ReadFile(path.c_str());
    if (triangles.IsNull() || triangles->NbTriangles() == 0 || !HasUsableStlNodes(*triangles))
        return IO_ERROR_READ;
    const CT_OBJECT_ID part = store.add(CT_PART_TYPE);
    addString(store.objects[part - 1], CT_ATTRIB_FILENAME,
              path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1));
    const CT_OBJECT_ID body = store.add(CT_BODY_TYPE);
    const CT_OBJECT_ID face = store.add(CT_FACE_TYPE);
    store.objects[part - 1].children.push_back(body);
    store.objects[body - 1].children.push_back(face);
    TopoDS_Face shape;
    // The face has triangles but no surface, hence the premeshed mark below.
    BRep_Builder().MakeFace(shape, triangles);
    store.objects[face - 1].face = shape;
    store.objects[face - 1].premeshed = true;
    store.mainObject = part;
    return IO_OK;
}

// The IGES reader's library beside this one; null when it cannot be opened.
IgesTransfer igesTransfer()
{
    // Runs once, on the first call. The outcome is kept either way, so a library that could not be
    // opened is not tried again in this process.
    static const IgesTransfer entry = []() -> IgesTransfer {
        Dl_info info{};
        // Finds the file this code was loaded from through the address of one of its functions.
        // From /opt/a/libx.so the folder /opt/a/ is kept and the reader's file name added.
        if (dladdr(reinterpret_cast<void*>(&ReadModel), &info) == 0 || !info.dli_fname)
            return nullptr;
        const std::string self = info.dli_fname;
        const std::size_t slash = self.find_last_of('/');
        const std::string path = (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + kIgesReaderFile;
        // Never unmapped: OpenCASCADE's readers register static state.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        return module ? reinterpret_cast<IgesTransfer>(dlsym(module, kIgesReaderEntry)) : nullptr;
    }();
    return entry;
}

// The meshing that follows the walk runs on threads of its own, whose
// allocations cannot reuse what the reader freed on this one: that memory
// goes back to the system first.
void releaseFreedMemory()
{
    ::malloc_trim(0);
}

CT_IO_ERROR walkDocument(Store& store, const std::string& path, const Handle(TDocStd_Document) & document,
                         bool withPmi)
{
    double unit = 0;
    // Without a positive unit in the document, the store's unit and hasUnit stay as they are.
    if (XCAFDoc_DocumentTool::GetLengthUnit(document, unit) && unit > 0)
        store.unit = unit, store.hasUnit = true;
    std::string fileName = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    DocumentWalker walker(store, document, fileName);
    CT_IO_ERROR result = walker.walk();
    // Annotations refer to components and faces, so they can be linked only after a successful
    // walk.
    if (result == IO_OK && withPmi)
        ReadPmi(store, document, walker.components(), walker.shapes());
    // Closed whether or not the walk succeeded, and after ReadPmi, which still uses the document.
    XCAFApp_Application::GetApplication()->Close(document);
    return result;
}

} // namespace

// Returns IO_ERROR_FORMAT for an extension without a reader, a missing one included; the content
// is not used to guess the format.
CT_IO_ERROR ReadModel(Store& store, const std::string& path, CT_FLAGS flags)
{
    const std::string extension = lowerExtension(path);
    // The reader keeps its own model of every entity of the file, several
    // times the file's size, until it goes: it goes before the document is
    // walked, so that the walk and the meshing never add to it.
    Handle(TDocStd_Document) document;
    if (extension == "stp" || extension == "step") {
        const bool pmi = (flags & kLoadAnnotationsFlag) != 0;
        {
            STEPCAFControl_Reader reader;
            // Annotations and their views are asked of the reader only when the flag is set, and
            // the same choice decides whether walkDocument reads them.
            reader.SetGDTMode(pmi);
            reader.SetViewMode(pmi);
            if (const CT_IO_ERROR error = transferDocument(path, reader, document); error != IO_OK)
                return error;
        }
        // Comes after the block, when the reader is gone and its memory is there to give back.
        releaseFreedMemory();
        return walkDocument(store, path, document, pmi);
    }
    if (extension == "igs" || extension == "iges") {
        const IgesTransfer transfer = igesTransfer();
        // A missing IGES library counts as a failure to read, not as an unknown format.
        if (!transfer)
            return IO_ERROR_READ;
        if (const CT_IO_ERROR error = transfer(path.c_str(), &document); error != IO_OK)
            return error;
        releaseFreedMemory();
        return walkDocument(store, path, document, false);
    }
    if (extension == "stl")
        return readStl(store, path);
    if (extension == "ct")
        return ReadCt(store, path);
    return IO_ERROR_FORMAT;
}

} // namespace cadkernel
