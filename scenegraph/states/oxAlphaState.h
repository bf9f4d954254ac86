/*
 * Holds the blending and alpha test settings as plain fields, together with the enumerations whose
 * integer values go into the stream and the name tables indexed by those values. The setters store
 * the value and do nothing else.
 */
#pragma once

#include "scenegraph/states/oxGlobalState.h"
#include "platform/wm4/Wm4ColorRGBA.h"

#include <cstdint>
#include <string>

namespace ox {

// Alpha blending and testing of older streams. The constant colour is not streamed: a loaded state has (0,0,0,0).
class oxAlphaState : public oxGlobalState {
    OX_DECLARE_RTTI
public:
    // The values are streamed and index ms_aacSrcBlend, so inserting or reordering entries would
    // change the meaning of saved streams and misalign the names. A new entry belongs just before
    // SRCBLENDMODE_QUANTITY, with the table extended to match.
    enum SrcBlendMode {
        SBF_ZERO,
        SBF_ONE,
        SBF_DST_COLOR,
        SBF_ONE_MINUS_DST_COLOR,
        SBF_SRC_ALPHA,
        SBF_ONE_MINUS_SRC_ALPHA,
        SBF_DST_ALPHA,
        SBF_ONE_MINUS_DST_ALPHA,
        SBF_SRC_ALPHA_SATURATE,
        SBF_CONSTANT_COLOR,
        SBF_ONE_MINUS_CONSTANT_COLOR,
        SBF_CONSTANT_ALPHA,
        SBF_ONE_MINUS_CONSTANT_ALPHA,
        SRCBLENDMODE_QUANTITY
    };
    // Numbered separately from SrcBlendMode: 2 is DBF_SRC_COLOR here but SBF_DST_COLOR there, and
    // the constant colour is 8 here but 9 there, so a cast between the two changes the meaning.
    enum DstBlendMode {
        DBF_ZERO,
        DBF_ONE,
        DBF_SRC_COLOR,
        DBF_ONE_MINUS_SRC_COLOR,
        DBF_SRC_ALPHA,
        DBF_ONE_MINUS_SRC_ALPHA,
        DBF_DST_ALPHA,
        DBF_ONE_MINUS_DST_ALPHA,
        DBF_CONSTANT_COLOR,
        DBF_ONE_MINUS_CONSTANT_COLOR,
        DBF_CONSTANT_ALPHA,
        DBF_ONE_MINUS_CONSTANT_ALPHA,
        DSTBLENDMODE_QUANTITY
    };
    // Streamed and used as an index in the same way, from TF_NEVER (0) to TF_ALWAYS (7).
    enum TestMode {
        TF_NEVER,
        TF_LESS,
        TF_EQUAL,
        TF_LEQUAL,
        TF_GREATER,
        TF_NOTEQUAL,
        TF_GEQUAL,
        TF_ALWAYS,
        TESTMODE_QUANTITY
    };
    // The three sizes equal the _QUANTITY enumerators (13, 12 and 8) and have to change with them.
    static const char* const ms_aacSrcBlend[13];
    static const char* const ms_aacDstBlend[12];
    static const char* const ms_aacTestMode[8];

    oxAlphaState();
    ~oxAlphaState() override = default;

    OX_NO_CONTROLLERS_NO_NAME()

    StateType GetStateType() const override { return ALPHA; }

    bool GetBlendEnabled() const { return mBlendEnabled; }
    void SetBlendEnabled(bool value) { mBlendEnabled = value; }
    SrcBlendMode GetSrcBlend() const { return mSrcBlend; }
    void SetSrcBlend(SrcBlendMode value) { mSrcBlend = value; }
    DstBlendMode GetDstBlend() const { return mDstBlend; }
    void SetDstBlend(DstBlendMode value) { mDstBlend = value; }
    bool GetTestEnabled() const { return mTestEnabled; }
    void SetTestEnabled(bool value) { mTestEnabled = value; }
    TestMode GetTest() const { return mTest; }
    void SetTest(TestMode value) { mTest = value; }
    float GetReference() const { return mReference; }
    void SetReference(float value) { mReference = value; }
    const Wm4::ColorRGBA& GetConstantColor() const { return mConstantColor; }
    void SetConstantColor(const Wm4::ColorRGBA& value) { mConstantColor = value; }

    void Load(oxBaseStream& stream, oxLink* link) override;
    void Save(oxBaseStream& stream) const override;
    int64_t GetDiskUsed(const oxBaseStream& stream) const override;
    bool Equals(const oxRttiInterface* other) const override;
    bool Clone(oxRttiInterface*& target) const override;

private:
    bool mBlendEnabled = false;
    // The default factors describe ordinary transparency: a source alpha of 0.25 gives 0.25 of the
    // source plus 0.75 of the destination.
    SrcBlendMode mSrcBlend = SBF_SRC_ALPHA;
    DstBlendMode mDstBlend = DBF_ONE_MINUS_SRC_ALPHA;
    bool mTestEnabled = false;
    // TF_ALWAYS passes whatever the reference is, so mReference matters only once another test is
    // set.
    TestMode mTest = TF_ALWAYS;
    float mReference = 0.0f;
    Wm4::ColorRGBA mConstantColor = Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
};

} // namespace ox
