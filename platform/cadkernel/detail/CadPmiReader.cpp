/*
 * Copies the dimensions, geometric tolerances and datums of an XDE document into the store as
 * trees of branch and leaf objects, hung on a view of the component they refer to. ReadPmi walks
 * the three label lists in turn; the reader for each kind takes text point, plane and referred
 * shapes from a label and asks PmiBuilder for an annotation. An answer of 0 ends the work on that
 * label, otherwise the reader fills in the branches below the annotation. One builder serves the
 * whole run, so annotations of one component meet in one view.
 */
#include "platform/cadkernel/detail/CadStore.h"

#include <Standard_Failure.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <XCAFDimTolObjects_DatumObject.hxx>
#include <XCAFDimTolObjects_DimensionObject.hxx>
#include <XCAFDimTolObjects_GeomToleranceObject.hxx>
#include <XCAFDoc_Datum.hxx>
#include <XCAFDoc_Dimension.hxx>
#include <XCAFDoc_DimTolTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_GeomTolerance.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cadkernel {

namespace {

// The codes of the feature control frame's characteristic symbols.
int toleranceCode(XCAFDimTolObjects_GeomToleranceType type)
{
    // The codes have gaps (9, 12 and 15 are not given out), so they cannot be derived from the
    // enum's order. Concentricity and coaxiality share 11. A type not listed gives -1, which
    // readTolerance writes out as it is.
    switch (type) {
    case XCAFDimTolObjects_GeomToleranceType_Straightness: return 0;
    case XCAFDimTolObjects_GeomToleranceType_Flatness: return 1;
    case XCAFDimTolObjects_GeomToleranceType_CircularityOrRoundness: return 2;
    case XCAFDimTolObjects_GeomToleranceType_Cylindricity: return 3;
    case XCAFDimTolObjects_GeomToleranceType_ProfileOfLine: return 4;
    case XCAFDimTolObjects_GeomToleranceType_ProfileOfSurface: return 5;
    case XCAFDimTolObjects_GeomToleranceType_Angularity: return 6;
    case XCAFDimTolObjects_GeomToleranceType_Perpendicularity: return 7;
    case XCAFDimTolObjects_GeomToleranceType_Parallelism: return 8;
    case XCAFDimTolObjects_GeomToleranceType_Position: return 10;
    case XCAFDimTolObjects_GeomToleranceType_Concentricity:
    case XCAFDimTolObjects_GeomToleranceType_Coaxiality: return 11;
    case XCAFDimTolObjects_GeomToleranceType_Symmetry: return 13;
    case XCAFDimTolObjects_GeomToleranceType_CircularRunout: return 14;
    case XCAFDimTolObjects_GeomToleranceType_TotalRunout: return 16;
    default: return -1;
    }
}

std::string entryOf(const TDF_Label& label)
{
    TCollection_AsciiString text;
    // The entry is the label's tag path from the root, such as 0:1:1:2. The keys of the components
    // map must have this same form, or owner finds nothing.
    TDF_Tool::Entry(label, text);
    return text.ToCString();
}

// Works with ids rather than references, because each add can grow the store's vector and move its
// objects. An id is the position plus one, hence the many "id - 1", and 0 means none. The store
// and both maps are held by reference and must outlive the builder.
class PmiBuilder {
public:
    PmiBuilder(Store& store, const std::map<std::string, CT_OBJECT_ID>& components,
               const NCollection_DataMap<TopoDS_Shape, CT_OBJECT_ID, TopTools_ShapeMapHasher>& shapes)
        : mStore(store), mComponents(components), mShapes(shapes)
    {}

    // The annotation's branch on the component owning its shapes, in the
    // component's made-up view; 0 when no shape of the model is referred to.
    CT_OBJECT_ID annotation(const TDF_LabelSequence& referred, const char* markup, const gp_Ax2& plane)
    {
        CT_OBJECT_ID component = 0;
        std::vector<CT_OBJECT_ID> objects;
        for (const TDF_Label& label : referred) {
            const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
            const CT_OBJECT_ID* id = shape.IsNull() ? nullptr : mShapes.Seek(shape);
            // A label whose shape is null or unknown to the map adds no reference, yet it can
            // still name the component below.
            if (id)
                objects.push_back(*id);
            // The first label with an owner decides. Shapes of other components further on are
            // still listed as referenced, but the annotation hangs on this one.
            if (component == 0)
                component = owner(label);
        }
        // Tested before anything is added, so a rejected annotation leaves no stray objects in the
        // store.
        if (component == 0)
            return 0;
        // Has no parent branch: the view's annotation list is what links it.
        const CT_OBJECT_ID id = branch(0, "", markup);
        mStore.objects[id - 1].referenced = objects;
        // view may add objects and move the list, but as the index it runs before the element is
        // looked up.
        mStore.objects[view(component, plane) - 1].annotations.push_back(id);
        return id;
    }

