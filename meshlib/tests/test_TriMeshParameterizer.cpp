/*
 * Checks the settings, mesh list and locking of oxTriMeshParameterizer. The list holds raw
 * pointers, so the test's own mesh has to stay alive while the parameterizers use it. Locking is
 * probed from a second thread, since a try from the holding thread would not show what others see.
 */
#include "oxMeshLibTestMeshes.h"

#include "meshlib/quadremesh/oxTriMeshParameterizer.h"

#include "scenegraph/geometry/oxTriMesh.h"
#include "system/oxMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ox;

namespace {

class TpLockingParameterizer : public oxTriMeshParameterizer {
public:
    using oxTriMeshParameterizer::lockMutex;
    using oxTriMeshParameterizer::unlockMutex;
};

// Whether another thread could take the mutex right now.
bool tpFreeForOthers(oxMutex& mutex)
{
    // The lambda captures by reference, so join must come before taken is read or goes out of
    // scope. A successful try is undone at once, which leaves the mutex as it was found.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        if (mutex.tryLock()) {
            taken = true;
            mutex.unlock();
        }
    });
    other.join();
    return taken;
}

} // namespace

TEST(TriMeshParameterizer, DefaultsAndSettersKeepTheirValues)
{
    oxTriMeshParameterizer p;
    EXPECT_EQ(p.getTextureWidth(), 512u);
    EXPECT_EQ(p.getTextureHeight(), 512u);
    EXPECT_EQ(p.getTextureUnit(), 0u);
    EXPECT_EQ(p.getQuality(), oxTriMeshParameterizer::eQualityDefault);
    EXPECT_FLOAT_EQ(p.getGutterSize(), 2.0f);
    EXPECT_FLOAT_EQ(p.getMaxTriangleStretch(), 0.16f);
    EXPECT_EQ(p.getMutex(), nullptr);
    EXPECT_TRUE(p.getMeshes().empty());

    p.setTextureResolution(1024, 256);
    p.setTextureUnit(2);
    // The setters store what they are given: a negative gutter and a stretch of 3 are expected
    // back unchanged, not clamped.
    p.setGutterSize(-1.0f);
    p.setMaxTriangleStretch(3.0f);
    p.setQuality(oxTriMeshParameterizer::eQualityHigh);
    EXPECT_EQ(p.getTextureWidth(), 1024u);
    EXPECT_EQ(p.getTextureHeight(), 256u);
    EXPECT_EQ(p.getTextureUnit(), 2u);
    EXPECT_FLOAT_EQ(p.getGutterSize(), -1.0f);
    EXPECT_FLOAT_EQ(p.getMaxTriangleStretch(), 3.0f);
    EXPECT_EQ(p.getQuality(), oxTriMeshParameterizer::eQualityHigh);
}

TEST(TriMeshParameterizer, WorkLeavesMeshesAloneAndMovesTakeTheList)
{
    auto mesh = test::makeGeometry<oxTriMesh>(test::grid(2));
    const Wm4::Vector3<float> before = mesh->getVertexBuffer()->Position3(4);
    oxTriMeshParameterizer p;
    p.editMeshes().push_back(mesh.get());
    p.computeCharts();
    p.parameterizeMeshes();
    EXPECT_EQ(mesh->getVertexBuffer()->Position3(4), before);
    ASSERT_EQ(p.getMeshes().size(), 1u);

    oxTriMeshParameterizer copy(p);
    EXPECT_EQ(copy.getMeshes(), p.getMeshes());
    // Changed after the copy was made, so the 5 in moved can only have come from p at the time of
    // the move.
    p.setGutterSize(5.0f);
    oxTriMeshParameterizer moved(std::move(p));
    EXPECT_TRUE(p.getMeshes().empty());
    ASSERT_EQ(moved.getMeshes().size(), 1u);
    EXPECT_EQ(moved.getMeshes()[0], mesh.get());
    EXPECT_FLOAT_EQ(moved.getGutterSize(), 5.0f);
}

TEST(TriMeshParameterizer, LockingGoesThroughTheSharedMutexOnly)
{
    TpLockingParameterizer p;
    // With no mutex set, both calls must simply return.
    p.lockMutex();
    p.unlockMutex();

    oxMutex mutex;
    p.setMutex(&mutex);
    p.lockMutex();
    EXPECT_FALSE(tpFreeForOthers(mutex));
    p.unlockMutex();
    EXPECT_TRUE(tpFreeForOthers(mutex));
}
