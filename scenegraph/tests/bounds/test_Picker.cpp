/*
 * Runs the picker on small scenes and compares its records with two slower reference searches. One
 * takes the nearest hit over world triangles in double precision and is compared within a
 * tolerance. The other repeats the picker's walk with the same float intersector and is compared
 * exactly, record by record. A picker carries its ray, range and flags as members, so Execute runs
 * first and the exact reference then reads them back from it. The remaining tests pin down culling
 * flags, ranges, ties, buffers loaded on demand and meshes edited between picks.
 */
#include "scenegraph/bounds/IntrRay3CullTriangle3f.h"
#include "scenegraph/bounds/oxPicker.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSpatialScenes.h"
#include "scenegraph/testsupport/oxTestStreamFiles.h"
#include "system/testsupport/oxTestTempDir.h"

#include "platform/wm4/Wm4Math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using PkVec3 = Wm4::Vector3<float>;

// A null geometry means that nothing was hit. t starts at infinity so that the first hit found
// counts as nearer without a special case.
struct PkHit {
    const ox::oxSpatial* geometry = nullptr;
    int triangle = -1;
    double t = std::numeric_limits<double>::infinity();
};

// Reference: every world triangle of every geometry, in double precision.
PkHit pkBruteForce(const std::vector<ox::oxGeometry*>& geometries, const PkVec3& o, const PkVec3& d, bool cull)
{
    PkHit best;
    for (const ox::oxGeometry* g : geometries) {
        for (int i = 0; i < g->GetTriangleQuantity(); ++i) {
            Wm4::Triangle3<float> tri;
            if (!g->GetWorldTriangle(i, tri))
                continue;
            const Wm4::Vector3<double> p(o.X(), o.Y(), o.Z()), dir(d.X(), d.Y(), d.Z());
            auto dv = [](const PkVec3& v) { return Wm4::Vector3<double>(v.X(), v.Y(), v.Z()); };
            const auto v0 = dv(tri.V[0]), e1 = dv(tri.V[1]) - v0, e2 = dv(tri.V[2]) - v0;
            const auto n = e1.Cross(e2);
            // The normal keeps its length, which cancels in the quotients below. dn is positive
            // when the ray runs along the normal and so meets the back face. Near zero the ray is
            // parallel to the plane or the triangle has no area, and dividing by dn would give no
            // usable result.
            const double dn = dir.Dot(n);
            if ((cull && dn > 0) || std::fabs(dn) < 1e-12)
                continue;
            const auto q = p - v0;
            const double t = -q.Dot(n) / dn;
            // At the hit, q = b1 * e1 + b2 * e2 - t * dir. Crossing q with one edge and taking the
            // dot product with dir leaves a single weight times dn. The point is inside or on the
            // border when neither weight is negative and their sum is at most 1.
            const double b1 = dir.Dot(q.Cross(e2)) / dn, b2 = dir.Dot(e1.Cross(q)) / dn;
            if (t < 0 || b1 < 0 || b2 < 0 || b1 + b2 > 1)
                continue;
            // Strictly less, so on a tie the triangle found earlier stays.
            if (t < best.t)
                best = {g, i, t};
        }
    }
    return best;
}

