/*
 * Walks one kernel attribute tree depth first and rebuilds it as nested variant maps. The walk
 * asks the interface what each node is and calls the reporting methods, which work on a stack of
 * open records: the bottom one is the document's root, a branch pushes a record, a leaf lands in
 * the topmost one, and closing a branch folds it into its parent. The node count and the refusal
 * last as long as the parser, so one parser serves one document: startDocument, then parseNode,
 * then takeResult.
 */
#include "drivers/coretechno/pmi/HBranchSaxParser.h"

#include "system/oxLog.h"

#include <cstdint>
#include <string>

namespace ox {

HBranchSaxParserToVariant::HBranchSaxParserToVariant(oxCoreTechnoInterface* ctInterface) : mInterface(ctInterface)
{
    // The root record exists from construction on, so startDocument and leaves outside a branch
    // have a map to write to.
    mStack.emplace_back();
}

bool HBranchSaxParserToVariant::parseNode(Id parent, unsigned index, Id node)
{
    // Depth restarts at 0 with each call while the node count carries on. After a refusal the
    // kernel is not asked again.
    return !mRefused && walk(parent, index, node, 0);
}

bool HBranchSaxParserToVariant::refuse(const char* why)
{
    mRefused = true;
    oxLogObject(oxLogType::WARNING, "cthbranch", oxLog::msInstance, nullptr) << "Attribute tree refused: " << why;
    return false;
}

// The tree comes from a model file through the kernel: its depth is the
// recursion's, and a branch that is its own descendant, or children shared
// between branches, would make the walk endless or exponential.
bool HBranchSaxParserToVariant::walk(Id parent, unsigned index, Id node, unsigned depth)
{
    if (++mNodes > kMaxNodes)
        return refuse("more nodes than an annotation holds");
    if (mInterface->isLeaf(node)) {
        // The field name text is the interface's until its next call: copied first.
        const std::string name = mInterface->getBranchFieldName(parent, index);
        if (mInterface->isNodeOfType(node, "LEAFSTRING"))
            return onString(name.c_str(), mInterface->getStringLeaf(node));
        if (mInterface->isNodeOfType(node, "LEAFINTEGER"))
            return onDouble(name.c_str(), double(mInterface->getIntegerLeaf(node)));
        if (mInterface->isNodeOfType(node, "LEAFDOUBLE"))
            return onDouble(name.c_str(), mInterface->getRealLeaf(node));
        if (mInterface->isNodeOfType(node, "LEAFBOOL"))
            return onBool(name.c_str(), mInterface->getBoolLeaf(node));
        // Whether plain char is signed depends on the platform; through int8_t the byte 0xFF reads
        // as -1 on all of them.
        if (mInterface->isNodeOfType(node, "LEAFCHAR"))
            return onDouble(name.c_str(), double(static_cast<int8_t>(mInterface->getCharLeaf(node))));
        if (mInterface->isNodeOfType(node, "LEAFMATRIX"))
            return onMatrix(name.c_str(), mInterface->getMatrixLeaf(node));
        if (mInterface->isNodeOfType(node, "GEOMETRY"))
            return onGeometry(name.c_str(), mInterface->getGeometryLeaf(node));
        // A leaf of another type is skipped and the walk goes on with its siblings.
        return true;
    }
    if (!mInterface->isBranch(node))
        return true;
    // Tested after the leaf case: branches may sit at depths 0 to 255, and a leaf at depth 256 is
    // still read.
    if (depth >= kMaxDepth)
        return refuse("deeper than an annotation's tree");
    const int count = mInterface->getBranchChildCount(node);
    const std::string name = mInterface->getBranchFieldName(parent, index);
    (void)mInterface->getNodeTypeName(node);
    if (!startBranch(name.c_str()))
        return false;
    for (int i = 0; i < count; ++i) {
        Id child = 0;
        if (!mInterface->getBranchChild(node, unsigned(i), child)) {
            // A branch may claim billions of children it cannot give: each
            // attempt is a visit, or the bound would never be reached.
            if (++mNodes > kMaxNodes)
                return refuse("more nodes than an annotation holds");
            continue;
        }
        // The branches still open stay on the stack here. That does no harm, since a refused
        // document yields an empty map.
        if (!walk(node, unsigned(i), child, depth + 1))
            return false;
    }
    return endBranch();
}

bool HBranchSaxParserToVariant::startDocument(const char* name, const oxVariantMapImpl& metadata, const char* type)
{
    oxVariantMapImpl& top = mStack.back().entries;
    top.insert({"_Name", oxVariant(name ? name : "")});
    top.insert({"_Metadata", oxVariant(metadata)});
    top.insert({"_Type", oxVariant(type ? type : "")});
    return true;
}

bool HBranchSaxParserToVariant::startBranch(const char* name)
{
    mStack.push_back({name ? name : "", oxVariantMapImpl()});
    return true;
}

bool HBranchSaxParserToVariant::endBranch()
{
    // The root record is never closed: an unpaired end is ignored.
    if (mStack.size() < 2)
        return true;
    // Moved out first: pop_back destroys the record, and the parent must be on top before the
    // insertion.
    Record record = std::move(mStack.back());
    mStack.pop_back();
    oxVariant value(oxVariant::MAP);
    value.editMap().swap(record.entries);
    mStack.back().entries.multiInsertAndDestroy(record.name, value, true);
    return true;
}

void HBranchSaxParserToVariant::insertLeaf(const char* name, oxVariant value)
{
    mStack.back().entries.multiInsertAndDestroy(name ? name : "", value, false);
}

bool HBranchSaxParserToVariant::onDouble(const char* name, double value)
{
    insertLeaf(name, oxVariant(value));
    return true;
}

bool HBranchSaxParserToVariant::onString(const char* name, const char* value)
{
    insertLeaf(name, oxVariant(value ? value : ""));
    return true;
}

bool HBranchSaxParserToVariant::onBool(const char* name, bool value)
{
    insertLeaf(name, oxVariant(value));
    return true;
}

bool HBranchSaxParserToVariant::onMatrix(const char* name, const double* values)
{
    // A null matrix is stored as the identity, so the entry still exists and its translation is
    // zero.
    static constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    insertLeaf(name, oxVariant(values ? values : kIdentity, 16));
    return true;
}

bool HBranchSaxParserToVariant::onGeometry(const char* name, Id value)
{
    // The variant holds signed integers: an id of 2^63 or more is stored negative, and a cast back
    // to Id restores it.
    insertLeaf(name, oxVariant(int64_t(value)));
    return true;
}

oxVariantMapImpl HBranchSaxParserToVariant::takeResult()
{
    oxVariantMapImpl result;
    // Taken from the front, not the back, so the root is returned even if a branch was left open.
    if (!mRefused)
        result.swap(mStack.front().entries);
    return result;
}

} // namespace ox
