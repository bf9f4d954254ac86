// The analyser's copy of an unchanged tree: every change it depends on
// between two frames makes the next analysis what a fresh analyser gives,
// and frames over the copy give what walks of the tree give.
#include "../model/kydLodFixture.h"

#include "kernel/analysis/kydSceneGraphAnalyzer.h"
#include "kernel/renderer/SingleLODPolicy.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "system/ConcurrentPool.h"
#include "system/oxSystemUtils.h"

#include <functional>
#include <set>
#include <vector>

namespace kyd::test {
namespace {

using Statistics = kydSceneGraphAnalyzer::Statistics;

// The parts of a frame compared between two analysers. The visible set is a multiset, so the order
// in which pool threads deliver nodes does not matter but a node delivered twice does. It holds
// addresses, so outcomes compare only within one environment's tree.
struct CopyOutcome {
    std::multiset<const ox::oxSpatial*> visible;
    Statistics statistics;
    float dMin = 0.0f;
    float dMax = 0.0f;
    std::vector<const ox::oxSpatial*> choices; // of the watched level-of-detail nodes

    // Compares all members, near and far planes included, with exact float equality: a frame over
    // the copy has to reach the same bits as a walk, not merely close values.
    bool operator==(const CopyOutcome&) const = default;
};

class SceneAnalyzerCopy : public KernelLibraryTest {
protected:
    kydSceneGraphAnalyzer& analyzer(LodEnvironment& env) { return env.renderer().getSceneGraphAnalyzer(); }

    // A frame in which only the camera moved.
    static void cameraFrame(LodEnvironment& env, kydSceneGraphAnalyzer& subject)
    {
        // The flags left by earlier work are cleaned before the camera's is raised. In the other
        // order the cleaning would take the camera's flag away too.
        ox::oxScene* scene = env.renderer().getScene();
        scene->Clean_Flags();
        scene->setDirty(0x10, false, false);
        subject.updateController(nullptr);
    }

    // The near and far planes are the analysis's output: every analysis
    // compared starts from the same frustum.
    static CopyOutcome analyse(LodEnvironment& env, kydSceneGraphAnalyzer& subject, const Wm4::Vector3<float>& eye,
                               const std::vector<ox::oxLODNode*>& watched)
    {
        env.placeCamera(eye, true);
        cameraFrame(env, subject);
        // Copied out at once, since the next analysis moves the camera's planes again and
        // analyseFresh destroys its analyser on return.
        CopyOutcome outcome{{subject.getVisibleSet().begin(), subject.getVisibleSet().end()},
                            subject.getStatistics(),
                            env.camera().GetDMin(),
                            env.camera().GetDMax(),
                            {}};
        // The chosen child is stored on the node, which all analysers of the tree share, so it has
        // to be read before another one runs.
        for (const ox::oxLODNode* node : watched)
            outcome.choices.push_back(node->getCurrentChild());
        return outcome;
    }

    // What an analyser that never saw the tree before makes of it.
    static CopyOutcome analyseFresh(LodEnvironment& env, const Wm4::Vector3<float>& eye,
                                    const std::vector<ox::oxLODNode*>& watched, SingleLODPolicy* policy)
    {
        // It works on the same tree as the analyser under test and leaves its own choices on the
        // nodes. Callers therefore take the tested outcome first and the fresh one second.
        kydSceneGraphAnalyzer fresh(&env.application());
        fresh.setLODPolicy(policy);
        return analyse(env, fresh, eye, watched);
    }