// Reference records: the same walk and bound tests as the picker, then every
// triangle of a reached geometry in index order, found with the same float
// intersector. The picker's tree may only skip triangles this would not record.
void pkScan(ox::oxSpatial* spatial, const ox::oxPicker& p, std::vector<ox::oxPickRecord>& out, bool root = true)
{
    // A null start or child ends the walk here, so the loop over the children need not check what
    // getChild returns.
    if (!spatial)
        return;
    // The spatial the walk starts from is exempt from these two checks, but not from the bound
    // test that follows. A child dropped here takes its whole subtree with it.
    if (!root && (spatial->isIgnored() || (p.IgnoreCullAlways && spatial->getCullingMode() == 1)))
        return;
    if (!spatial->getWorldBound().testIntersection(p.Origin, p.Direction, p.TMin, p.TMax))
        return;
    // Children are visited depth first in slot order. pkExpectSameRecords compares by position, so
    // another order here would fail even with the same set of hits.
    if (auto* node = ox::oxStaticCast<ox::oxNode>(spatial)) {
        for (int i = 0; i < node->getNbChildren(); ++i)
            pkScan(node->getChild(i), p, out, false);
        return;
    }
    auto* geometry = ox::oxStaticCast<ox::oxTriangles>(spatial);
    if (!geometry)
        return;
    const ox::oxGenericTransformation<float>& world = geometry->getWorldTransform();
    // The direction is taken to model space without normalising it, so T means the same along both
    // rays and can be held against the world's TMin and TMax. Under a scale of 2, offset and
    // direction are both halved and T does not change.
    const Wm4::Ray3<float> ray(world.ApplyInverse(p.Origin, true), world.InvertVector(p.Direction));
    for (int i = 0; i < geometry->GetTriangleQuantity(); ++i) {
        Wm4::Triangle3<float> tri;
        if (!geometry->GetModelTriangle(i, tri))
            continue;
        ox::IntrRay3CullTriangle3f query(ray, tri, p.IgnoreBackfacing);
        // Find has to succeed before the query's results are read. The range is closed at both
        // ends: a hit exactly at TMin or TMax stays.
        if (!query.Find() || query.GetRayT() < p.TMin || query.GetRayT() > p.TMax)
            continue;
        ox::oxPickRecord r;
        r.Intersected = geometry;
        r.T = query.GetRayT();
        r.Triangle = i;
        r.Bary0 = query.GetTriB0();
        r.Bary1 = query.GetTriB1();
        r.Bary2 = query.GetTriB2();
        out.push_back(r);
    }
}

// A height field of n x n quads over [-1, 1]^2, vertices shared between
// neighbouring triangles, so that rays can be aimed at shared edges and corners.
ox::oxPointer<ox::oxGeometry> pkHeightField(std::mt19937& rng, int n)
{
    // n must be at least 1, because the coordinates divide by it. Heights stay within 0.2 of the
    // plane z = 0, which limits how far T can vary for a ray looking straight down.
    std::uniform_real_distribution<float> height(-0.2f, 0.2f);
    std::vector<PkVec3> p;
    std::vector<int> indices;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            p.emplace_back(-1.0f + 2.0f * float(x) / float(n), -1.0f + 2.0f * float(y) / float(n), height(rng));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // A row holds n + 1 vertices. With n = 30, the quad at x = 2, y = 1 has a = 33, b =
            // 34, c = 64 and d = 65. Its two triangles share the diagonal from a to d and are
            // wound to face +z, so rays pointing down meet front faces.
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    return ox::test::makeTriangleGeometry(p, indices);
}

void pkExpectSameRecords(const ox::oxPicker& picker, const std::vector<ox::oxPickRecord>& want, const char* what,
                         int row)
{
    // A failed ASSERT leaves this helper but not the calling test. It keeps the loop from indexing
    // past the end of a shorter list. row serves as a label in the messages.
    ASSERT_EQ(picker.Records.size(), want.size()) << what << " " << row;
    for (size_t i = 0; i < want.size(); ++i) {
        const ox::oxPickRecord& got = picker.Records[i];
        EXPECT_EQ(got.Intersected.get(), want[i].Intersected.get()) << what << " " << row;
        EXPECT_EQ(got.Triangle, want[i].Triangle) << what << " " << row;
        // Bit for bit: NaN never arises here, so == on floats is exact.
        EXPECT_EQ(got.T, want[i].T) << what << " " << row;
        EXPECT_EQ(got.Bary1, want[i].Bary1) << what << " " << row;
        EXPECT_EQ(got.Bary2, want[i].Bary2) << what << " " << row;
    }
}

} // namespace

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override { ox::initializeOxSceneGraph(); }
    void TearDown() override
    {
        // Loading policies are set through static calls, so without this they would carry over
        // into the next test of the same process.
        ox::oxDynamicLoadingResource::ClearLoadingPolicies();
        ox::terminateOxSceneGraph();
    }
};

