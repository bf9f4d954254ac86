#include "kernel/reports/ActivityReport.h"

#include "json/Json2Variant.h"
#include "system/oxRegExp.h"
#include "webclient/jwt/oxJwt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd::test {
namespace usagereport {
namespace {

std::string jsonOf(const ox::oxVariant& value)
{
    ox::oxVariantMapImpl wrapper;
    wrapper["v"] = value;
    std::string text;
    EXPECT_TRUE(ox::json::Json2Variant::Convert(wrapper, text, false));
    return text.substr(5, text.size() - 6);
}

TEST(UsageReport, NewReportHasExactlyTheFactsInKeyOrder)
{
    const int64_t before = ox::jwt::NowSec();
    const ActivityReport report;
    const std::string json = report.toJson();
    ox::oxRegExp facts("\\{\"duration\":0,\"hwinfo\":\"\",\"installerName\":\"\","
                       "\"launched\":false,\"renderer\":\"\",\"sessions\":\\[\\],\"store\":\"\","
                       "\"timestamp\":([0-9]+),\"uuid\":0,\"version\":\"\"\\}");
    std::vector<std::string> match;
    ASSERT_TRUE(facts.matchWhole(json, &match)) << json;
    const int64_t timestamp = std::stoll(match[1]);
    EXPECT_GE(timestamp, before);
    EXPECT_LE(timestamp, ox::jwt::NowSec());
}

TEST(UsageReport, CountersChangeOnlyEntriesOfTheirType)
{
    struct Row {
        const char* name;
        void (*operation)(ActivityReport&);
        bool session;
        const char* path;
        const char* expected; // the entry's JSON afterwards
    };
    const Row rows[] = {
        {"updateCount on a map", [](ActivityReport& r) { r.updateCount("authoring/view", 1, true); }, true,
         "authoring/view", "{\"count\":0,\"created\":0,\"deleted\":0,\"orthographic\":0}"},
        {"updateCount down", [](ActivityReport& r) { r.updateCount("authoring/view/count", -2, true); }, true,
         "authoring/view/count", "-2"},
        {"updateCount on a missing path", [](ActivityReport& r) { r.updateCount("nowhere/deep", 1, true); }, true,
         "nowhere/deep", "null"},
        {"setCount on the stored uuid text",
         [](ActivityReport& r) {
             r.updateMap("uuid", ox::oxVariant("{42}"), false);
             r.setCount("uuid", 7, false);
         },
         false, "uuid", "\"{42}\""},
        {"setCount", [](ActivityReport& r) { r.setCount("duration", 42, false); }, false, "duration", "42"},
        {"setCount on a list", [](ActivityReport& r) { r.setCount("loadedext", 3, true); }, true, "loadedext", "[]"},
        {"updateMap changes the type", [](ActivityReport& r) { r.updateMap("store", ox::oxVariant(true), false); },
         false, "store", "true"},
        {"updateMap creates nothing", [](ActivityReport& r) { r.updateMap("missing", ox::oxVariant(5), false); },
         false, "missing", "null"},
    };
    for (const Row& row : rows) {
        ActivityReport report;
        const ox::oxVariantMapImpl before = report.getMap(!row.session);
        row.operation(report);
        EXPECT_EQ(jsonOf(report.getMap(row.session).getValuePath(row.path)), row.expected) << "case " << row.name;
        EXPECT_EQ(report.getMap(!row.session), before) << "case " << row.name << ": the other map is untouched";
    }
}

TEST(UsageReport, ExtensionEntriesAreCountedAndListed)
{
    ActivityReport report;
    report.incrementCountExtension("loadedext", "obj", true);
    report.incrementCountExtension("loadedext", "obj", true);
    report.incrementCountExtension("loadedext", "stl", true);
    report.incrementCountExtension("loadedext", "OBJ", true);
    EXPECT_EQ(jsonOf(report.getMap(true).getValue("loadedext")),
              "[{\"count\":2,\"ext\":\"obj\"},{\"count\":1,\"ext\":\"stl\"},{\"count\":1,\"ext\":\"OBJ\"}]");

    report.incrementCountExtension("export/_3d", "glb", true);
    report.incrementFieldExtension("export/_3d", "simplification", "fbx", true);
    report.incrementCountExtension("export/bom", "csv", true);
    EXPECT_EQ(jsonOf(report.getMap(true).getValuePath("export/_3d")),
              "[{\"count\":1,\"ext\":\"glb\",\"simplification\":0},{\"ext\":\"fbx\",\"simplification\":1}]");
    EXPECT_EQ(jsonOf(report.getMap(true).getValuePath("export/bom")), "[{\"count\":1,\"ext\":\"csv\"}]");

    report.appendfieldExtension("export/_2d", "resolution", "png", "1920x1080", true);
    report.appendfieldExtension("export/_2d", "resolution", "png", "1920x1080", true);
    report.appendExtension("export/vec", "svg", true);
    report.appendExtension("export/vec", "svg", true);
    report.appendExtension("search", "svg", true);
    EXPECT_EQ(jsonOf(report.getMap(true).getValuePath("export/_2d")),
              "[{\"ext\":\"png\",\"resolution\":[\"1920x1080\",\"1920x1080\"]}]");
    EXPECT_EQ(jsonOf(report.getMap(true).getValuePath("export/vec")), "[\"svg\"]");
    EXPECT_EQ(jsonOf(report.getMap(true).getValue("search")), "0") << "not a list: left alone";
}

TEST(UsageReport, OnlySessionsThatLoadedSomethingAreFiled)
{
    ActivityReport report;
    const std::string emptyId = report.getMap(true).getValue("id").getString();
    report.createReportSession();
    EXPECT_TRUE(report.getMap(false).getValue("sessions").getList().empty()) << "nothing was loaded";
    const std::string loadingId = report.getMap(true).getValue("id").getString();
    EXPECT_NE(loadingId, emptyId);
    EXPECT_EQ(loadingId.size(), 38u) << "a braced UUID";

    report.incrementCountExtension("loadedext", "stp", true);
    report.updateCount("search", 3, true);
    report.createReportSession();
    const ox::oxVariant sessions = report.getMap(false).getValue("sessions");
    ASSERT_EQ(sessions.getList().size(), 1u);
    const ox::oxVariantMapImpl& filed = sessions.getList()[0].getMap();
    EXPECT_EQ(filed.getValue("id").getString(), loadingId);
    EXPECT_EQ(filed.getValue("search").toInteger(), 3);
    EXPECT_EQ(report.getMap(true).getValue("search").toInteger(), 0) << "the new session starts from zero";
    EXPECT_TRUE(report.getMap(true).getValue("loadedext").getList().empty());
    EXPECT_NE(report.toJson().find(loadingId), std::string::npos);

    const ActivityReport copy(report);
    report.incrementCountExtension("loadedext", "obj", true);
    report.updateMap("version", ox::oxVariant("2.4.4380.0"), false);
    EXPECT_TRUE(copy.getMap(true).getValue("loadedext").getList().empty()) << "copies are deep";
    EXPECT_EQ(copy.getMap(false).getValue("version").getString(), "");
}

TEST(ActivityReport, SessionsAndExtensionCounters)
{
    ActivityReport report;
    EXPECT_EQ(report.getMap(false).getValue("sessions").getList().size(), 0u);
    report.createReportSession();
    EXPECT_EQ(report.getMap(false).getValue("sessions").getList().size(), 0u) << "nothing was loaded";

    report.incrementFieldExtension("loadedext", "count", "obj", true);
    report.incrementFieldExtension("loadedext", "count", "obj", true);
    report.incrementFieldExtension("loadedext", "count", "stp", true);
    report.incrementFieldExtension("export/_3d", "count", "glb", true);
    report.incrementFieldExtension("search", "count", "obj", true);
    const ox::oxVariant loadedEntry = report.getMap(true).getValue("loadedext");
    const ox::oxVariantListImpl& loaded = loadedEntry.getList();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].getMap().getValue("count").toInteger(), 2);
    EXPECT_EQ(report.getMap(true).getValuePath("export/_3d").getList()[0].getMap().getValue("simplification")
                  .toInteger(),
              0);
    EXPECT_EQ(report.getMap(true).getValue("search").toInteger(), 0);

    report.createReportSession();
    EXPECT_EQ(report.getMap(false).getValue("sessions").getList().size(), 1u);
    EXPECT_EQ(report.getMap(true).getValue("loadedext").getList().size(), 0u);
}
} // namespace
} // namespace usagereport
} // namespace kyd::test