    // Brings an analyser to the point where it works from its copy: one frame that applies the
    // instance states and so walks, then quiet frames in which it can copy. Instance states,
    // policy and x-ray have to be set before this call.
    static void settle(LodEnvironment& env, kydSceneGraphAnalyzer& subject)
    {
        env.modelRoot()->setDirty(0x1000000, false, false);
        subject.updateController(nullptr);
        cameraFrame(env, subject);
        cameraFrame(env, subject);
    }
};

// Text for failure messages only. It leaves out the watched choices and prints six decimals, so
// two outcomes that differ only there, or in which nodes are visible, read the same.
std::string describeOutcome(const CopyOutcome& outcome)
{
    const Statistics& s = outcome.statistics;
    return "visible " + std::to_string(outcome.visible.size()) + ", leaves " + std::to_string(s.leafInstanceCount) +
           ", shown " + std::to_string(s.displayedInstanceCount) + ", selected " +
           std::to_string(s.selectedInstanceCount) + ", triangles " + std::to_string(s.triangleCount) + "/" +
           std::to_string(s.displayedTriangleCount) + "/" + std::to_string(s.displayedSimplifiedTriangleCount) +
           ", near " + std::to_string(outcome.dMin) + ", far " + std::to_string(outcome.dMax);
}

// Two instances under an assembly and one under the root, all in view; each
// row changes one thing the copy holds between two frames, by the setter
// that other code uses. A setter that left the copy standing would keep the
// frame before the change.
TEST_F(SceneAnalyzerCopy, EveryChangeBetweenTwoFramesGivesWhatAFreshAnalyserGives)
{
    struct Scene {
        oxDMInstanceId assembly, first, second, third;
        // The cast is unchecked: it holds once makeLODs has run, which each row does before the
        // first call.
        ox::oxLODNode* lod(LodEnvironment& env, oxDMInstanceId id) const
        {
            return static_cast<ox::oxLODNode*>(env.manager().getInstanceSpatial(id));
        }
        RendererMetaData* metadata(LodEnvironment& env, oxDMInstanceId id) const
        {
            return ox::oxStaticCast<RendererMetaData>(
                env.manager().getInstanceSpatial(id)->findMetadata(RendererMetaData::MetadataTypeId));
        }
        // Child 0 is the full level; a simplified one is attached as child 1.
        ox::oxGeometry* fullLevel(LodEnvironment& env, oxDMInstanceId id) const
        {
            return static_cast<ox::oxGeometry*>(lod(env, id)->getChild(0));
        }
    };
    // One change, run against a newly built environment after the copy exists and before the next
    // frame.
    struct Row {
        const char* name;
        std::function<void(LodEnvironment&, const Scene&)> change;
        // False for a change the analysis itself undoes.
        bool changesTheOutcome = true;
    };
    // Made before the copy is, so that only the change itself can tell it.
    ox::oxPointer<RendererMetaData> ghostedMetadata(new RendererMetaData);
    // Held outside the loop, like the two objects around it, so these stay alive while each row's
    // environment is built and destroyed. Three indices make the one triangle.
    ox::oxPointer<ox::oxIndexBuffer> oneTriangle(new ox::oxIndexBuffer(3, ox::oxIndexBuffer::IBT_32));
    ox::oxPointer<ox::oxGeometry> lighter = makeGrid(1);
    const Row rows[] = {
        {"hidden by its culling mode",
         [](LodEnvironment& env, const Scene& s) { env.manager().getInstanceSpatial(s.first)->setCullingMode(1); }},
        {"moved out of view",
         [](LodEnvironment& env, const Scene& s) {
             // The instance sits under an assembly at x -1, so a local x of 40 puts it at world x
             // 39 and only 6 deep, far to the side of the view.
             env.manager().getInstanceSpatial(s.second)->editLocalTransform(true).SetTranslate({40, 0, 0});
             env.update();
         }},
        {"ghosted", [](LodEnvironment& env, const Scene& s) { s.metadata(env, s.first)->setGhosted(true); }},
        {"selected", [](LodEnvironment& env, const Scene& s) { s.metadata(env, s.third)->setSelected(true); }},
        {"metadata replaced",
         [&](LodEnvironment& env, const Scene& s) {
             // The new metadata already carries its instance id and ghosted mark, so no setter
             // runs on it here: the only sign of the change is that the node holds another object.
             env.manager().getInstanceSpatial(s.first)->setMetadata(ghostedMetadata.get());
         }},
        {"index buffer swapped",
         [&](LodEnvironment& env, const Scene& s) { s.fullLevel(env, s.second)->setIndexBuffer(oneTriangle.get()); }},
        {"index count lowered",
         [](LodEnvironment& env, const Scene& s) { s.fullLevel(env, s.third)->getIndexBuffer()->SetIndexQuantity(3); }},
        {"index buffer resized",
         [](LodEnvironment& env, const Scene& s) {
             // The buffer changes in place and the geometry keeps the same pointer, so comparing
             // pointers would miss it. A failed assertion leaves only this lambda; the row still
             // goes on to its comparisons.
             ASSERT_TRUE(s.fullLevel(env, s.third)->getIndexBuffer()->resizeIndexBuffer(6));
         }},
        {"instance unreachable",
         [](LodEnvironment& env, const Scene& s) { env.database().setReachableInstance(s.second, false); }},
        {"simplified level attached",
         [&](LodEnvironment& env, const Scene& s) {
             // Both levels share the instance's metadata. It is set while the geometry is still
             // outside the tree, so attaching it is the only change the tree sees.
             lighter->setMetadata(s.lod(env, s.first)->findMetadata(RendererMetaData::MetadataTypeId));
             s.lod(env, s.first)->attachLODChild(1, lighter.get());
         }},
        {"level chosen elsewhere",
         [](LodEnvironment& env, const Scene& s) {
             ox::oxSpatial* chosen = nullptr;
             // Only the effect on the node matters, chosen is not read. The next analysis has to
             // put its own choice back, so the outcome equals the one before and the row expects
             // no difference.
             s.lod(env, s.first)->computeVisibleLOD(&env.camera(), nullptr, chosen);
         },
         false},
        {"simplified view", [](LodEnvironment& env, const Scene&) { env.renderer().setSimplificationView(1); }},
        {"hidden space",
         [](LodEnvironment& env, const Scene&) { env.renderer().setVisibleSpace(oxDMRenderer::HiddenSpace); }},
    };
    // Each row builds its own environment, so no change reaches the next row.
    for (const Row& row : rows) {
        LodEnvironment env;
        ASSERT_TRUE(env.ready);
        Scene scene;
        const oxDMComponentId small = env.addComponent(makeGrid(1).get());
        const oxDMComponentId large = env.addComponent(makeGrid(3).get());
        scene.assembly = env.addInstance(env.addAssemblyComponent(), {}, {-1, 0, -6});
        // In world space the three stand at (-1, 0, -6), (-0.5, -1, -6) and (0, 0.5, -5), in front
        // of a camera at the origin.
        scene.first = env.addInstance(small, scene.assembly, {0, 0, 0});
        scene.second = env.addInstance(large, scene.assembly, {0.5f, -1, 0});
        scene.third = env.addInstance(large, {}, {0, 0.5f, -5});
        ASSERT_TRUE(env.makeLODs());
        env.update();
        // Done in every row and before settling, so that the row which installs this metadata
        // changes nothing else.
        ghostedMetadata->setInstanceId(scene.first);
        ghostedMetadata->setGhosted(true);
        const std::vector<ox::oxLODNode*> watched = {scene.lod(env, scene.first), scene.lod(env, scene.second),
                                                     scene.lod(env, scene.third)};
        kydSceneGraphAnalyzer& subject = analyzer(env);
        settle(env, subject);
        // Without a copy in use the row would compare one walk with another and prove nothing.
        ASSERT_TRUE(subject.analysedCopyLastFrame()) << "case " << row.name;
        const CopyOutcome before = analyse(env, subject, Wm4::Vector3<float>::ZERO, watched);

        row.change(env, scene);
        // The frame right after the change, then the one that copies again.
        for (int frame = 0; frame < 2; ++frame) {
            // The tested analyser goes first: the fresh one writes to the same nodes and could
            // otherwise repair what a stale copy had left wrong.
            const CopyOutcome after = analyse(env, subject, Wm4::Vector3<float>::ZERO, watched);
            const CopyOutcome expected =
                analyseFresh(env, Wm4::Vector3<float>::ZERO, watched, env.renderer().getLODPolicy());
            EXPECT_EQ(after, expected) << "case " << row.name << ", frame " << frame << ": " << describeOutcome(after)
                                       << " instead of " << describeOutcome(expected);
            // Guards against a row whose change has no visible effect, which would pass even if
            // the copy were never renewed.
            if (frame == 0 && row.changesTheOutcome) {
                EXPECT_NE(after, before) << "case " << row.name << " changes nothing";
            }
        }
        // The change may cost a walk, but by the second frame the analyser has to be back on a
        // copy.
        EXPECT_TRUE(subject.analysedCopyLastFrame()) << "case " << row.name;
    }
}

// Shows level 1 up close and level 0 from afar: a policy that asks the
// camera, whose choice the copy cannot keep.
class NearLevelPolicy : public SingleLODPolicy {
public:
    ox::oxSpatial* selectItem(ox::oxLODNode* node, const ox::oxCamera* camera) const override
    {
        // Measured to the centre of the node's world bound, so the answer changes with the camera
        // while the tree stands still.
        const float distance = (node->getWorldBound().getCenter() - camera->GetLocation()).Length();
        // Exactly 7 counts as far, and a node with a single child shows level 0 at any distance.
        // From the eye at the origin the grid below, about 8 deep, shows level 0 throughout; from
        // (0, 0, -7.5) the nearest leaves with two levels show level 1.
        const int level = distance < 7.0f && node->getNbChildren() > 1 ? 1 : 0;
        // A node without children has no level 0 either and gives null.
        return node->getNbChildren() > level ? node->getChild(level) : nullptr;
    }
};

// A grid of assemblies around the view, large enough to spread over the pool
// in pieces, with instances hidden, ghosted and selected and x-ray on:
// frames over the copy from several places give what walks give, with one
// pool thread and with eight.
TEST_F(SceneAnalyzerCopy, FramesOverTheCopyGiveWhatWalksGive)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMComponentId grid = env.addComponent(makeGrid(2, 0.3f).get());
    const oxDMComponentId group = env.addAssemblyComponent();
    std::vector<oxDMInstanceId> leaves;
    // 48 assemblies in 8 columns and 6 rows, x from -8 to 6 and y from -6 to 4, with 64 leaves
    // each: 3072 leaves.
    for (int i = 0; i < 48; ++i) {
        const oxDMInstanceId assembly =
            env.addInstance(group, {}, {2.0f * float(i % 8) - 8.0f, 2.0f * float(i / 8) - 6.0f, -8});
        for (int j = 0; j < 64; ++j)
            leaves.push_back(
                env.addInstance(grid, assembly, {0.2f * float(j % 8), 0.2f * float(j / 8), -0.1f * float(j % 3)}));
    }
    ASSERT_TRUE(env.makeLODs());
    std::vector<ox::oxPointer<ox::oxGeometry>> lighter;
    // Every fifth leaf gets a second level, 615 in all. As 64 is no multiple of 5, their places
    // differ from one assembly to the next.
    for (size_t i = 0; i < leaves.size(); i += 5) {
        auto* lod = static_cast<ox::oxLODNode*>(env.manager().getInstanceSpatial(leaves[i]));
        lighter.push_back(makeGrid(1, 0.3f));
        lighter.back()->setMetadata(lod->findMetadata(RendererMetaData::MetadataTypeId));
        lod->attachLODChild(1, lighter.back().get());
    }
    env.update();
    // Hidden, ghosted and selected; the odd assembly selected whole.
    std::vector<uint64_t> states((leaves.back().id + 16) / 16, 0);
    // Four bits per instance, sixteen instances per word: id 37 goes to word 2, shifted by 20. The
    // state is or-ed in, so each id may be set only once. The vector is sized by the last leaf,
    // which relies on ids growing in the order of creation.
    auto setState = [&](uint32_t id, uint64_t state) { states[id / 16] |= state << (4 * (id % 16)); };
    // The first matching divisor wins: id 35 is hidden although 5 divides it too, id 15 is
    // ghosted, id 9 selected, id 11 left plain.
    for (const oxDMInstanceId leaf : leaves)
        setState(leaf.id, leaf.id % 7 == 0 ? 1 : leaf.id % 5 == 0 ? 2 : leaf.id % 3 == 0 ? 4 : 0);
    // A step of 128 leaves is two assemblies, so this takes the first leaf of every second one and
    // selects its parent. The leaves' own states stay as they are.
    for (size_t i = 0; i < leaves.size(); i += 128)
        setState(env.database().getParentInstanceId(leaves[i]).id, 4);
    // Only hands the words over; the first frame of settle in each row applies them.
    env.application().setInstanceState(states);
    const std::vector<Wm4::Vector3<float>> eyes = {{0, 0, 0},     {3, 1, -2}, {-6, -4, 1},
                                                   {0, 0, -7.5f}, {8, 8, 20}, {0, 0, 40}};