TEST_F(PickerTest, NearestHitMatchesABruteForceScan)
{
    ox::test::oxTestAssembly scene = ox::test::makeAssembly(1402, 3, 4, 60, 20.0f);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> jitter(-1.0f, 1.0f);
    // The upper bound of the distribution is inclusive, hence the - 1; the scene must hold at
    // least one geometry.
    std::uniform_int_distribution<size_t> which(0, scene.geometries.size() - 1);
    int hits = 0;
    for (int cull = 0; cull < 2; ++cull) {
        for (int ray = 0; ray < 150; ++ray) {
            const ox::oxGeometry* target = scene.geometries[which(rng)];
            Wm4::Triangle3<float> aimAt;
            std::uniform_int_distribution<int> triangle(0, target->GetTriangleQuantity() - 1);
            ASSERT_TRUE(target->GetWorldTriangle(triangle(rng), aimAt));
            const PkVec3 aim = (aimAt.V[0] + aimAt.V[1] + aimAt.V[2]) / 3.0f;
            const PkVec3 origin(jitter(rng) * 60.0f, jitter(rng) * 60.0f, 80.0f);
            // The direction keeps its full length, so the aimed centroid lies at t = 1. Something
            // in front gives a smaller t, and with culling on the aimed triangle may itself face
            // away, which is how a ray can end without a hit.
            const PkVec3 dir = aim - origin;
            ox::oxPicker picker;
            picker.ignoreBackfacingTriangles(cull == 1);
            picker.Execute(scene.root.get(), origin, dir, 0.0f, Wm4::Math<float>::MAX_REAL);
            const ox::oxPickRecord& got = picker.GetClosestNonnegative();
            const PkHit want = pkBruteForce(scene.geometries, origin, dir, cull == 1);
            if (!want.geometry) {
                EXPECT_EQ(got.Intersected.get(), nullptr) << "ray " << ray;
                continue;
            }
            ++hits;
            ASSERT_NE(got.Intersected.get(), nullptr) << "ray " << ray;
            // Distances are compared, not triangles: where two triangles meet, either can be
            // reported as the nearest. The tolerance grows with the distance and is 2e-4 at t = 1.
            EXPECT_NEAR(got.T, want.t, 1e-4 * (1.0 + want.t)) << "ray " << ray;
            const PkVec3 point = origin + dir * got.T;
            Wm4::Triangle3<float> tri;
            ASSERT_TRUE(
                static_cast<const ox::oxTriangles*>(got.Intersected.get())->GetWorldTriangle(got.Triangle, tri));
            // Rebuilding the point from the weights ties Bary0, Bary1 and Bary2 to the corners 0,
            // 1 and 2 in that order; swapped weights would generally move the point.
            const PkVec3 fromBary = tri.V[0] * got.Bary0 + tri.V[1] * got.Bary1 + tri.V[2] * got.Bary2;
            EXPECT_NEAR((fromBary - point).Length(), 0.0f, 1e-3f) << "ray " << ray;
        }
    }
    // Keeps the test from passing with few real comparisons: 2 x 150 = 300 rays are cast, and more
    // than 200 must hit.
    EXPECT_GT(hits, 200);
}

