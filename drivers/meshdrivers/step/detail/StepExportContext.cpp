/*
 * Turns a node tree into product structure entities, written as they are built.
 * writeContextEntities comes first, since later entities refer to its units, contexts and identity
 * placement; exportNode then walks the tree, and writeProductCategories lists the products it
 * collected. Ids tie everything together: one can be reserved early, referred to, and written
 * later. mDefinitionIds lets nodes with a common instance definition share one product. Many
 * writes are not checked on the spot, because an error sticks in the writer and is tested later.
 */
#include "drivers/meshdrivers/step/detail/StepExportContext.h"

#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/metadata/oxInstanceMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/nodes/oxXRefNode.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"

#include "platform/wm4/Wm4Matrix4.h"

#include <cmath>
#include <ctime>

namespace ox::step {

namespace {

oxVariant ref(const Part21WriterUserData& id)
{
    return id.toVariant();
}

// Without the wrapper the text would be a string variant and come out as 'METRE' instead of
// .METRE. in the file.
oxVariant enumValue(const char* value)
{
    return Part21WriterUserData(std::string(value)).toVariant();
}

oxVariant vec3(double x, double y, double z)
{
    const double values[3] = {x, y, z};
    return oxVariant(values, 3);
}

// Even one id makes a list, (#12), which an attribute of aggregate type needs in place of a plain
// #12.
oxVariant refList(std::initializer_list<Part21WriterUserData> ids)
{
    oxVariant::oxVariantListImpl list;
    for (const Part21WriterUserData& id : ids)
        list.push_back(id.toVariant());
    return oxVariant(list);
}

// Nested maps become key paths joined with "/"; a list stays one value under
// its own key, so that its elements become the items of one property.
void flattenValues(const oxVariantMapImpl& map, const std::string& prefix, std::map<std::string, oxVariant>& out)
{
    // {a: {b: 1, c: [2, 3]}, d: 4} gives a/b = 1, a/c = [2, 3] and d = 4. An empty map leaves no
    // trace, and when two paths come out equal the one visited last wins.
    for (const auto& [key, value] : map) {
        if (value.getType() == oxVariant::MAP)
            flattenValues(value.getMap(), prefix + key + "/", out);
        else
            out[prefix + key] = value;
    }
}

} // namespace

Part21WriterUserData StepExportContext::write(const std::vector<std::string>& names, const oxVariantMapImpl& values)
{
    // The id is returned even when the write failed, so callers can go on building references
    // without a test after each entity.
    const Part21WriterUserData id = writer.generateEntityId();
    // A failure sticks in the writer; the end of the file reports it.
    (void)writer.writeEntity(names, values, id);
    return id;
}

// Call it once per context, after the header: mUnits is appended to, so a second call would list
// the units twice.
bool StepExportContext::writeContextEntities(const oxWorldUnitsMetaData* units)
{
    oxVariantMapImpl v;
    v["application"] = "digital mock up";
    const Part21WriterUserData application = write("application_context", v);

    // v is emptied between entities because the writer would silently take a leftover value, such
    // as name, for an attribute of the same name.
    v = {};
    v["status"] = "international standard";
    v["application_interpreted_model_schema_name"] = "automotive_design";
    v["application_protocol_year"] = int64_t(2003);
    v["application"] = ref(application);
    write("application_protocol_definition", v);

    v = {};
    v["name"] = "DMU";
    v["discipline_type"] = "visualization";
    v["frame_of_reference"] = ref(application);
    mProductContextId = write("product_context", v);

    v = {};
    v["name"] = "part definition";
    v["life_cycle_stage"] = "support";
    v["frame_of_reference"] = ref(application);
    mProductDefinitionContextId = write("product_definition_context", v);

    v = {};
    v["name"] = "KORVANE";
    write("organization", v);
    v = {};
    v["name"] = "id owner";
    write("organization_role", v);
    // The organization assignment is left out: it would assign the owner to no
    // item, and its items are a SET [1:?], so readers reject an empty one.

    v = {};
    v["source_id"] = Part21WriterUserData(Part21WriterUserData::DotIdentifier).toVariant();
    mExternalSourceId = write("external_source", v);

    // The unit labels the scene's own numbers; nothing is scaled.
    const char* prefix = nullptr;
    if (units) {
        // Each tolerance is a thousandth of its factor, wide enough for a value that came from a
        // float. 0.01 misses the first two factors by 0.99 and 0.09 and gives CENTI; 0.0254
        // matches none, so the file is labelled in metres with a warning.
        const double s = units->getValue();
        if (std::fabs(s - 1.0) < 0.001)
            prefix = nullptr;
        else if (std::fabs(s - 0.1) < 0.0001)
            prefix = "DECI";
        else if (std::fabs(s - 0.01) < 0.00001)
            prefix = "CENTI";
        else if (std::fabs(s - 0.001) < 0.000001)
            prefix = "MILLI";
        else
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << "Fail to deduce scene unit, file will be exported in meter";
    }
    v = {};
    v["name"] = enumValue("METRE");
    // For plain metres the key stays out, and the writer puts "$" for the optional prefix.
    if (prefix)
        v["prefix"] = enumValue(prefix);
    mUnits.push_back(ref(write(std::vector<std::string>{"length_unit", "si_unit"}, v)));
    v = {};
    v["name"] = enumValue("RADIAN");
    mUnits.push_back(ref(write(std::vector<std::string>{"plane_angle_unit", "si_unit"}, v)));
    v = {};
    v["name"] = enumValue("STERADIAN");
    mUnits.push_back(ref(write(std::vector<std::string>{"solid_angle_unit", "si_unit"}, v)));

    v = {};
    v["context_identifier"] = "";
    v["context_type"] = "";
    v["coordinate_space_dimension"] = int64_t(3);
    v["units"] = oxVariant(mUnits);
    mGeometricContextId =
        write(std::vector<std::string>{"geometric_representation_context", "global_unit_assigned_context"}, v);

    v = {};
    v["name"] = "zero_3d_point";
    v["coordinates"] = vec3(0, 0, 0);
    const Part21WriterUserData origin = write("cartesian_point", v);
    v = {};
    v["name"] = "";
    v["direction_ratios"] = vec3(0, 0, 1);
    const Part21WriterUserData zAxis = write("direction", v);
    v["direction_ratios"] = vec3(1, 0, 0);
    const Part21WriterUserData xAxis = write("direction", v);
    v = {};
    v["name"] = "identity";
    v["location"] = ref(origin);
    v["axis"] = ref(zAxis);
    v["ref_direction"] = ref(xAxis);
    mIdentityPlacementId = write("axis2_placement_3d", v);
    v = {};
    v["name"] = "";
    v["transform_item_1"] = ref(mIdentityPlacementId);
    v["transform_item_2"] = ref(mIdentityPlacementId);
    // Leads from the identity placement to itself, so it moves nothing; children with an identity
    // transform share it.
    mIdentityTransformationId = write("item_defined_transformation", v);

    v = {};
    v["product_data_type"] = "geometry";
    mDocumentTypeId = write("document_type", v);
    v = {};
    v["name"] = "file system";
    v["description"] = "access context";
    mIdentificationRoleId = write("identification_role", v);
    v = {};
    v["name"] = "mandatory";
    mObjectRoleId = write("object_role", v);
    return true;
}

bool StepExportContext::writeProductCategories()
{
    // A category's products are a SET [1:?]: a category that would list no
    // product is left out, with its relationship, so the file stays readable.
    auto category = [&](const char* name, oxVariant::oxVariantListImpl& products) {
        // Stays Undefined when there are no products, which the code below reads as "no such
        // category".
        Part21WriterUserData id;
        if (!products.empty()) {
            oxVariantMapImpl v;
            v["name"] = name;
            v["products"] = oxVariant(products);
            id = write("product_related_product_category", v);
        }
        products = {};
        return id;
    };
    const Part21WriterUserData part = category("part", mPartProducts);
    const Part21WriterUserData detail = category("detail", mDetailProducts);
    const Part21WriterUserData assembly = category("assembly", mAssemblyProducts);
    // Without the part category the relationships would have no parent to refer to.
    if (part.getType() == Part21WriterUserData::Undefined)
        return true;
    for (const Part21WriterUserData& sub : {detail, assembly}) {
        if (sub.getType() == Part21WriterUserData::Undefined)
            continue;
        oxVariantMapImpl v;
        v["name"] = "";
        v["category"] = ref(part);
        v["sub_category"] = ref(sub);
        write("product_category_relationship", v);
    }
    return true;
}

void StepExportContext::writePlacement(const oxGenericTransformation<float>& transform,
                                       Part21WriterUserData& transformation, Part21WriterUserData& placement)
{
    // Saves five entities for each child that sits at its parent's origin unrotated.
    if (transform.IsIdentity()) {
        transformation = mIdentityTransformationId;
        placement = mIdentityPlacementId;
        return;
    }
    Wm4::Matrix4<float> m;
    transform.GetHomogeneous(m);
    oxVariantMapImpl v;
    v["name"] = "";
    // The matrix works on row vectors: rows 0 and 2 are the images of the x and z axes, and row 3
    // is the translation. The y axis is not written, because an axis2_placement_3d derives it from
    // the other two. A pure move by (5, 0, 0) gives the directions (1, 0, 0) and (0, 0, 1) and the
    // point (5, 0, 0).
    v["direction_ratios"] = vec3(m(0, 0), m(0, 1), m(0, 2));
    const Part21WriterUserData xAxis = write("direction", v);
    v["direction_ratios"] = vec3(m(2, 0), m(2, 1), m(2, 2));
    const Part21WriterUserData zAxis = write("direction", v);
    v = {};
    v["name"] = "";
    v["coordinates"] = vec3(m(3, 0), m(3, 1), m(3, 2));
    const Part21WriterUserData location = write("cartesian_point", v);
    v = {};
    v["name"] = "";
    v["location"] = ref(location);
    v["axis"] = ref(zAxis);
    v["ref_direction"] = ref(xAxis);
    placement = write("axis2_placement_3d", v);
    v = {};
    v["name"] = "";
    // Item 1 belongs to the child's representation and item 2 to the parent's, matching rep_1 and
    // rep_2 in exportNode; swapped, they would describe the inverse move.
    v["transform_item_1"] = ref(mIdentityPlacementId);
    v["transform_item_2"] = ref(placement);
    transformation = write("item_defined_transformation", v);
}

bool StepExportContext::writeValueItem(const std::string& name, const oxVariant& value, Part21WriterUserData& id)
{
    // Reserved before the value is looked at, so a date item has a lower number than the date and
    // time entities it refers to.
    id = writer.generateEntityId();
    oxVariantMapImpl v;
    v["name"] = name;
    const char* entity = "descriptive_representation_item";
    switch (value.getType()) {
    case oxVariant::UNKNOWN: entity = "null_representation_item"; break;
    case oxVariant::INTEGER:
        entity = "integer_representation_item";
        v["the_value"] = value.toInteger();
        break;
    case oxVariant::REAL:
        entity = "real_representation_item";
        v["the_value"] = value.toReal();
        break;
    case oxVariant::BOOL:
        entity = "boolean_representation_item";
        v["the_value"] = value.toBool();
        break;
    case oxVariant::DATETIME: {
        entity = "date_time_representation_item";
        // Milliseconds become whole seconds, so a fraction is dropped: 86400000 gives 86400, which
        // is the 2nd of January 1970, 00:00:00 UTC.
        const std::time_t seconds = std::time_t(value.toDateTime().mTime / 1000);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        oxVariantMapImpl d;
        // std::tm counts years from 1900 and months from 0, but days from 1: year 70, month 0, day
        // 2 become 1970, 1 and 2.
        d["year_component"] = int64_t(utc.tm_year + 1900);
        d["day_component"] = int64_t(utc.tm_mday);
        d["month_component"] = int64_t(utc.tm_mon + 1);
        const Part21WriterUserData date = write("calendar_date", d);
        oxVariantMapImpl z;
        // setInteger fixes the type; a bare 0 is also a null pointer constant in C++.
        z["hour_offset"].setInteger(0);
        z["sense"] = enumValue("EXACT");
        const Part21WriterUserData zone = write("coordinated_universal_time_offset", z);
        oxVariantMapImpl t;
        t["hour_component"] = int64_t(utc.tm_hour);
        t["minute_component"] = int64_t(utc.tm_min);
        t["second_component"] = double(utc.tm_sec);
        t["zone"] = ref(zone);
        const Part21WriterUserData time = write("local_time", t);
        v["date_component"] = ref(date);
        v["time_component"] = ref(time);
        break;
    }
    // Strings land here, and so do vectors as well as maps and lists inside a list, all as the
    // text of toString.
    default: v["description"] = value.toString(); break;
    }
    return writer.writeEntity(entity, v, id);
}

bool StepExportContext::writeMetadataProperty(const std::string& name, const oxVariant& value,
                                              const Part21WriterUserData& productDefinition)
{
    oxVariantMapImpl v;
    v["context_identifier"] = "";
    v["context_type"] = "external";
    const Part21WriterUserData context = write("representation_context", v);
    const Part21WriterUserData representation = writer.generateEntityId();
    oxVariant::oxVariantListImpl items;
    // Each item carries the property's name: a/c with [2, 3] gives one representation with two
    // integer items, both named a/c.
    auto addItem = [&](const oxVariant& item) {
        Part21WriterUserData id;
        if (!writeValueItem(name, item, id))
            return false;
        items.push_back(ref(id));
        return true;
    };
    if (value.getType() == oxVariant::LIST) {
        for (const oxVariant& element : value.getList())
            if (!addItem(element))
                return false;
    } else if (!addItem(value)) {
        return false;
    }
    v = {};
    v["name"] = "value";
    v["items"] = oxVariant(items);
    v["context_of_items"] = ref(context);
    if (!writer.writeEntity("representation", v, representation))
        return false;
    v = {};
    v["name"] = name;
    v["definition"] = ref(productDefinition);
    const Part21WriterUserData property = write("property_definition", v);
    v = {};
    v["definition"] = ref(property);
    v["used_representation"] = ref(representation);
    write("property_definition_representation", v);
    return !writer.isWriteError();
}

bool StepExportContext::exportNode(oxSpatial* spatial, ProductIds** ids)
{
    // Tested on entry for each node, so a cancel request or an earlier write error ends the walk
    // at the next node and fails the save.
    if (!spatial || (notifier && notifier->shouldCancel()) || writer.isWriteError())
        return false;
    auto* node = oxStaticCast<oxNode>(spatial);
    if (!node) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Step driver : Unsupported spatial " << spatial->GetType().GetName();
        return true;
    }
    // Nodes with the same instance definition id get one key, so only the first one met is
    // written, with its name, metadata and children; a later one takes over the stored ids. A node
    // without such an id is its own key.
    const void* key = node;
    if (auto* instance = oxStaticCast<oxInstanceMetaData>(node->findMetadata(oxInstanceMetaData::MetadataTypeId)))
        if (instance->getInstanceDefId())
            key = instance->getInstanceDefId();
    if (auto found = mDefinitionIds.find(key); found != mDefinitionIds.end()) {
        *ids = &found->second;
        return true;
    }
    // entry is used again after the recursive calls below have added entries, so the container
    // must not move its elements; std::map meets that.
    ProductIds& entry = mDefinitionIds[key];
    *ids = &entry;
    const std::string& name = node->GetName();

