/*
 * Checks how oxDMManager derives its axis frames: snapping single axes, choosing the current frame
 * from a reference frame, and turning an oriented box into the object frame. FrameProbe opens the
 * protected operations, and the table rows pair input axes with the expected ones. In the snapped
 * results the three axes form a right-handed set, the third being the first cross the second.
 */
#include "kydLoadFixture.h"

namespace kyd::test {
namespace {

using V = Wm4::Vector3<float>;

// The protected frame operations, reached for the tests.
class FrameProbe : public oxDMManager {
public:
    FrameProbe() : oxDMManager(0, false) {}
    using oxDMManager::getNormalizedAxis;
    using oxDMManager::setOBB;
};

// Packs the three output arguments into a vector, so that a frame can be compared in one check.
std::vector<V> frameAxes(const oxDMManager& manager)
{
    V a, b, c;
    manager.getCurrentFrame(a, b, c);
    return {a, b, c};
}

bool nearFrameAxis(const V& a, const V& b)
{
    return (a - b).Length() < 1e-5f;
}

class ObjectFrame : public KernelLibraryTest {};

TEST_F(ObjectFrame, AxesSnapOnlyStrictlyAboveTheThreshold)
{
    struct Row {
        const char* name;
        V in;
        V out;
        bool snapped;
    };
    // The limit is 0.95 on one component and must be exceeded: 0.95 stays as it is, 0.96 becomes a
    // full axis. The sign is kept, and a vector that does not snap comes back unchanged, not
    // normalised.
    const Row rows[] = {
        {"at the threshold", {0.95f, 0.312f, 0}, {0.95f, 0.312f, 0}, false},
        {"just above", {0.96f, 0.28f, 0}, {1, 0, 0}, true},
        {"minus X", {-0.99f, 0, 0.1f}, {-1, 0, 0}, true},
        {"plus Z", {0.1f, 0, 0.99f}, {0, 0, 1}, true},
        {"oblique", {0.7f, 0.7f, 0.1f}, {0.7f, 0.7f, 0.1f}, false},
    };
    for (const Row& row : rows) {
        // Starts with the opposite of the expected flag, so a call that leaves it unwritten fails.
        bool snapped = !row.snapped;
        EXPECT_EQ(FrameProbe::getNormalizedAxis(row.in, snapped), row.out) << "case " << row.name;
        EXPECT_EQ(snapped, row.snapped) << "case " << row.name;
    }
}

TEST_F(ObjectFrame, CurrentFrameSnapsOntoTheModelAxesOrFallsBackToThem)
{
    LoadEnvironment env;
    ASSERT_TRUE(env.ready);
    oxDMManager& manager = env.manager();

    // The second axis is nearest to Z and snaps there. The third result, (0, -1, 0), is X cross Z,
    // whatever the third argument holds.
    manager.setReferenceFrame({1, 0, 0}, {0.1f, 0.2f, 0.97f}, {0, 0, 0}, false);
    manager.calculateClosestFrame();
    EXPECT_EQ(frameAxes(manager), (std::vector<V>{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}));
    V a, b, c;
    // Right after the calculation the target frame equals the current one.
    manager.getCurrentTargetFrame(a, b, c);
    EXPECT_EQ((std::vector<V>{a, b, c}), frameAxes(manager));

    // Axis 0 and the up axis both nearest to Z: the model frame itself.
    manager.setReferenceFrame({0, 0.1f, 1}, {0, 0, -1}, {1, 0, 0}, false);
    manager.calculateClosestFrame();
    EXPECT_EQ(frameAxes(manager), (std::vector<V>{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}));

    // No box has been set in this test, so these are the values the manager starts with.
    EXPECT_EQ(manager.getCurrentOBB().Center, V::ZERO);
    EXPECT_EQ(manager.getCurrentOBB().Extent[2], 1.0f);
    EXPECT_EQ(manager.getCurrentOBB().Axis[1], V(0, 0, 1));
}

TEST_F(ObjectFrame, OrientedBoxBecomesTheObjectFrame)
{
    FrameProbe manager;
    TestApplication application;
    QTemporaryDir folder;
    ASSERT_TRUE(manager.initializeDMManager(&application, folder.filePath("cache"), 16, folder.filePath("work"), 0,
                                            {1.0f}));
    int spaces = 0;
    QObject::connect(&manager, &oxDMManager::objectSpace, [&] { ++spaces; });
    manager.setUseCalculatedObjectFrame(true, nullptr);
    // Repeating the same setting must not emit the signal again, hence a count of one.
    manager.setUseCalculatedObjectFrame(true, nullptr);
    EXPECT_EQ(spaces, 1);

    struct Row {
        const char* name;
        V axes[3];
        V expected[3];
    };
    const float s = std::sqrt(0.5f);
    // Without a snap all axes pass through, even if not square to each other. If only the first
    // snaps, the second is rebuilt: (0, s, s) cross X gives (0, s, -s). If the first two snap, the
    // third is rebuilt: Y cross X gives (0, 0, -1).
    const Row rows[] = {
        {"all oblique", {{s, s, 0}, {-s, s, 0.f}, {0, 0.3f, 0.95f}}, {{s, s, 0}, {-s, s, 0}, {0, 0.3f, 0.95f}}},
        {"first snapped", {{1, 0.01f, 0}, {s, s, 0}, {0, s, s}}, {{1, 0, 0}, {0, s, -s}, {0, s, s}}},
        {"first two snapped", {{0, 1, 0}, {0.99f, 0, 0}, {0.5f, 0.5f, s}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}},
    };
    for (const Row& row : rows) {
        Wm4::Box3<float> box;
        for (int i = 0; i < 3; ++i)
            box.Axis[i] = row.axes[i];
        manager.setOBB(box);
        V a, b, c;
        manager.getModelReferenceFrame(a, b, c);
        EXPECT_TRUE(nearFrameAxis(a, row.expected[0]) && nearFrameAxis(b, row.expected[1]) && nearFrameAxis(c, row.expected[2]))
            << "case " << row.name << ": " << a[0] << " " << a[1] << " " << a[2] << " / " << b[0] << " " << b[1]
            << " " << b[2] << " / " << c[0] << " " << c[1] << " " << c[2];
    }
}

} // namespace
} // namespace kyd::test