    CT_OBJECT_ID branch(CT_OBJECT_ID parent, const char* field, const char* typeName = "")
    {
        const CT_OBJECT_ID id = mStore.add(CT_HBRANCH_TYPE);
        mStore.objects[id - 1].fieldName = field;
        mStore.objects[id - 1].typeName = typeName;
        // The parent is looked up only after the add, which may have moved it. Children keep the
        // order in which they were made.
        if (parent)
            mStore.objects[parent - 1].nodes.push_back(id);
        return id;
    }

    // A path of branches, each created below the last.
    CT_OBJECT_ID path(CT_OBJECT_ID parent, std::initializer_list<const char*> fields)
    {
        // A branch of the same name is not reused: two calls with the same first field give two
        // siblings. To put several children below one branch, keep its id and pass it as parent.
        for (const char* field : fields)
            parent = branch(parent, field);
        return parent;
    }

    // The reference returned points into the store's vector and holds only until the next add, so
    // set the value at once. Unlike in branch, the parent must not be 0.
    Object& leaf(CT_OBJECT_ID parent, const char* field, const char* typeName)
    {
        const CT_OBJECT_ID id = mStore.add(CT_HLEAF_TYPE);
        mStore.objects[parent - 1].nodes.push_back(id);
        Object& object = mStore.objects[id - 1];
        object.fieldName = field;
        object.typeName = typeName;
        return object;
    }
    void integer(CT_OBJECT_ID parent, const char* field, int value)
    {
        leaf(parent, field, "LEAFINTEGER").leafInteger = value;
    }
    void real(CT_OBJECT_ID parent, const char* field, double value)
    {
        leaf(parent, field, "LEAFDOUBLE").leafDouble = value;
    }
    void boolean(CT_OBJECT_ID parent, const char* field, bool value)
    {
        // Booleans share the integer's field, as 0 or 1; the type name tells them apart.
        leaf(parent, field, "LEAFBOOL").leafInteger = value;
    }

    // One line of one segment at the block below parent.
    void text(CT_OBJECT_ID block, const std::string& value)
    {
        const CT_OBJECT_ID segment = path(block, {"Lines", "item", "Segments", "item", "String"});
        leaf(segment, "OriginalText", "LEAFSTRING").leafString = value;
    }

    // Placement and frame: the text point in the plane's own coordinates.
    void properties(CT_OBJECT_ID annotation, const gp_Ax2& plane, const gp_Pnt& textPoint, int frame)
    {
        const CT_OBJECT_ID properties = branch(annotation, "Properties");
        Object& matrix = leaf(properties, "Matrix", "LEAFMATRIX");
        // No object is added between here and the last write to the matrix, which keeps the
        // reference valid; the Frame branch has to come after. Elements 12 to 14 are the
        // translation. For a plane at (10, 0, 0) with the world's axes, a text point at (15, 3, 2)
        // gives 5, 3 and 2.
        const gp_XY at = local(plane, textPoint);
        const gp_Vec offset(plane.Location(), textPoint);
        matrix.leafMatrix[12] = at.X();
        matrix.leafMatrix[13] = at.Y();
        matrix.leafMatrix[14] = offset.Dot(gp_Vec(plane.Direction()));
        integer(branch(properties, "Frame"), "Type", frame);
    }

    static gp_XY local(const gp_Ax2& plane, const gp_Pnt& point)
    {
        // The plane's directions are unit vectors, so the dot products are lengths along its axes;
        // the distance off the plane is dropped. With the origin at (10, 0, 0), X along world Y
        // and Y along world Z, the point (10, 4, 7) becomes (4, 7).
        const gp_Vec offset(plane.Location(), point);
        return gp_XY(offset.Dot(gp_Vec(plane.XDirection())), offset.Dot(gp_Vec(plane.YDirection())));
    }

private:
    // The component a referred shape label belongs to: itself, or its part.
    CT_OBJECT_ID owner(const TDF_Label& label)
    {
        // Climbs from the label towards the root until an entry is a known component: a face's
        // label 0:1:1:2:5 is tried first, then its part's, 0:1:1:2. The depth test follows the
        // lookup, so a label at depth 1 is still tried before the climb ends.
        for (TDF_Label at = label; !at.IsNull(); at = at.Father()) {
            auto found = mComponents.find(entryOf(at));
            if (found != mComponents.end())
                return found->second;
            if (at.Depth() <= 1)
                break;
        }
        return 0;
    }

