/*
 * Holds two flags and a compare mode, with a name but no controllers. The setters store what they
 * are given, and Load and Save carry the flags and the mode through a stream.
 */
#pragma once

#include "scenegraph/states/oxGlobalState.h"

#include <cstdint>
#include <string>

namespace ox {

// Depth-buffer state of older streams. Unlike the other legacy states it keeps a name, written with the object part.
class oxZBufferState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    // The numeric value is what Save writes, so the entries must keep their order.
    // ms_aacCompareMode lists the names in the same order: CF_LEQUAL is 3 and its name stands at
    // index 3.
    enum CompareMode {
        CF_NEVER,
        CF_LESS,
        CF_EQUAL,
        CF_LEQUAL,
        CF_GREATER,
        CF_NOTEQUAL,
        CF_GEQUAL,
        CF_ALWAYS,
        COMPAREMODE_QUANTITY
    };
    static const char* const ms_aacCompareMode[8];

    oxZBufferState();
    ~oxZBufferState() override = default;

    // Controllers are not supported: the count stays 0, lookups give null, and attaching or
    // detaching reports false.
    int GetControllerQuantity() const override { return 0; }
    oxController* GetController(int) const override { return nullptr; }
    void SetControllerQuantity(int) override {}
    bool SetController(int, oxController*) override { return false; }
    bool AttachController(oxController*) override { return false; }
    bool DetachController(oxController*) override { return false; }
    void DetachAllControllers() override {}
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    StateType GetStateType() const override { return ZBUFFER; }

    bool GetEnabled() const { return mEnabled; }
    void SetEnabled(bool value) { mEnabled = value; }
    bool GetWritable() const { return mWritable; }
    void SetWritable(bool value) { mWritable = value; }
    CompareMode GetCompare() const { return mCompare; }
    void SetCompare(CompareMode value) { mCompare = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    // These defaults, both flags on and CF_LEQUAL, hold until a setter, Load or Clone replaces
    // them.
    bool mEnabled = true;
    bool mWritable = true;
    CompareMode mCompare = CF_LEQUAL;
    std::string mName;
};

} // namespace ox