    oxVariantMapImpl v;
    v["id"] = name;
    v["name"] = name;
    v["frame_of_reference"] = refList({mProductContextId});
    const Part21WriterUserData product = write("product", v);
    mPartProducts.push_back(ref(product));
    mDetailProducts.push_back(ref(product));
    v = {};
    v["id"] = name;
    v["of_product"] = ref(product);
    const Part21WriterUserData formation = write("product_definition_formation", v);
    v = {};
    v["id"] = name;
    v["formation"] = ref(formation);
    v["frame_of_reference"] = ref(mProductDefinitionContextId);
    const Part21WriterUserData definition = write("product_definition", v);
    entry.productDefinition = definition;

    if (auto* semantic = oxStaticCast<oxSemanticMetaData>(node->findMetadata(oxSemanticMetaData::MetadataTypeId))) {
        const oxPointer<oxSemanticMetaData> held(semantic);
        std::map<std::string, oxVariant> flat;
        flattenValues(semantic->get(), std::string(), flat);
        for (const auto& [key, value] : flat)
            if (!writeMetadataProperty(key, value, definition))
                return false;
    }

    v = {};
    v["name"] = name;
    v["definition"] = ref(definition);
    const Part21WriterUserData shape = write("product_definition_shape", v);
    // Reserved now because the document property and the children's relationships refer to it; it
    // can only be written at the end, when its items are known.
    const Part21WriterUserData representation = writer.generateEntityId();
    oxVariant::oxVariantListImpl items;
    // Transformations into a parent start from this placement, so it must be among the items of
    // the representation being placed.
    items.push_back(ref(mIdentityPlacementId));

