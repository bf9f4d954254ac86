/*
 * Reads the PMI of a component into annotation views and ties together the annotations that refer
 * to the same geometry. readAnnotationMetadata goes through the views; for each annotation,
 * parseAnnotation turns the kernel's branch into a variant tree and has a builder make the
 * annotation object from it. Once a view is complete, updateAnnotationGeometryReferences numbers
 * its groups from the entity ids that parseAnnotation stored. Kernel lists are handles here:
 * nextListItem steps through them until it answers 0, and releaseList gives them back.
 */
#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "drivers/coretechno/detail/oxCaoSession.h"
#include "drivers/coretechno/pmi/HBranchSaxParser.h"
#include "drivers/coretechno/pmi/PmiAnnotationBuilder.h"

#include "scenegraph/annotation/oxAnnotationMetaData.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/annotation/oxAnnotationView.h"

#include <cmath>
#include <numeric>
#include <set>

namespace ox {

namespace {

// One symbol with all its spellings; several keys may lead to the same text, as "<DEGREE/>" and
// "<$s>" both give the degree sign.
struct SymbolRow {
    const char* text;
    // An initializer_list does not own its elements, so rows belong in the static table: a copy of
    // a temporary row would outlive its keys.
    std::initializer_list<const char*> keys;
};

// The markup of the PMI texts of several CAD systems: each system spells the
// same symbol its own way.
const SymbolRow kSymbolRows[] = {
    {"<", {"<LOWER/>"}},
    {">", {"<GREATER/>"}},
    {"\u23E4", {"<STRAIGHT/>", "<GTOL-STRAIGHT>", "<GGTOL-STRAIGHT>", "<IGTOL-STRAIGHT>"}},
    {"\u2330", {"<TOTALRUNOUT/>", "<&15>", "<GTOL-TRUN>", "<GGTOL-TRUN>", "<IGTOL-TRUN>"}},
    {"\u00B1", {"<PLUSMINUS/>", "<$t>", "<MOD-PM>", "<R>"}},
    {"\u00B0", {"<DEGREE/>", "<$s>", "<MOD-DEG>"}},
    {"\u24C1", {"<LEASTMATERIAL/>", "<E>", "<MOD-LMC>", "<L>"}},
    {"\u2126", {"<OHM/>", "<GWLD-HEAT>"}},
    {"\u2220", {"<ANGULAR/>", "<&7>", "<GTOL-ANGULAR>", "<GGTOL-ANGULAR>", "<IGTOL-ANGULAR>"}},
    {"\u2194", {"<ARROW/>", "<#h>", "<GTOL-BETW>"}},
    {"\u23E5", {"<FLATNESS/>", "<&2>", "<GTOL-FLAT>", "<GGTOL-FLAT>", "<IGTOL-FLAT>"}},
    {"\u2313", {"<SURFPROFILE/>", "<&6>", "<GTOL-SPROF>", "<GGTOL-SPROF>", "<IGTOL-SPROF>"}},
    {"\u25CB", {"<CIRCULAR/>", "<&3>", "<GTOL-CIRC>", "<GGTOL-CIRC>", "<IGTOL-CIRC>"}},
    {"\u2225", {"<PARALLEL/>", "<&9>", "<GTOL-PARA>", "<GGTOL-PARA>", "<IGTOL-PARA>"}},
    {"\u232D", {"<CYLINDRIC/>", "<&4>", "<GTOL-CYL>", "<GGTOL-CYL>", "<IGTOL-CYL>"}},
    {"\u2197", {"<CIRCULARRUNOUT/>", "<&13>", "<GTOL-SRUN>", "<GGTOL-SRUN>", "<IGTOL-SRUN>"}},
    {"\u232F", {"<SYMMETRY/>", "<&12>", "<GTOL-SYMMETRY>", "<GGTOL-SYMMETRY>", "<IGTOL-SYMMETRY>"}},
    {"\u2316", {"<POSITION/>", "<&10>", "<GTOL-POSI>", "<GGTOL-POSI>", "<IGTOL-POSI>"}},
    {"\u2312", {"<LINEPROFILE/>", "<&5>", "<GTOL-LPROF>", "<GGTOL-LPROF>", "<IGTOL-LPROF>"}},
    {"\u27C2", {"<PERPENDICULAR/>", "<&8>", "<LAY-PERP>", "<GTOL-PERP>", "<GGTOL-PERP>", "<IGTOL-PERP>"}},
    {"\u24C2", {"<MAXMATERIAL/>", "<M>", "<MOD-MMC>"}},
    {"\u00D8", {"<DIAMETER/>", "<O>", "<HOLE-DIAM>", "<MOD-DIAM>"}},
    {"\u25A1", {"<SQUARE/>", "<#F>", "<MOD-BOX>"}},
    {"\u24C5", {"<PROJTOLZONE/>", "<P>", "<MOD-PTZ>"}},
    {"\u25CE", {"<CONCENTRIC/>", "<&11>", "<GTOL-CONC>", "<GGTOL-CONC>", "<IGTOL-CONC>"}},
    {"\u24C8", {"<NOACTUALSIZE/>", "<MOD-FMX>"}},
    {"\u24C9", {"<TANGENTPLANE/>", "<&T>", "<T>", "<MOD-TANP>"}},
    {"\u24BB", {"<FREESTATE/>", "<&F>", "<MOD-FREES>", "<F>"}},
    {"\u2334", {"<COUNTERBORE/>", "<#B>", "<HOLE-SPOT>"}},
    {"\u2335", {"<COUNTERSUNK/>", "<#C>", "<HOLE-SINK>"}},
    {"\u21A7", {"<DEPTH/>", "<#D>", "<HOLE-DEPTH>"}},
    {"\u2332", {"<CONICALTAPER/>"}},
    {"\u2333", {"<SLOPE/>"}},
    {"\u24BA", {"<ENVELOPE/>", "<MOD-EP>"}},
    {"\u00B5", {"<MICRO/>"}},
    {"\u24CA", {"<UNEQUALLY/>"}},
};

// Each component multiplied by 1 / length; a null vector stays null.
Wm4::Vector3<float> normalised(const Wm4::Vector3<float>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Avoids dividing by zero. For other vectors, (0, 3, 4) has length 5 and becomes about (0,
    // 0.6, 0.8).
    if (length == 0)
        return Wm4::Vector3<float>(0, 0, 0);
    const float inverse = 1.0f / length;
    return Wm4::Vector3<float>(v[0] * inverse, v[1] * inverse, v[2] * inverse);
}

} // namespace

// emplace leaves an existing key alone, so an entry already in the map, or an earlier row with the
// same key, wins.
void oxCaoFillSymbolTable(std::map<std::string, std::string>& symbols)
{
    for (const SymbolRow& row : kSymbolRows)
        for (const char* key : row.keys)
            symbols.emplace(key, row.text);
}

void oxCaoMeshDriver::readAnnotationMetadata(Id componentId, oxPointer<oxAnnotationMetaData>& metadata)
{
    // The session exists during a load alone, so the null test has to come before its flag is
    // read.
    if (!mSession || !mSession->mLoadAnnotations)
        return;
    const uint32_t views = mInterface->getComponentViews(componentId);
    if (views == 0)
        return;
    // An object handed in by the caller is kept, and the new views are appended to it.
    if (!metadata)
        metadata = new oxAnnotationMetaData;
    for (Id viewId = mInterface->nextListItem(views); viewId != 0; viewId = mInterface->nextListItem(views)) {
        if (!mInterface->isView(viewId))
            continue;
        oxPointer<oxAnnotationView> view(new oxAnnotationView);
        const char* name = mInterface->getObjectName(viewId);
        view->SetName(name ? name : "");
        Wm4::Vector3<float> origin, normal, axis;
        mInterface->getViewPlane(viewId, origin, normal, axis);
        view->origin = origin;
        view->normal = normalised(normal);
        view->axis = normalised(axis);
        const uint32_t annotations = mInterface->getViewAnnotations(viewId);
        // A handle of 0 means there is no list, so there is nothing to release and the view is
        // dropped.
        if (annotations == 0)
            continue;
        oxVariantListImpl* originals = nullptr;
        if (mSession->mReturnOriginalAnnotationData) {
            view->metadata["hbranch"] = oxVariant(oxVariant::LIST);
            // Points into the view's own metadata, so the "hbranch" entry must not be replaced or
            // removed while the annotations are read.
            originals = &view->metadata["hbranch"].editList();
        }
        for (Id annotation = mInterface->nextListItem(annotations); annotation != 0;
             annotation = mInterface->nextListItem(annotations))
            parseAnnotation(annotation, view->annotations, originals);
        mInterface->releaseList(annotations);
        // Annotations can be rejected one by one, so a view may end up empty despite its list. It
        // is dropped, together with any original trees gathered for it.
        if (view->annotations.empty())
            continue;
        // Runs per view, so group numbers start at 1 again in each view and mean nothing across
        // views.
        updateAnnotationGeometryReferences(view->annotations);
        metadata->editViews().push_back(view);
    }
    mInterface->releaseList(views);
}

// Appends at most one object. An annotation is left out when it is not a branch, when the builder
// makes nothing of it, or when it is a text with neither lines nor leaders.
void oxCaoMeshDriver::parseAnnotation(Id annotationId, std::vector<oxPointer<oxAnnotationInterface>>& annotations,
                                      oxVariantListImpl* originals)
{
    if (!mInterface->isBranch(annotationId))
        return;
    const char* rawName = mInterface->getObjectName(annotationId);
    const std::string name = rawName ? rawName : "";
    oxVariantMapImpl properties;
    readNameValuePairs(annotationId, 7, properties);
    readNameValuePairs(annotationId, 5, properties);
    const std::string type = mInterface->getNodeTypeName(annotationId);

    oxVariantMapImpl tree;
    {
        HBranchSaxParserToVariant reader(mInterface);
        if (reader.startDocument(name.c_str(), properties, type.c_str())) {
            const int count = mInterface->getBranchChildCount(annotationId);
            for (int i = 0; i < count; ++i) {
                // A child that cannot be fetched is skipped, whereas a parseNode that answers
                // false ends the loop; what was read up to then stays in the tree.
                Id child = 0;
                if (!mInterface->getBranchChild(annotationId, unsigned(i), child))
                    continue;
                if (!reader.parseNode(annotationId, unsigned(i), child))
                    break;
            }
        }
        tree = reader.takeResult();
    }
    // Stored before the object is built, so originals also keeps the trees of annotations dropped
    // below. Its positions therefore need not match those in annotations.
    if (originals)
        originals->push_back(oxVariant(tree));

    oxPointer<oxAnnotationInterface> object;
    {
        // The builder gets plain pointers to the symbol table and the tree, so both have to live
        // until build returns.
        PmiAnnotationBuilder builder;
        builder.symbols = &mSymbols;
        builder.tree = &tree;
        object = builder.build();
    }
    if (!object)
        return;
    uint8_t rgb[3];
    // Without a colour from the kernel, the object keeps the one it was built with.
    if (mInterface->getObjectColor(annotationId, rgb))
        object->editColor() = Wm4::Vector3<unsigned char>(rgb[0], rgb[1], rgb[2]);

    // The set drops repeated ids and sorts them: 9, 4, 9 is stored as 4, 9.
    std::set<Id> entities;
    const uint32_t geometry = mInterface->getAnnotationGeometry(annotationId);
    for (Id id = mInterface->nextListItem(geometry); id != 0; id = mInterface->nextListItem(geometry))
        entities.insert(id);
    mInterface->releaseList(geometry);
    oxVariant& referenced = object->editMetadata()["ReferencedEntities"];
    // A list that is already there is extended; anything else under this key is replaced. An
    // annotation without entities still gets an empty list.
    if (referenced.getType() != oxVariant::LIST)
        referenced = oxVariant(oxVariant::LIST);
    for (Id id : entities)
        referenced.editList().push_back(oxVariant(int64_t(id)));

    // A text that is empty after trimming is still kept when it has leaders or measure leaders,
    // since those remain to be shown.
    if (auto* annotationText = dynamic_cast<oxAnnotationText*>(object.get())) {
        annotationText->trim(false, true);
        if (annotationText->lines.empty() && object->getLeaders().empty() && object->getMeasureLeaders().empty())
            return;
    }
    annotations.push_back(object);
}

// Sharing is transitive. With entity lists {5}, {7}, {5, 7} and {9}, the third annotation joins
// the first through 5 and the second through 7, so these three get group 1. The fourth stands
// alone and gets no "AnnotationGroup" entry.
void oxCaoMeshDriver::updateAnnotationGeometryReferences(std::vector<oxPointer<oxAnnotationInterface>>& annotations)
{
    // Union-find over the annotations, joined through the first annotation
    // seen for each entity: one pass over the entity lists.
    std::vector<std::size_t> parent(annotations.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    // Follows the parents up to the entry that is its own parent. Each step also links the entry
    // to its grandparent, which shortens the path for later lookups.
    auto root = [&parent](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // Marks the annotations that have an entity list; the others take no part in the counting and
    // get no number.
    std::vector<bool> listed(annotations.size(), false);
    std::map<int64_t, std::size_t> owner;
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        const oxVariant* entities = annotations[i]->getMetadata().findPath("ReferencedEntities");
        if (!entities || entities->getType() != oxVariant::LIST)
            continue;
        listed[i] = true;
        for (const oxVariant& entity : entities->getList()) {
            auto [at, inserted] = owner.emplace(entity.toInteger(), i);
            // owner holds the first annotation seen with the entity, which may have been joined to
            // another since, so its root is looked up anew.
            if (!inserted)
                parent[root(i)] = root(at->second);
        }
    }
    // Counted after all joins, because a root found earlier could still have been linked below
    // another one.
    std::map<std::size_t, std::size_t> sizes;
    for (std::size_t i = 0; i < annotations.size(); ++i)
        if (listed[i])
            ++sizes[root(i)];
    std::map<std::size_t, int64_t> numbers;
    for (std::size_t i = 0; i < annotations.size(); ++i) {
        if (!listed[i] || sizes[root(i)] < 2)
            continue;
        // The size is read before the insertion, so the first group gets 1 and the next one 2. For
        // a root already numbered, emplace changes nothing and at gives its existing number.
        auto [at, inserted] = numbers.emplace(root(i), int64_t(numbers.size()) + 1);
        annotations[i]->editMetadata()["AnnotationGroup"] = oxVariant(at->second);
    }
}

} // namespace ox