    CT_OBJECT_ID view(CT_OBJECT_ID component, const gp_Ax2& plane)
    {
        // A component gets one view, made at its first annotation and with that annotation's
        // plane; later calls return it whatever plane they pass.
        auto known = mViews.find(component);
        if (known != mViews.end())
            return known->second;
        const CT_OBJECT_ID planeId = mStore.add(CT_PLANE_TYPE);
        const gp_Pnt& o = plane.Location();
        const gp_Dir &n = plane.Direction(), &x = plane.XDirection();
        // Origin, normal and X direction, in this order. The Y direction needs no place: it is the
        // normal crossed with X.
        mStore.objects[planeId - 1].planeData = {o.X(), o.Y(), o.Z(), n.X(), n.Y(), n.Z(), x.X(), x.Y(), x.Z()};
        const CT_OBJECT_ID id = mStore.add(CT_VIEW_TYPE);
        mStore.objects[id - 1].plane = planeId;
        mStore.objects[id - 1].attributes.push_back({CT_ATTRIB_NAME, {Field(std::string("PMI"))}});
        mStore.objects[component - 1].views.push_back(id);
        mViews.emplace(component, id);
        return id;
    }

    Store& mStore;
    const std::map<std::string, CT_OBJECT_ID>& mComponents;
    const NCollection_DataMap<TopoDS_Shape, CT_OBJECT_ID, TopTools_ShapeMapHasher>& mShapes;
    // From component id to the id of its view. It lives as long as the builder, so a second
    // ReadPmi on the same store would make new views.
    std::map<CT_OBJECT_ID, CT_OBJECT_ID> mViews;
};

// STEP files seldom keep the number of decimals: without it the values show
// with the fewest decimals (at most 6) that write them all exactly.
int decimalsNeeded(const std::vector<double>& values)
{
    // Tries 0 to 5 decimals and takes the first at which all scaled values are whole. For 12.5 and
    // 0.25, one decimal gives 125 but 2.5, two give 1250 and 25, so the answer is 2. The small
    // allowance is needed because scaling rounds: 0.07 * 100 is not exactly 7 in doubles. An empty
    // list gives 0.
    for (int decimals = 0; decimals < 6; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        bool exact = true;
        for (double value : values)
            exact = exact &&
                    std::abs(value * scale - std::round(value * scale)) < 1e-6 * std::max(1.0, std::abs(value * scale));
        if (exact)
            return decimals;
    }
    return 6;
}

std::string formatValue(double value)
{
    char text[32];
    // Six significant digits without trailing zeros: 0.050 becomes 0.05, 0.1234567 becomes
    // 0.123457, and 0.00001 turns to exponent form, 1e-05. The longest such text fits the buffer
    // easily.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void readDimension(PmiBuilder& pmi, const Handle(XCAFDoc_DimTolTool) & tool, const TDF_Label& label)
{
    Handle(XCAFDoc_Dimension) attribute;
    if (!label.FindAttribute(XCAFDoc_Dimension::GetID(), attribute))
        return;
    Handle(XCAFDimTolObjects_DimensionObject) object = attribute->GetObject();
    if (object.IsNull())
        return;
    // Chooses both the markup type and the prefix written further down; the other dimension types
    // go out as distances.
    const bool diameter = object->GetType() == XCAFDimTolObjects_DimensionType_Size_Diameter ||
                          object->GetType() == XCAFDimTolObjects_DimensionType_Size_SphericalDiameter;
    const gp_Pnt textPoint = object->HasTextPoint() ? object->GetPointTextAttach()
                             : object->HasPoint()   ? object->GetPoint()
                                                    : gp_Pnt();
    // Without a plane of its own the annotation lies in one facing +Z through the text point, so
    // the text sits at 0, 0 in it.
    const gp_Ax2 plane = object->HasPlane() ? object->GetPlane() : gp_Ax2(textPoint, gp::DZ());
    TDF_LabelSequence first, second;
    tool->GetRefShapeLabel(label, first, second);
    // Both sides of the dimension are referred to. The first side leads, so its component is
    // preferred as the owner.
    first.Append(second);
    const CT_OBJECT_ID id =
        pmi.annotation(first, diameter ? "MARKUP_DIMENSION_DIAMETER" : "MARKUP_DIMENSION_DISTANCE", plane);
    if (id == 0)
        return;
    pmi.properties(id, plane, textPoint, 0);
    const CT_OBJECT_ID properties = pmi.branch(id, "DimensionProperties");
    pmi.real(properties, "Value", object->GetValue());
    const CT_OBJECT_ID main = pmi.branch(properties, "MainValue");
    pmi.integer(main, "FakeOption", 0);
    int integral = 0, decimals = 0;
    object->GetNbOfDecimalPlaces(integral, decimals);
    std::vector<double> shown{object->GetValue()};
    // One precision serves the value and its tolerances, so the tolerances have a say in it: 20
    // with +0.1 and -0.05 needs two decimals, not none.
    if (object->IsDimWithPlusMinusTolerance())
        shown.insert(shown.end(), {object->GetUpperTolValue(), object->GetLowerTolValue()});
    // A stated count of 0 looks the same as none stated, so both are worked out from the values.
    pmi.integer(main, "Precisions", decimals > 0 ? decimals : decimalsNeeded(shown));
    if (object->IsDimWithPlusMinusTolerance()) {
        const double upper = object->GetUpperTolValue(), lower = object->GetLowerTolValue();
        pmi.real(main, "ToleranceUpperValue", upper);
        pmi.real(main, "ToleranceLowerValue", lower);
        // Limits of equal size, such as +0.1 and -0.1, are marked for merging; +0.1 and -0.05 are
        // not.
        pmi.boolean(pmi.branch(main, "ToleranceFormat"), "MergeSameTolerances", std::abs(upper) == std::abs(lower));
    }
    if (diameter)
        pmi.text(pmi.path(main, {"Texts", "Prefix"}), "<DIAMETER/>");
    // Lines need both measured points. With a at (0, 0), b at (40, 0) and the text at (20, 15),
    // the first witness line runs from (0, 0) to (0, 15), straight up to the text's height; the
    // second gets only its start, (40, 0).
    if (object->HasPoint() && object->HasPoint2()) {
        const gp_XY a = PmiBuilder::local(plane, object->GetPoint()), b = PmiBuilder::local(plane, object->GetPoint2());
        const gp_XY t = PmiBuilder::local(plane, textPoint);
        const CT_OBJECT_ID firstLine = pmi.branch(id, "FirstDimensionLine");
        const CT_OBJECT_ID witness = pmi.branch(firstLine, "WitnessLine");
        const CT_OBJECT_ID start = pmi.branch(witness, "StartPoint");
        pmi.real(start, "X", a.X()), pmi.real(start, "Y", a.Y());
        const CT_OBJECT_ID end = pmi.branch(witness, "EndPoint");
        pmi.real(end, "X", a.X()), pmi.real(end, "Y", t.Y());
        pmi.boolean(firstLine, "SymbolSide", true);
        const CT_OBJECT_ID secondLine = pmi.branch(id, "SecondDimensionLine");
        const CT_OBJECT_ID secondStart = pmi.path(secondLine, {"WitnessLine", "StartPoint"});
        pmi.real(secondStart, "X", b.X()), pmi.real(secondStart, "Y", b.Y());
        pmi.boolean(secondLine, "SymbolSide", true);
    }
}

std::string datumName(const TDF_Label& label)
{
    Handle(XCAFDoc_Datum) datum;
    if (!label.FindAttribute(XCAFDoc_Datum::GetID(), datum))
        return std::string();
    Handle(XCAFDimTolObjects_DatumObject) object = datum->GetObject();
    // The attribute's own name counts only when there is no datum object; an object without a name
    // gives an empty string.
    Handle(TCollection_HAsciiString) name = object.IsNull() ? datum->GetName() : object->GetName();
    return name.IsNull() ? std::string() : std::string(name->ToCString());
}

void readTolerance(PmiBuilder& pmi, const Handle(XCAFDoc_DimTolTool) & tool, const TDF_Label& label)
{
    Handle(XCAFDoc_GeomTolerance) attribute;
    if (!label.FindAttribute(XCAFDoc_GeomTolerance::GetID(), attribute))
        return;
    Handle(XCAFDimTolObjects_GeomToleranceObject) object = attribute->GetObject();
    if (object.IsNull())
        return;
    const gp_Pnt textPoint = object->HasPointText() ? object->GetPointTextAttach()
                             : object->HasPoint()   ? object->GetPoint()
                                                    : gp_Pnt();
    const gp_Ax2 plane = object->HasPlane() ? object->GetPlane() : gp_Ax2(textPoint, gp::DZ());
    TDF_LabelSequence first, second;
    tool->GetRefShapeLabel(label, first, second);
    first.Append(second);
    const CT_OBJECT_ID id = pmi.annotation(first, "MARKUP_TOLERANCE", plane);
    if (id == 0)
        return;
    pmi.properties(id, plane, textPoint, 51);
    const CT_OBJECT_ID line = pmi.path(id, {"Lines", "item"});
    pmi.integer(line, "Type", toleranceCode(object->GetType()));
    pmi.text(pmi.path(line, {"Value", "Text"}), formatValue(object->GetValue()));
    // Datums read from a file hang on the tolerance through their datum
    // objects; those attached in the document directly through the plain link.
    TDF_LabelSequence datums;
    if (!tool->GetDatumWithObjectOfTolerLabels(label, datums) || datums.IsEmpty())
        tool->GetDatumOfTolerLabels(label, datums);
    const char* slots[] = {"Primary", "Secondary", "Tertiary"};
    int slot = 0;
    // One "Datums" branch: repeated branches would read back as a list.
    CT_OBJECT_ID datumBranch = 0;
    // A slot is used up only by a named datum, so A, an unnamed one and B fill Primary and
    // Secondary without a gap. Named datums past the third are left out.
    for (const TDF_Label& datum : datums) {
        if (slot == 3)
            break;
        const std::string name = datumName(datum);
        if (name.empty())
            continue;
        // Made at the first named datum, so a tolerance without any has no such branch.
        if (datumBranch == 0)
            datumBranch = pmi.branch(line, "Datums");
        pmi.text(pmi.path(datumBranch, {slots[slot++], "Text"}), name);
    }
}

void readDatum(PmiBuilder& pmi, const Handle(XCAFDoc_DimTolTool) & tool, const TDF_Label& label)
{
    Handle(XCAFDoc_Datum) attribute;
    if (!label.FindAttribute(XCAFDoc_Datum::GetID(), attribute))
        return;
    Handle(XCAFDimTolObjects_DatumObject) object = attribute->GetObject();
    gp_Pnt textPoint;
    gp_Ax2 plane;
    if (!object.IsNull() && object->HasPointText())
        textPoint = object->GetPointTextAttach();
    // A missing datum object does not end the reading here, as it does for dimensions and
    // tolerances: the name can still come from the attribute, and the text point stays at the
    // origin.
    plane = !object.IsNull() && object->HasPlane() ? object->GetPlane() : gp_Ax2(textPoint, gp::DZ());
    TDF_LabelSequence first, second;
    tool->GetRefShapeLabel(label, first, second);
    first.Append(second);
    const CT_OBJECT_ID id = pmi.annotation(first, "MARKUP_DATUM", plane);
    if (id == 0)
        return;
    pmi.properties(id, plane, textPoint, 52);
    pmi.text(pmi.branch(id, "Text"), datumName(label));
}

} // namespace

// Objects named by the two maps must already be in the store, since their ids are used as indexes
// without a check.
void ReadPmi(Store& store, const Handle(TDocStd_Document) & document,
             const std::map<std::string, CT_OBJECT_ID>& components,
             const NCollection_DataMap<TopoDS_Shape, CT_OBJECT_ID, TopTools_ShapeMapHasher>& shapes)
{
    Handle(XCAFDoc_DimTolTool) tool = XCAFDoc_DocumentTool::DimTolTool(document->Main());
    if (tool.IsNull())
        return;
    PmiBuilder pmi(store, components, shapes);
    // One try spans all three passes: a failure in the third dimension keeps the first two, and
    // whatever the third already hung on its view, but skips the remaining labels of every kind.
    try {
        TDF_LabelSequence labels;
        tool->GetDimensionLabels(labels);
        for (const TDF_Label& label : labels)
            readDimension(pmi, tool, label);
        labels.Clear();
        tool->GetGeomToleranceLabels(labels);
        for (const TDF_Label& label : labels)
            readTolerance(pmi, tool, label);
        labels.Clear();
        tool->GetDatumLabels(labels);
        for (const TDF_Label& label : labels)
            readDatum(pmi, tool, label);
    } catch (const Standard_Failure&) {
        // What was read stays: a damaged GD&T record must not lose the model.
    }
}

} // namespace cadkernel
