#include "kernel/tests/application/kydTestApplication.h"

#include "kernel/reports/CrashReport.h"

#include "json/Json2Variant.h"

#include "system/testsupport/oxTestTempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QSettings>

#include <string>
#include <vector>

namespace kyd::test {
namespace crashreport {
namespace {

class CrashReportTest : public ::testing::Test {
protected:
    ox::oxVariantMapImpl parsed(const CrashReport& report)
    {
        const std::string json = report.toJson();
        ox::oxVariantMapImpl map;
        EXPECT_TRUE(ox::json::Json2Variant::Convert(json.data(), json.size(), map)) << json;
        return map;
    }

    TestApplication mApplication;
    ox::test::oxTestTempDir mDir{"oxcrashreport"};
};

TEST_F(CrashReportTest, KeysInOrderAndEmptyTextsWithoutSettings)
{
    const CrashReport report(&mApplication);
    std::string hardware;
    ASSERT_TRUE(ox::json::Json2Variant::Convert(report.getMap().getValue("hwinfo").getMap(), hardware, false));
    const std::string expected = "{\"hwinfo\":" + hardware + ",\"log\":\"\",\"renderer\":\"\",\"store\":false," +
                                 "\"timestamp\":" + std::to_string(report.getMap().getValue("timestamp").toInteger()) +
                                 ",\"uuid\":\"\",\"version\":\"" +
                                 oxDMIApplication::GetKernelVersion().toStdString() + "\"}";
    EXPECT_EQ(report.toJson(), expected);
    const ox::oxVariantMapImpl map = parsed(report);
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(map.getValue("version").getString(), oxDMIApplication::GetKernelVersion().toStdString());
    EXPECT_TRUE(map.getValue("hwinfo").getMap().contains("OpenCL"));
}

TEST_F(CrashReportTest, TheWholeLogIsCarriedAsValidText)
{
    struct Row {
        const char* name;
        const char* file;
        std::string bytes;
        std::string log;
    };
    const std::vector<Row> rows = {
        {"CR LF lines", "run.log", "first\r\nsecond\r\n", "first\nsecond\n"},
        {"a lone CR stays", "cr.log", "a\rb\r", "a\rb\r"},
        {"non-ASCII file name", "journal-\xc3\xa9t\xc3\xa9-\xe6\x97\xa5.log", "\xc3\xa9t\xc3\xa9\n", "\xc3\xa9t\xc3\xa9\n"},
        {"invalid UTF-8", "bad.log", "ok \xff\xfe end \xe6\x97\r\n", "ok \xef\xbf\xbd\xef\xbf\xbd end \xef\xbf\xbd\n"},
    };
    mApplication.getSettings().setValue("uuid", "{0f0e}");
    mApplication.getSettings().setValue("engine", "software");
    for (const Row& row : rows) {
        const std::string path = mDir.write(row.file, row.bytes);
        mApplication.getSettings().setValue("Logging/logFile", QString::fromUtf8(path.c_str()));
        const CrashReport report(&mApplication);
        const ox::oxVariantMapImpl map = parsed(report);
        EXPECT_EQ(map.getValue("log").toString(), row.log) << "case " << row.name;
        EXPECT_EQ(map.getValue("uuid").toString(), "{0f0e}") << "case " << row.name;
        EXPECT_EQ(map.getValue("renderer").toString(), "software") << "case " << row.name;
        EXPECT_FALSE(map.getValue("store").toBool());
    }
    mApplication.getSettings().setValue("Logging/logFile", QString::fromUtf8(mDir.file("absent.log").c_str()));
    EXPECT_EQ(parsed(CrashReport(&mApplication)).getValue("log").toString(), "");
}

} // namespace
} // namespace crashreport
} // namespace kyd::test
