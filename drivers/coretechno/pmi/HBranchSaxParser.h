#pragma once

#include "drivers/coretechno/oxCoreTechnoInterface.h"
#include "system/oxVariant.h"

#include <deque>
#include <string>

namespace ox {

// Receives a walk over one kernel attribute tree, branch by branch and leaf by
// leaf. Every call but endDocument answers whether the walk goes on.
class HBranchSaxParser {
public:
    using Id = oxCoreTechnoInterface::Id;

    virtual ~HBranchSaxParser() = default;
    virtual bool startDocument(const char* name, const oxVariantMapImpl& metadata, const char* type) = 0;
    virtual bool startBranch(const char* name) = 0;
    virtual bool endBranch() = 0;
    virtual void endDocument() = 0;
    virtual bool onDouble(const char* name, double value) = 0;
    virtual bool onString(const char* name, const char* value) = 0;
    virtual bool onBool(const char* name, bool value) = 0;
    virtual bool onMatrix(const char* name, const double* values) = 0;
    virtual bool onGeometry(const char* name, Id value) = 0;
};

// Copies an attribute tree into a variant map tree: branches become maps under
// their field names, leaves values. Repeated field names gather into lists,
// so a kernel list of one item and of several read back alike through the
// "collect" readers of the PMI builder.
class HBranchSaxParserToVariant : public HBranchSaxParser {
public:
    explicit HBranchSaxParserToVariant(oxCoreTechnoInterface* ctInterface);

    // Walks node, the index-th child of parent, and reports it. A tree
    // deeper than kMaxDepth branches (a cyclic one included) or of more than
    // kMaxNodes nodes in one document (a child that cannot be fetched counts
    // too) is refused: the walk stops with false and the document's result
    // is empty.
    bool parseNode(Id parent, unsigned index, Id node);

    static constexpr unsigned kMaxDepth = 256;
    static constexpr unsigned kMaxNodes = 200000;

    bool startDocument(const char* name, const oxVariantMapImpl& metadata, const char* type) override;
    bool startBranch(const char* name) override;
    bool endBranch() override;
    void endDocument() override {}
    bool onDouble(const char* name, double value) override;
    bool onString(const char* name, const char* value) override;
    bool onBool(const char* name, bool value) override;
    bool onMatrix(const char* name, const double* values) override;
    bool onGeometry(const char* name, Id value) override;

    // The root map, moved out: call once, after the walk. Empty after a
    // refused walk.
    oxVariantMapImpl takeResult();
    bool refused() const { return mRefused; }

private:
    struct Record {
        std::string name;
        oxVariantMapImpl entries;
    };

    void insertLeaf(const char* name, oxVariant value);
    bool walk(Id parent, unsigned index, Id node, unsigned depth);
    bool refuse(const char* why);

    oxCoreTechnoInterface* mInterface;
    std::deque<Record> mStack;
    unsigned mNodes = 0;
    bool mRefused = false;
};

} // namespace ox
