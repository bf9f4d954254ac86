/*
 * Checks what a view tells the outside when its contents change: the signals it emits and the
 * counters it moves in the application's activity report. The first test fills a fresh view,
 * connects a log, runs one action from a table and compares signal names and counter values, so a
 * row's numbers include the set-up. The second test works without an application and pins the
 * order of the answers about tags and the split of the transformation history into a part in
 * effect and a redo part.
 */
#include "../application/kydTestApplication.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/tools/MeasurementObject.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kyd {
namespace {

using test::TestApplication;

// The signals of a view, in the order they came.
struct SignalLog {
    std::vector<std::string> names;

    // Recording starts here. What the view emitted earlier is not in the log, so the log has to be
    // built after the set-up and before the action under test.
    explicit SignalLog(IllustrateData& view)
    {
        // Makes a slot that takes whatever arguments the signal carries and drops them, keeping
        // the fixed name. The slots capture this, so the log must stay at its address while the
        // view can still emit.
        const auto record = [this](const char* name) { return [this, name](auto&&...) { names.push_back(name); }; };
        QObject::connect(&view, &IllustrateData::tagAdded, record("tagAdded"));
        QObject::connect(&view, &IllustrateData::tagContentChanged, record("tagContentChanged"));
        // Written out by hand because the removed tag's name belongs in the record, as in
        // "tagRemoved Front".
        QObject::connect(&view, &IllustrateData::tagRemoved, [this](const QString& name) {
            names.push_back("tagRemoved " + name.toStdString());
        });
        QObject::connect(&view, &IllustrateData::measurementAdded, record("measurementAdded"));
        QObject::connect(&view, &IllustrateData::measurementChanged, record("measurementChanged"));
        QObject::connect(&view, &IllustrateData::transformationAdded, record("transformationAdded"));
        QObject::connect(&view, &IllustrateData::transformationChanged, record("transformationChanged"));
        QObject::connect(&view, &IllustrateData::activeTransformIndexChanged, record("activeTransformIndexChanged"));
    }
};

// Reads one number by its slash-separated path. Rows that expect 0 for a deleted path rely on a
// counter that nothing has moved reading as 0.
int64_t counter(TestApplication& application, const std::string& path)
{
    return application.editActivityReport().getMap(true).editValuePath(path).toInteger();
}

TEST(IllustrateContents, EveryCreationAndDeletionSignalsAndCounts)
{
    struct Row {
        const char* name;
        // Run on a view holding tag "Front" = {1, 2}, measurement 5, cut
        // plane 6 and one translation.
        std::function<void(IllustrateData&)> action;
        std::vector<std::string> emitted;
        // Absolute values after the action, not differences: "Back" beside the "Front" of the
        // set-up gives created 2.
        std::map<std::string, int64_t> counters;
    };
    // Id 9 in the untagging row is not in the tag and does not keep it alive. The last argument of
    // addTransformation is the mode: 1 moves the rotation counters, 4 the align ones, and 3 leaves
    // the translation ones alone. The rotation row returns 1, the index after the translation at
    // 0; without that rotation, index 1 is already past the end.
    const std::vector<Row> rows = {
        {"new empty tag", [](IllustrateData& v) { v.tagInstances("Back", {}); },
         {"tagAdded", "tagContentChanged"}, {{"authoring/tag/count", 2}, {"authoring/tag/created", 2}}},
        {"instances into an existing tag", [](IllustrateData& v) { v.tagInstance("Front", oxDMInstanceId(1)); },
         {"tagContentChanged"}, {{"authoring/tag/count", 1}, {"authoring/tag/created", 1}}},
        {"untagging the last instances removes the tag",
         [](IllustrateData& v) { v.untagInstances("Front", test::instanceIds({1, 2, 9})); },
         {"tagRemoved Front", "tagContentChanged"},
         {{"authoring/tag/count", 0}, {"authoring/tag/deleted", 1}}},
        {"untagging from an unknown tag", [](IllustrateData& v) { v.untagInstance("Side", oxDMInstanceId(1)); },
         {}, {{"authoring/tag/count", 1}, {"authoring/tag/deleted", 0}}},
        {"measurement added",
         [](IllustrateData& v) { v.addMeasurementObject(new MeasurementObject(nullptr, 8)); },
         {"measurementAdded"}, {{"authoring/measure/count", 2}, {"authoring/measure/created", 2}}},
        {"null measurement refused", [](IllustrateData& v) { v.addMeasurementObject(nullptr); }, {},
         {{"authoring/measure/count", 1}, {"authoring/measure/created", 1}}},
        {"measurement removed", [](IllustrateData& v) { v.removeMeasurementObject(5); }, {"measurementChanged"},
         {{"authoring/measure/count", 0}, {"authoring/measure/deleted", 1}}},
        {"unknown measurement", [](IllustrateData& v) { v.removeMeasurementObject(50); }, {},
         {{"authoring/measure/count", 1}, {"authoring/measure/deleted", 0}}},
        {"cut plane added",
         [](IllustrateData& v) { v.addCutPlaneObject(new CutPlaneObject(nullptr, 7, CUTPLANE_SINGLE)); }, {},
         {{"authoring/cutplane/count", 2}, {"authoring/cutplane/created", 2}}},
        {"cut plane removed", [](IllustrateData& v) { v.removeCutPlaneObject(6); }, {},
         {{"authoring/cutplane/count", 0}, {"authoring/cutplane/deleted", 1}}},
        {"rotation added",
         [](IllustrateData& v) { EXPECT_EQ(v.addTransformation({}, {}, 1), 1); },
         {"transformationAdded"},
         {{"authoring/transformation/rotation/count", 1}, {"authoring/transformation/rotation/created", 1}}},
        {"align added", [](IllustrateData& v) { v.addTransformation({}, {}, 4); }, {"transformationAdded"},
         {{"authoring/transformation/align/created", 1}}},
        {"a mode without counter", [](IllustrateData& v) { v.addTransformation({}, {}, 3); },
         {"transformationAdded"}, {{"authoring/transformation/translation/created", 1}}},
        {"translation removed", [](IllustrateData& v) { EXPECT_TRUE(v.removeTransformation(0)); },
         {"transformationChanged"},
         {{"authoring/transformation/translation/count", 0}, {"authoring/transformation/translation/deleted", 1}}},
        {"removing past the end", [](IllustrateData& v) { EXPECT_FALSE(v.removeTransformation(1)); }, {},
         {{"authoring/transformation/translation/count", 1}}},
    };
    for (const Row& row : rows) {
        // A new application for each row keeps counters and history from carrying over.
        TestApplication application;
        IllustrateData& view = application.addActiveView(1);
        view.tagInstances("Front", test::instanceIds({1, 2}));
        view.addMeasurementObject(new MeasurementObject(nullptr, 5));
        view.addCutPlaneObject(new CutPlaneObject(nullptr, 6, CUTPLANE_SECTION));
        view.addTransformation(test::instanceIds({1}), {}, 0);
        SignalLog log(view);
        ox::test::oxTestLogCapture records;
        row.action(view);
        EXPECT_EQ(log.names, row.emitted) << "case " << row.name;
        for (const auto& [path, value] : row.counters)
            EXPECT_EQ(counter(application, path), value) << "case " << row.name << ", " << path;
    }
}

TEST(IllustrateContents, TagsAndTransformationHistoryAnswerInOrder)
{
    test::ensureQApplication();
    IllustrateData view(nullptr, 1, 0);
    view.tagInstance("a", oxDMInstanceId(4));
    view.tagInstance("B", oxDMInstanceId(4));
    // Sorted by name and not by time of tagging: capital B has a smaller character code than small
    // a, so it comes first.
    EXPECT_EQ(view.getTagsFromInstanceId(oxDMInstanceId(4)), (std::vector<QString>{"B", "a"}));

    view.addTransformation(test::instanceIds({5, 3}), {}, 0);
    view.addTransformation(test::instanceIds({3, 1}), {}, 1);
    view.addTransformation(test::instanceIds({9}), {}, 2);
    EXPECT_EQ(view.getActiveTransformIndex(), -1) << "the caller sets it";
    EXPECT_FALSE(view.isTransformed(oxDMInstanceId(5)));
    // The index names the last entry in effect: 1 covers the entries 0 and 1 and leaves {9} to be
    // redone. At -1, before this call, nothing was in effect.
    view.setActiveTransformIndex(1);
    std::vector<oxDMInstanceId> moved;
    view.getTransformedInstances(moved);
    // The union of {5, 3} and {3, 1}, sorted, with the shared 3 given once.
    EXPECT_EQ(moved, test::instanceIds({1, 3, 5}));
    EXPECT_TRUE(view.isTransformed(oxDMInstanceId(1)));
    EXPECT_FALSE(view.isTransformed(oxDMInstanceId(9))) << "in the redo part";

    // Edits the last entry of the whole history, here index 2, though the active index is 1.
    view.editLastTransformationTranslate(Wm4::Vector3<float>(1, 2, 3));
    EXPECT_EQ(view.getTransformations().back().transformation.GetTranslate(), Wm4::Vector3<float>(1, 2, 3));
    view.setTransformations(view.getTransformations());
    // Setting a history puts all of it in effect: three entries make the index 2, where it was 1
    // before.
    EXPECT_EQ(view.getActiveTransformIndex(), 2);
}

} // namespace
} // namespace kyd