TEST_F(PickerTest, BackFacesHiddenNodesAndQueries)
{
    // One triangle in z = 0 facing +z, seen from above and from below.
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxGeometry> tri = ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    root->attachChild(tri.get());
    root->UpdateGS(true);
    // A new picker skips back faces until told otherwise, and the first pick below relies on that
    // default.
    ox::oxPicker picker;
    const float big = Wm4::Math<float>::MAX_REAL;
    picker.Execute(root.get(), PkVec3(0.25f, 0.25f, -1), PkVec3(0, 0, 1), 0.0f, big); // from behind
    EXPECT_TRUE(picker.Records.empty());
    // With no records, the queries still return a record, one whose Intersected is null. Callers
    // test that pointer instead of checking the list first.
    EXPECT_EQ(picker.GetClosestToZero().Intersected.get(), nullptr);
    EXPECT_EQ(picker.GetClosestNonpositive().Intersected.get(), nullptr);
    picker.ignoreBackfacingTriangles(false);
    picker.Execute(root.get(), PkVec3(0.25f, 0.25f, -1), PkVec3(0, 0, 1), 0.0f, big);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_FLOAT_EQ(picker.Records[0].T, 1.0f);
    // A vertex hit counts; a line never records hits behind its origin.
    picker.Execute(root.get(), PkVec3(0, 0, 2), PkVec3(0, 0, -1), -big, big);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_FLOAT_EQ(picker.Records[0].Bary0, 1.0f);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, -2), PkVec3(0, 0, -1), -big, big);
    EXPECT_TRUE(picker.Records.empty());
    // A segment keeps only tMin <= t <= tMax.
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 2.5f, 3.0f);
    EXPECT_TRUE(picker.Records.empty());
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 1.5f, 3.0f);
    EXPECT_EQ(picker.Records.size(), 1u);

    tri->setCullingMode(ox::oxSpatial::CULLING_HIDDEN);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_TRUE(picker.Records.empty());
    picker.ignoreCullAlways(false);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_EQ(picker.Records.size(), 1u);
    // Being ignored is separate from being hidden: ignoreCullAlways(false) is still in force here,
    // yet it does not bring the triangle back.
    tri->forceIgnore(true, false, false);
    picker.Execute(root.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_TRUE(picker.Records.empty());
    picker.Execute(tri.get(), PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, big, true); // root unchecked
    EXPECT_EQ(picker.Records.size(), 1u);

    // Ties go to the first record found.
    picker.Records.clear();
    ox::oxPickRecord a, b;
    a.T = b.T = 0.5f;
    a.Triangle = 1;
    b.Triangle = 2;
    picker.Records = {a, b};
    EXPECT_EQ(picker.GetClosestToZero().Triangle, 1);
    EXPECT_EQ(picker.GetClosestNonnegative().Triangle, 1);
}

TEST_F(PickerTest, CopiesLoadedForAPickAreReleased)
{
    // Declared first and so destroyed last, because the loaded buffers go back to the file in this
    // directory during the picks.
    ox::test::oxTestTempDir dir;
    ox::oxPointer<ox::oxGeometry> tri = ox::test::makeTriangleGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const std::string path = dir.file("pick.oxs");
    ASSERT_TRUE(ox::test::saveStreamFile(path, {tri.get()}, ox::test::kV630));
    // The policies are set before the load, so that the buffers created from the file come under
    // them.
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxVertexBuffer::TYPE, false);
    ox::oxDynamicLoadingResource::SetLoadPolicy(ox::oxIndexBuffer::TYPE, false);
    bool ok = false;
    auto objects = ox::test::loadStreamFile(path, &ok);
    ASSERT_TRUE(ok);
    // loaded is a bare pointer; objects has to stay in scope to keep the geometry alive.
    auto* loaded = ox::oxStaticCast<ox::oxGeometry>(objects.at(0).get());
    ASSERT_NE(loaded, nullptr);
    loaded->UpdateGS(true);
    ox::oxPicker picker;
    picker.Execute(loaded, PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, Wm4::Math<float>::MAX_REAL);
    EXPECT_EQ(picker.Records.size(), 1u);
    EXPECT_FALSE(loaded->getVertexBuffer()->isCPUResident());
    EXPECT_FALSE(loaded->getIndexBuffer()->isCPUResident());
    // The second pick reads the copies back for the tree the first one built.
    picker.Execute(loaded, PkVec3(0.2f, 0.2f, 2), PkVec3(0, 0, -1), 0.0f, Wm4::Math<float>::MAX_REAL);
    ASSERT_EQ(picker.Records.size(), 1u);
    EXPECT_FLOAT_EQ(picker.Records[0].T, 2.0f);
    // (0.8, 0.8) is inside the square around the triangle but beyond its edge x + y = 1. The
    // copies have to be released after a miss as well.
    picker.Execute(loaded, PkVec3(0.8f, 0.8f, 2), PkVec3(0, 0, -1), 0.0f, Wm4::Math<float>::MAX_REAL);
    EXPECT_TRUE(picker.Records.empty());
    EXPECT_FALSE(loaded->getVertexBuffer()->isCPUResident());
    EXPECT_FALSE(loaded->getIndexBuffer()->isCPUResident());
}

