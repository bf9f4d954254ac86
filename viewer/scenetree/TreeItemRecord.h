#pragma once

#include "kernel/database/DMUChunkVector.h"

#include <cstdint>

namespace kyd {

// What the scene tree keeps for one instance id: enough to draw its row
// without asking the model. Twelve bytes, so that millions of instances cost
// tens of megabytes and no widget.
struct TreeItemRecord {
    // States of the two-bit fields.
    static constexpr uint32_t kShown = 0;
    static constexpr uint32_t kHidden = 1;
    static constexpr uint32_t kMixed = 2;

    static constexpr uint32_t kVisibilityMask = 0x3;
    static constexpr uint32_t kGhostMask = 0xC;
    static constexpr uint32_t kGhostShift = 2;
    static constexpr uint32_t kExpanded = 0x10;
    static constexpr uint32_t kExternalReference = 0x20;
    static constexpr uint32_t kSelected = 0x40;
    static constexpr uint32_t kMoved = 0x80;
    static constexpr uint32_t kTopLevel = 0x300;
    static constexpr uint32_t kLeaf = 0x400;
    static constexpr uint32_t kLoaded = 0x800;
    static constexpr uint32_t kEmpty = 0x1000;
    static constexpr uint32_t kNotBuilt = 0x2000;

    uint32_t material = 0;
    uint32_t depth = 0;
    // The flags with the not-yet-built mark inverted, so that a new record is
    // all zero bytes: the table's chunks then stay on the zero page until a
    // record is written, and a model far smaller than a chunk does not make
    // the whole chunk resident.
    uint32_t storedFlags = 0;

    uint32_t flags() const { return storedFlags ^ kNotBuilt; }
    void setFlags(uint32_t bits) { storedFlags = bits ^ kNotBuilt; }
    uint32_t visibility() const { return storedFlags & kVisibilityMask; }
    uint32_t ghost() const { return (storedFlags & kGhostMask) >> kGhostShift; }
    void setVisibility(uint32_t state) { storedFlags = (storedFlags & ~kVisibilityMask) | (state & 0x3); }
    void setGhost(uint32_t state) { storedFlags = (storedFlags & ~kGhostMask) | ((state & 0x3) << kGhostShift); }
    bool has(uint32_t bits) const { return (flags() & bits) != 0; }
    void set(uint32_t bits, bool on) { setFlags(on ? (flags() | bits) : (flags() & ~bits)); }
    bool isBuilt() const { return !has(kNotBuilt); }
    bool isLeaf() const { return has(kLeaf); }
    bool isExpanded() const { return has(kExpanded); }
};

static_assert(sizeof(TreeItemRecord) == 12, "a record is three 32-bit words");

template <>
struct ChunkZeroDefault<TreeItemRecord> : std::true_type {};

using TreeItemRecordTable = DMUChunkVector<TreeItemRecord>;

// Combines children's two-bit states: all equal gives that state, anything
// else mixed. Each state is counted as a bit (state + 1), so 3 adds nothing.
class TreeStateRollUp {
public:
    void add(uint32_t state) { mBits |= (state & 0x3) + 1; }
    bool empty() const { return mBits == 0; }
    uint32_t result() const { return (mBits - 1) & 0x3; }

private:
    uint32_t mBits = 0;
};

} // namespace kyd
