#include "kernel/database/oxDMDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

namespace kyd {
namespace {

using test::checkDatabaseInvariants;

TEST(DatabaseSequence, InvariantsHoldAfterEveryStepOfASeededRandomSequence)
{
    static const char* const kOperations[] = {"create component",    "create instance",   "attach",
                                              "remove instance",     "remove component",  "change components",
                                              "set reachable",       "import"};
    std::mt19937 random(20261214);
    auto pick = [&](size_t count) { return size_t(random() % count); };
    auto db = std::make_unique<oxDMDatabase>();
    std::set<uint32_t> roots;               // attached without a parent
    std::vector<oxDMInstanceId> unattached; // created, not attached yet
    uint32_t highestGiven = 0;
    uint32_t lastNbInstances = 1;
    int changes = 0, removals = 0, imports = 0;

    for (int step = 0; step < 1200; ++step) {
        if (step % 300 == 299) {
            db->clearDatabase();
            roots.clear();
            unattached.clear();
            highestGiven = 0;
            lastNbInstances = 1;
            ASSERT_EQ(db->getNbInstances(), 1u);
            continue;
        }
        std::vector<oxDMInstanceId> live;
        for (uint32_t id = 1; id < db->getNbInstances(); ++id)
            if (isUsedSlot(db->getInstanceDataMap(), id))
                live.emplace_back(id);
        // An import copies whole tables (chunks of 262144 slots): every 200th step.
        const size_t operation = live.empty() ? 0 : step % 200 == 99 ? 7 : pick(7);
        SCOPED_TRACE("step " + std::to_string(step) + ": " + kOperations[operation]);
        ox::oxVariantMapImpl none;
        oxDMInstanceId created;
        switch (operation) {
        case 0: created = db->createInstance(db->createComponent(nullptr, pick(6) == 0), "", none); break;
        case 1: created = db->createInstance(db->getComponentId(live[pick(live.size())]), "", none); break;
        case 2:
            if (!unattached.empty()) {
                const size_t at = pick(unattached.size());
                const oxDMInstanceId parent = pick(4) == 0 ? oxDMInstanceId::null : live[pick(live.size())];
                std::vector<oxDMInstanceId> ancestors;
                db->getInstanceGenealogy(parent, ancestors);
                ancestors.push_back(parent);
                const bool attached = db->addChildInstanceToParent(unattached[at], parent);
                // Refused only when the parent is the instance itself or below it.
                EXPECT_EQ(attached, std::find(ancestors.begin(), ancestors.end(), unattached[at]) == ancestors.end());
                if (attached && parent == oxDMInstanceId::null)
                    roots.insert(unattached[at].id);
                if (attached)
                    unattached.erase(unattached.begin() + std::ptrdiff_t(at));
            }
            break;
        case 3: {
            std::vector<oxDMInstanceId> removed;
            EXPECT_TRUE(db->removeInstance(live[pick(live.size())], removed));
            removals += int(removed.size());
            break;
        }
        case 4: {
            std::vector<oxDMInstanceId> removed;
            std::vector<oxDMComponentId> components;
            EXPECT_TRUE(db->removeComponent(db->getComponentId(live[pick(live.size())]), removed, components));
            EXPECT_FALSE(components.empty());
            removals += int(removed.size());
            break;
        }
        case 5:
            changes += db->changeComponents(db->getComponentId(live[pick(live.size())]),
                                            db->getComponentId(live[pick(live.size())]));
            break;
        case 6: db->setReachableInstance(live[pick(live.size())], pick(2) == 0); break;
        case 7: {
            oxDMDatabase::ComponentTable components;
            oxDMDatabase::InstanceTable instances;
            db->getDatabaseComponents(components, instances);
            auto imported = std::make_unique<oxDMDatabase>();
            ASSERT_TRUE(imported->importDB(components, instances));
            db = std::move(imported);
            // Every parentless instance comes back as a root.
            for (const oxDMInstanceId id : unattached)
                roots.insert(id.id);
            unattached.clear();
            ++imports;
            break;
        }
        }
        if (!(created == oxDMInstanceId::null)) {
            EXPECT_GT(created.id, highestGiven) << "an id was handed out again";
            highestGiven = created.id;
            unattached.push_back(created);
        }
        if (operation == 7) {
            // A fresh database counts from the highest id it took over.
            highestGiven = db->getCurrentInstanceId().id;
        } else {
            EXPECT_GE(db->getNbInstances(), lastNbInstances);
        }
        lastNbInstances = db->getNbInstances();

        std::erase_if(unattached, [&](oxDMInstanceId id) { return !isUsedSlot(db->getInstanceDataMap(), id.id); });
        std::erase_if(roots, [&](uint32_t id) { return !isUsedSlot(db->getInstanceDataMap(), id); });
        const std::vector<oxDMInstanceId>& listed = db->getRootInstanceIds();
        std::set<uint32_t> listedRoots;
        for (const oxDMInstanceId id : listed)
            listedRoots.insert(id.id);
        ASSERT_EQ(listedRoots, roots);
        ASSERT_EQ(checkDatabaseInvariants(*db), "");
    }
    // The sequence must have exercised the operations that move and remove.
    EXPECT_GT(changes, 0);
    EXPECT_GT(removals, 0);
    EXPECT_GT(imports, 0);
}

} // namespace
} // namespace kyd
