/*
 * Holds the face culling settings as plain fields, with the enumerations that are streamed by
 * value and the tables of their names.
 */
#pragma once

#include "scenegraph/states/oxGlobalState.h"

#include <cstdint>
#include <string>

namespace ox {

// Face culling of older streams.
class oxCullState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    // The values are part of the stream format and index the name tables, so existing entries have
    // to keep their numbers; the _QUANTITY entries give the table sizes, 2 each.
    enum FrontMode { FT_CCW, FT_CW, FRONTMODE_QUANTITY };
    enum CullMode { CT_FRONT, CT_BACK, CULLMODE_QUANTITY };
    static const char* const ms_aacFrontMode[2];
    static const char* const ms_aacCullMode[2];

    oxCullState();
    ~oxCullState() override = default;

    OX_NO_CONTROLLERS_NO_NAME()

    StateType GetStateType() const override { return CULL; }

    bool GetEnabled() const { return mEnabled; }
    void SetEnabled(bool value) { mEnabled = value; }
    FrontMode GetFrontFace() const { return mFrontFace; }
    void SetFrontFace(FrontMode value) { mFrontFace = value; }
    CullMode GetCullFace() const { return mCullFace; }
    void SetCullFace(CullMode value) { mCullFace = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    // A new state culls back faces and takes counter-clockwise as front; Save writes these
    // defaults as true, 0 and 1.
    bool mEnabled = true;
    FrontMode mFrontFace = FT_CCW;
    CullMode mCullFace = CT_BACK;
};

} // namespace ox