TEST_F(PickerTest, RecordsEqualAScanOfEveryTriangleForRaysLinesAndSegments)
{
    // Meshes of thousands of triangles, rotated and scaled, among an
    // assembly: rays aimed at shared corners and edges, rays from inside the
    // meshes, grazing rays, lines and segments.
    ox::test::oxTestAssembly scene = ox::test::makeAssembly(1407, 2, 3, 40, 6.0f);
    std::mt19937 rng(123);
    std::vector<ox::oxGeometry*> fields;
    for (int k = 0; k < 3; ++k) {
        ox::oxPointer<ox::oxGeometry> field = pkHeightField(rng, 30);
        field->editLocalTransform(true).SetRotate(ox::test::randomRotation(rng));
        field->editLocalTransform(true).SetUniformScale(2.0f + float(k));
        field->editLocalTransform(true).SetTranslate(PkVec3(3.0f * float(k) - 3.0f, 0.5f, 0.0f));
        scene.root->attachChild(field.get());
        fields.push_back(field.get());
    }
    ox::oxPointer<ox::oxGeometry> soup = ox::test::makeTriangleSoup(rng, 3000, 4.0f);
    scene.root->attachChild(soup.get());
    scene.root->UpdateGS(true);

    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> corner(0, 30);
    const float big = Wm4::Math<float>::MAX_REAL;
    ox::oxPicker picker;
    int recorded = 0;
    for (int row = 0; row < 400; ++row) {
        const int kind = row % 4;
        PkVec3 origin(unit(rng) * 12.0f, unit(rng) * 12.0f, unit(rng) * 12.0f);
        PkVec3 target;
        if (kind == 0 || kind == 1) {
            // A grid corner (kind 0) or the middle of a shared edge (kind 1).
            ox::oxGeometry* field = fields[size_t(row) % fields.size()];
            const ox::oxVertexBuffer* v = field->getVertexBuffer();
            // The grid has 31 vertices to a row. Capping the column at 29 keeps at + 1 in the same
            // row: row 2 with column 30 drawn gives 62 + 29 = 91, and 92 is that row's last
            // vertex. Without the cap, the midpoint could join the end of one row to the start of
            // the next.
            const int at = corner(rng) * 31 + std::min(corner(rng), 29);
            PkVec3 local = v->Position3(at);
            if (kind == 1)
                local = (local + v->Position3(at + 1)) * 0.5f;
            target = field->getWorldTransform().ApplyForward(local, true);
        } else if (kind == 2) {
            // From inside the soup.
            origin = PkVec3(unit(rng), unit(rng), unit(rng)) * 3.0f;
            target = origin + PkVec3(unit(rng), unit(rng), unit(rng));
        } else {
            // Nearly in the plane of a field: grazing incidence.
            ox::oxGeometry* field = fields[size_t(row / 4) % fields.size()];
            // In the field's own space the ray runs from x = -1.5 to x = 1.5, past both ends of
            // the grid, at most 0.01 from the plane. Heights reach 0.2, so it can cut through many
            // slopes at a shallow angle.
            origin = field->getWorldTransform().ApplyForward(PkVec3(-1.5f, unit(rng), 0.01f * unit(rng)), true);
            target = field->getWorldTransform().ApplyForward(PkVec3(1.5f, unit(rng), 0.0f), true);
        }
        // The target sits at T = 1, so the segment from 0.3 to 0.9 stops short of it while the ray
        // and the line run through.
        const PkVec3 dir = target - origin;
        // Culling changes with a period of 3 and the kind of ray with a period of 4, so twelve
        // rows bring each kind together with both settings.
        picker.ignoreBackfacingTriangles(row % 3 == 0);
        struct Bounds {
            const char* name;
            float tMin, tMax;
        };
        for (const Bounds& b : {Bounds{"ray", 0.0f, big}, Bounds{"line", -big, big}, Bounds{"segment", 0.3f, 0.9f}}) {
            picker.Execute(scene.root.get(), origin, dir, b.tMin, b.tMax);
            std::vector<ox::oxPickRecord> want;
            // pkScan takes the origin, direction, range and flags from the picker, so it must come
            // after Execute and before anything changes them.
            pkScan(scene.root.get(), picker, want);
            pkExpectSameRecords(picker, want, b.name, row);
            recorded += int(want.size());
        }
    }
    // 400 rows with three ranges make 1200 comparisons. Two empty lists also agree, so a minimum
    // number of real records is required.
    EXPECT_GT(recorded, 800);
}