    NearLevelPolicy asksTheCamera;
    struct Row {
        const char* name;
        unsigned threads;
        SingleLODPolicy* policy;
    };
    const Row rows[] = {{"one thread, fixed level", 1, env.renderer().getLODPolicy()},
                        {"eight threads, fixed level", 8, env.renderer().getLODPolicy()},
                        {"eight threads, level by distance", 8, &asksTheCamera}};
    for (const Row& row : rows) {
        // The pool is global, so it is replaced while no analyser made by this loop exists: those
        // of the previous row ended with its iteration.
        ox::concurrent::DestroyConcurrentPool();
        ox::concurrent::CreateConcurrentPool(row.threads);
        kydSceneGraphAnalyzer subject(&env.application());
        subject.setLODPolicy(row.policy);
        subject.setXRayEnabled(true);
        settle(env, subject);
        for (const Wm4::Vector3<float>& eye : eyes) {
            // No nodes are watched here; a wrong level would have to show in the visible set or
            // the triangle counts.
            const CopyOutcome copied = analyse(env, subject, eye, {});
            EXPECT_TRUE(subject.analysedCopyLastFrame()) << "case " << row.name;
            // The walk that follows, with the marks the copy left.
            std::vector<bool> marks;
            // Read before the walker runs, because it writes its x-ray marks to the same metadata.
            for (const oxDMInstanceId leaf : leaves)
                marks.push_back(ox::oxStaticCast<RendererMetaData>(env.manager().getInstanceSpatial(leaf)->findMetadata(
                                                                       RendererMetaData::MetadataTypeId))
                                    ->isXRay());
            // A new walker for every eye: its first frame has no earlier walk to compare with, so
            // it cannot use a copy. The tested analyser must still hold its copy at the next eye,
            // after the walker has been over the tree.
            kydSceneGraphAnalyzer walker(&env.application());
            walker.setLODPolicy(row.policy);
            walker.setXRayEnabled(true);
            const CopyOutcome walked = analyse(env, walker, eye, {});
            EXPECT_FALSE(walker.analysedCopyLastFrame());
            EXPECT_EQ(copied, walked) << "case " << row.name << ", eye " << eye.X() << " " << eye.Y() << " " << eye.Z()
                                      << ": " << describeOutcome(copied) << " instead of " << describeOutcome(walked);
            for (size_t i = 0; i < leaves.size(); ++i)
                EXPECT_EQ(marks[i],
                          ox::oxStaticCast<RendererMetaData>(env.manager().getInstanceSpatial(leaves[i])->findMetadata(
                                                                 RendererMetaData::MetadataTypeId))
                              ->isXRay())
                    << "case " << row.name << ", instance " << leaves[i].id;
            // Two empty views would be equal as well, so each eye has to see something.
            EXPECT_GT(copied.visible.size(), 0u);
        }
    }
    // Gives later tests in the process a pool of the usual size. The fatal assertions all come
    // before the loop, so none can skip this once the pool has been replaced.
    ox::concurrent::DestroyConcurrentPool();
    ox::concurrent::CreateConcurrentPool(unsigned(ox::oxSystemUtils::GetIdealThreadCount()));
}

// The copy is taken by a frame that finds the tree as the last walk left
// it: a tree changing at every frame is walked. A frame that applies the
// instance states walks, and keeps the copy when nothing changed.
TEST_F(SceneAnalyzerCopy, ATreeIsCopiedOnceAFrameFindsItAsTheLastWalkLeftIt)
{
    LodEnvironment env;
    ASSERT_TRUE(env.ready);
    const oxDMInstanceId id = env.addInstance(env.addComponent(makeGrid(1).get()), {}, {0, 0, -5});
    ASSERT_TRUE(env.makeLODs());
    env.update();
    kydSceneGraphAnalyzer& subject = analyzer(env);
    ox::oxSpatial* node = env.manager().getInstanceSpatial(id);
    // Positions are absolute, so each call has to pass a new x to be a change. The steps stay
    // within 0.2, which keeps the instance in view.
    auto moveTo = [&](float x) {
        node->editLocalTransform(true).SetTranslate({x, 0, -5});
        env.update();
    };

    struct Step {
        const char* name;
        std::function<void()> before;
        bool states;
        bool copied;
    };
    // The steps form one sequence over one analyser and cannot be reordered: each expectation
    // depends on the frames before it. Both moves walk because each finds the tree changed since
    // the last walk; the still frame then finds it as the second move's walk left it, and copies.
    const Step steps[] = {
        {"states applied", [] {}, true, false},
        {"first quiet frame", [] {}, false, true},
        {"second quiet frame", [] {}, false, true},
        {"states applied again", [] {}, true, false},
        {"quiet after unchanged states", [] {}, false, true},
        {"moved", [&] { moveTo(0.1f); }, false, false},
        {"moved again", [&] { moveTo(0.2f); }, false, false},
        {"still", [] {}, false, true},
    };
    for (const Step& step : steps) {
        step.before();
        if (step.states) {
            env.modelRoot()->setDirty(0x1000000, false, false);
            subject.updateController(nullptr);
        } else {
            cameraFrame(env, subject);
        }
        EXPECT_EQ(subject.analysedCopyLastFrame(), step.copied) << "step " << step.name;
        // The count must be one by either route, so a copy that lost the instance or held it twice
        // fails here.
        EXPECT_EQ(subject.getVisibleSet().size(), 1u) << "step " << step.name;
    }
}

} // namespace
} // namespace kyd::test