    if (auto* xref = oxStaticCast<oxXRefNode>(node)) {
        // A reference is a leaf: its path is written as a document, and its children are not
        // visited.
        const std::string& path = xref->getUtf8FilePath();
        v = {};
        v["id"] = path;
        v["name"] = path;
        v["description"] = path;
        v["kind"] = ref(mDocumentTypeId);
        const Part21WriterUserData file = write("document_file", v);
        v = {};
        v["name"] = "digital";
        v["represented_document"] = ref(file);
        write("document_representation_type", v);
        v = {};
        v["assigned_id"] = path;
        v["role"] = ref(mIdentificationRoleId);
        v["source"] = ref(mExternalSourceId);
        v["items"] = refList({file});
        write("applied_external_identification_assignment", v);
        // This ties the document to the product definition; the property further down ties it to
        // the shape representation.
        v = {};
        v["source"] = path;
        v["assigned_document"] = ref(file);
        v["items"] = refList({definition});
        const Part21WriterUserData reference = write("applied_document_reference", v);
        v = {};
        v["role"] = ref(mObjectRoleId);
        v["item_with_role"] = ref(reference);
        write("role_association", v);
        v = {};
        v["name"] = "external ref";
        v["definition"] = ref(file);
        const Part21WriterUserData property = write("property_definition", v);
        v = {};
        v["definition"] = ref(property);
        v["used_representation"] = ref(representation);
        write("property_definition_representation", v);
    } else {
        for (int i = 0; i < node->getNbChildren(); ++i) {
            oxSpatial* child = node->getChild(i);
            if (!child)
                continue;
            // The index counts null children too, so k is the child's position in the node, not
            // its rank among those written.
            const std::string k = std::to_string(i);
            ProductIds* childIds = nullptr;
            // The child goes first, as the links below need its product definition and shape
            // representation.
            if (!exportNode(child, &childIds) || !childIds)
                return false;
            Part21WriterUserData transformation, placement;
            // The transform is taken from this child even when the product was written for another
            // node. Two nodes that share a definition, at x = 3 and x = 5, give one product, two
            // usages and two placements.
            writePlacement(child->getLocalTransform(), transformation, placement);
            items.push_back(ref(placement));
            // The third child, if unnamed, becomes NAUO_2.
            const std::string occurrence = child->GetName().empty() ? "NAUO_" + k : child->GetName();
            v = {};
            v["id"] = occurrence;
            v["name"] = occurrence;
            v["relating_product_definition"] = ref(definition);
            v["related_product_definition"] = ref(childIds->productDefinition);
            const Part21WriterUserData usage = write("next_assembly_usage_occurrence", v);
            v = {};
            v["name"] = "Link_" + name + "_" + k;
            v["definition"] = ref(usage);
            const Part21WriterUserData link = write("product_definition_shape", v);
            v = {};
            v["name"] = "";
            v["rep_1"] = ref(childIds->shapeRepresentation);
            v["rep_2"] = ref(representation);
            v["transformation_operator"] = ref(transformation);
            const Part21WriterUserData relation =
                write(std::vector<std::string>{"representation_relationship_with_transformation",
                                               "shape_representation_relationship"},
                      v);
            // Joins the geometric side, the relation between the representations, with the product
            // side, the usage, so that a reader knows which occurrence the placement belongs to.
            v = {};
            v["representation_relation"] = ref(relation);
            v["represented_product_relation"] = ref(link);
            write("context_dependent_shape_representation", v);
        }
    }

    v = {};
    v["name"] = name;
    v["items"] = oxVariant(items);
    v["context_of_items"] = ref(mGeometricContextId);
    (void)writer.writeEntity("shape_representation", v, representation);
    // Stored for the parent, which reads it through childIds once this call returns, and for later
    // nodes with the same key.
    entry.shapeRepresentation = representation;
    v = {};
    v["definition"] = ref(shape);
    v["used_representation"] = ref(representation);
    write("shape_definition_representation", v);
    return !writer.isWriteError();
}

} // namespace ox::step