TEST_F(PickerTest, EditedMeshesArePickedAsTheyNowStand)
{
    // A pick builds the mesh's tree; moving the triangles afterwards (and
    // recomputing the bound, as every writer of vertex data does) must not
    // leave the picker answering from the old positions.
    std::mt19937 rng(31);
    ox::oxPointer<ox::oxNode> root = new ox::oxNode();
    ox::oxPointer<ox::oxGeometry> field = pkHeightField(rng, 20);
    root->attachChild(field.get());
    root->UpdateGS(true);
    ox::oxPicker picker;
    const float big = Wm4::Math<float>::MAX_REAL;
    auto pickDown = [&](float x, float y) {
        picker.Execute(root.get(), PkVec3(x, y, 5.0f), PkVec3(0, 0, -1), 0.0f, big);
        std::vector<ox::oxPickRecord> want;
        pkScan(root.get(), picker, want);
        // The last argument just labels a failure: x = 0.1 shows up as about 10.
        pkExpectSameRecords(picker, want, "pick", int(x * 100));
        return picker.GetClosestNonnegative();
    };
    ASSERT_NE(pickDown(0.1f, 0.1f).Intersected.get(), nullptr);

    // Shift the whole field by 3 along x.
    ox::oxVertexBuffer* vertices = field->getVertexBuffer();
    for (int v = 0; v < vertices->GetVertexQuantity(); ++v)
        vertices->Position3(v).X() += 3.0f;
    // The model bound has to be renewed before UpdateGS derives the world bound from it. With the
    // old bound, the walk could reject the field before looking at its triangles.
    field->UpdateMS(false, false, -2);
    root->UpdateGS(true);
    EXPECT_EQ(pickDown(0.1f, 0.1f).Intersected.get(), nullptr) << "the field has gone from here";
    const ox::oxPickRecord moved = pickDown(3.1f, 0.1f);
    ASSERT_NE(moved.Intersected.get(), nullptr);
    // The ray starts at z = 5 and the heights stay within 0.2 of zero, so T lies between 4.8 and
    // 5.2.
    EXPECT_NEAR(moved.T, 5.0f, 0.25f);

    // Fewer triangles: the index count shrinks, nothing past it is searched.
    ox::oxIndexBuffer* indices = field->getIndexBuffer();
    // Six indices leave two triangles, those of the first quad, which after the shift covers x
    // from 2 to 2.1 and y from -1 to -0.9.
    indices->SetIndexQuantity(6);
    field->UpdateMS(false, false, -2);
    root->UpdateGS(true);
    picker.Execute(root.get(), PkVec3(4.9f, 0.9f, 5.0f), PkVec3(0, 0, -1), 0.0f, big);
    EXPECT_TRUE(picker.Records.empty());
    // The point lies 0.01 and 0.04 into a quad 0.1 wide. y is the larger offset, so it falls on
    // the far side of the diagonal, in triangle 1.
    const ox::oxPickRecord first = pickDown(2.0f + 0.01f, -1.0f + 0.04f);
    ASSERT_NE(first.Intersected.get(), nullptr);
    EXPECT_LT(first.Triangle, 2);
}
