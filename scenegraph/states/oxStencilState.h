/*
 * Carries stencil test settings between a stream and its accessors. The enumerators serve both as
 * stored values and as indices into the name tables, so their order is part of the data format.
 * The setters store their values without checking or applying them.
 */
#pragma once

#include "scenegraph/states/oxGlobalState.h"

#include <cstdint>
#include <string>

namespace ox {

// Stencil test of older streams.
class oxStencilState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    // The numeric values are streamed: inserting or reordering entries would change the meaning of
    // stored data and shift the names in ms_aacCompare.
    enum CompareFunction {
        CF_NEVER,
        CF_LESS,
        CF_EQUAL,
        CF_LEQUAL,
        CF_GREATER,
        CF_NOTEQUAL,
        CF_GEQUAL,
        CF_ALWAYS,
        // Equals the number of real functions, 8, and so the length of ms_aacCompare. It is a
        // count, not a function.
        COMPAREFUNCTION_QUANTITY
    };
    enum OperationType { OT_KEEP, OT_ZERO, OT_REPLACE, OT_INCREMENT, OT_DECREMENT, OT_INVERT, OPERATIONTYPE_QUANTITY };
    // Indexed by the enum value; the count enumerators lie one past the end of their tables.
    static const char* const ms_aacCompare[8];
    static const char* const ms_aacOperation[6];

    oxStencilState();
    ~oxStencilState() override = default;

    OX_NO_CONTROLLERS_NO_NAME()

    StateType GetStateType() const override { return STENCIL; }

    bool GetEnabled() const { return mEnabled; }
    void SetEnabled(bool value) { mEnabled = value; }
    CompareFunction GetCompare() const { return mCompare; }
    void SetCompare(CompareFunction value) { mCompare = value; }
    uint32_t GetReference() const { return mReference; }
    void SetReference(uint32_t value) { mReference = value; }
    uint32_t GetMask() const { return mMask; }
    void SetMask(uint32_t value) { mMask = value; }
    uint32_t GetWriteMask() const { return mWriteMask; }
    void SetWriteMask(uint32_t value) { mWriteMask = value; }
    OperationType GetOnFail() const { return mOnFail; }
    void SetOnFail(OperationType value) { mOnFail = value; }
    OperationType GetOnZFail() const { return mOnZFail; }
    void SetOnZFail(OperationType value) { mOnZFail = value; }
    OperationType GetOnZPass() const { return mOnZPass; }
    void SetOnZPass(OperationType value) { mOnZPass = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    bool mEnabled = false;
    CompareFunction mCompare = CF_NEVER;
    uint32_t mReference = 0u;
    // Both masks start with all 32 bits set, so by default no bit is masked out.
    uint32_t mMask = 0xFFFFFFFFu;
    uint32_t mWriteMask = 0xFFFFFFFFu;
    // The three operations start as OT_KEEP, whose value is 0.
    OperationType mOnFail = OT_KEEP;
    OperationType mOnZFail = OT_KEEP;
    OperationType mOnZPass = OT_KEEP;
};

} // namespace ox
