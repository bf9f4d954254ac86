/*
 * Sends six kinds of render state through a save and a load and compares the result with the
 * original, then pins down the exact bytes of one record. The table in stateRows supplies a
 * changed state, its type and its record size, and one loop runs the same checks on each row:
 * type, round trip, size and cloning. The second test builds a cull record by hand and shows which
 * alpha fields a file does not keep.
 */
#include "scenegraph/states/oxAlphaState.h"
#include "scenegraph/states/oxCullState.h"
#include "scenegraph/states/oxPolygonOffsetState.h"
#include "scenegraph/states/oxStencilState.h"
#include "scenegraph/states/oxWireframeState.h"
#include "scenegraph/states/oxZBufferState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ox;
using namespace ox::test;

namespace {

// One case of the round trip test. make returns a new, unowned state, which the caller must take
// into an oxPointer. recordSize counts only the bytes the state adds to those of oxObject.
struct StateRow {
    const char* name;
    std::function<oxGlobalState*()> make; // a state with non-default fields
    oxGlobalState::StateType type;
    int recordSize;
};

std::vector<StateRow> stateRows()
{
    return {
        {"alpha",
         [] {
             // The constant colour is left alone here: it is not stored, so setting it would make
             // the comparison after the load fail.
             auto* s = new oxAlphaState;
             s->SetBlendEnabled(true);
             s->SetSrcBlend(oxAlphaState::SBF_ONE);
             s->SetTest(oxAlphaState::TF_GEQUAL);
             s->SetReference(0.25f);
             return s;
         },
         oxGlobalState::ALPHA, 18},
        {"cull",
         [] {
             auto* s = new oxCullState;
             s->SetCullFace(oxCullState::CT_FRONT);
             return s;
         },
         oxGlobalState::CULL, 9},
        {"polygon offset",
         [] {
             auto* s = new oxPolygonOffsetState;
             s->SetLineEnabled(true);
             s->SetBias(2.0f);
             return s;
         },
         oxGlobalState::POLYGONOFFSET, 11},
        {"stencil",
         [] {
             auto* s = new oxStencilState;
             s->SetMask(0x0Fu);
             s->SetOnZPass(oxStencilState::OT_INVERT);
             return s;
         },
         oxGlobalState::STENCIL, 29},
        {"wireframe",
         [] {
             auto* s = new oxWireframeState;
             s->SetEnabled(true);
             return s;
         },
         oxGlobalState::WIREFRAME, 1},
        {"depth buffer",
         [] {
             auto* s = new oxZBufferState;
             s->SetCompare(oxZBufferState::CF_GREATER);
             // The only row that sets a name, which gives the name comparison after the load
             // something to work on.
             s->SetName("zb");
             return s;
         },
         oxGlobalState::ZBUFFER, 6},
    };
}

} // namespace

TEST(LegacyRenderStates, EveryStateRoundTripsAndClones)
{
    // No fixture starts the scene graph in these tests, so the factories are set up here, before
    // anything is loaded.
    ensureSceneTestFactories();
    for (const StateRow& row : stateRows()) {
        oxPointer<oxGlobalState> state = row.make();
        EXPECT_EQ(state->GetStateType(), row.type) << "case " << row.name;
        std::vector<oxPointer<oxObject>> loaded;
        // 0x6001E is version 6.30: 6 in the upper half and 0x1E = 30 in the lower.
        ASSERT_TRUE(loadStream(saveStream({state.get()}, 0x6001E), loaded)) << "case " << row.name;
        ASSERT_EQ(loaded.size(), 1u) << "case " << row.name;
        EXPECT_TRUE(loaded[0]->Equals(state.get())) << "case " << row.name;
        EXPECT_EQ(loaded[0]->GetName(), state->GetName()) << "case " << row.name;
        oxBaseStream sizes;
        sizes.SetVersion(oxStreamVersion(6, 30));
        // The qualified call bypasses the override and gives the base part alone, so the
        // difference is the state's own share. For cull that is one byte and two 4-byte integers,
        // 1 + 4 + 4 = 9.
        EXPECT_EQ(state->GetDiskUsed(sizes) - state->oxObject::GetDiskUsed(sizes), row.recordSize)
            << "case " << row.name;

        // A null target makes Clone create the object, which the caller then has to own.
        oxRttiInterface* clone = nullptr;
        ASSERT_TRUE(state->Clone(clone)) << "case " << row.name;
        oxPointer<oxObject> owned = static_cast<oxObject*>(clone);
        EXPECT_TRUE(clone->Equals(state.get())) << "case " << row.name;
        oxPointer<oxCullState> other = new oxCullState;
        // Cloning into an existing object of another type must be refused. The cull row is left
        // out because its target would have the right type.
        if (!state->IsExactly(oxCullState::TYPE)) {
            oxRttiInterface* target = other.get();
            EXPECT_FALSE(state->Clone(target)) << "case " << row.name;
        }
    }
}

TEST(LegacyRenderStates, RecordBytesAndWhatIsNotStored)
{
    ensureSceneTestFactories();
    oxPointer<oxCullState> cull = new oxCullState;
    oxTestRecordWriter expected(0x6001E);
    expected.header("VEB 6.30");
    expected.topLevel();
    // The object's own address identifies the record, so the expected bytes have to be built from
    // the same live object that is saved.
    expected.record("oxCore.oxCullState", reinterpret_cast<uintptr_t>(cull.get()), [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u8(1);
        r.i32(0);
        r.i32(1);
    });
    EXPECT_EQ(saveStream({cull.get()}, 0x6001E), expected.bytes());

    oxPointer<oxAlphaState> alpha = new oxAlphaState;
    alpha->SetConstantColor(Wm4::ColorRGBA(1, 1, 1, 1));
    alpha->SetName("ignored");
    // Alpha states drop a name as soon as it is set, not just when they are saved.
    EXPECT_EQ(alpha->GetName(), "");
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(loadStream(saveStream({alpha.get()}, 0x6001E), loaded));
    EXPECT_FALSE(loaded[0]->Equals(alpha.get())) << "the constant colour comes back as zero";
    EXPECT_EQ(static_cast<oxAlphaState*>(loaded[0].get())->GetConstantColor(), Wm4::ColorRGBA(0, 0, 0, 0));
}
