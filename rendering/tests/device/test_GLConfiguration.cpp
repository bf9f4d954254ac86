/*
 * Checks how a configuration record parses version texts, compares versions, matches extension
 * names and reports itself. The plain tests fill a record through its setters and need no OpenGL.
 * The fixture tests fill it from the current context with initializeGLConfiguration, which starts
 * the record afresh on each call. A text without a leading number counts as version 0.0, so
 * support queries on an unknown version fail.
 */
#include "rendering/device/oxGLConfiguration.h"
#include "rendering/testsupport/oxTestGLContext.h"

#include <gtest/gtest.h>

namespace {

// Fills the record by hand through the setters that the context reader uses.
class FilledGLConfiguration : public ox::oxGLConfiguration {
public:
    using oxGLConfiguration::addExtension;
    using oxGLConfiguration::setGLVersion;
    using oxGLConfiguration::setShadingVersion;
};

// One text with the numbers it must give; the same text goes through both the OpenGL and the
// shading version.
struct VersionRow {
    const char* name;
    const char* text;
    int32_t major;
    int32_t minor;
};

} // namespace

TEST(ConfigurationVersionTexts, VersionTextsGiveTheirNumbers)
{
    // The minor number is the whole run of digits after the point, so 4.60 gives 60 and not 6.
    // Without a point the major number is used for both, so "4" gives 4 and 4. Leading blanks are
    // skipped, but a leading word gives 0 and 0.
    const VersionRow rows[] = {
        {"three parts and a build", "4.6.0 NVIDIA 456.71", 4, 6},
        {"two-digit minor and a vendor", "4.60 NVIDIA", 4, 60},
        {"leading blanks", "  3.3.0", 3, 3},
        {"word first", "OpenGL ES 3.2", 0, 0},
        {"no point", "4", 4, 4},
        {"llvmpipe GL", "4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"llvmpipe GLSL", "4.50", 4, 50},
        {"shading 1.30", "1.30", 1, 30},
        {"empty", "", 0, 0},
        {"blanks only", "   ", 0, 0},
        {"digits then letters", "2.1beta", 2, 1},
    };
    for (const VersionRow& row : rows) {
        FilledGLConfiguration record;
        record.setGLVersion(row.text);
        record.setShadingVersion(row.text);
        // Starting at -1 shows that the getter writes both values even when the text holds no
        // number.
        int32_t major = -1, minor = -1;
        record.getGLVersion(major, minor);
        EXPECT_EQ(major, row.major) << "case " << row.name;
        EXPECT_EQ(minor, row.minor) << "case " << row.name;
        record.getShadingVersion(major, minor);
        EXPECT_EQ(major, row.major) << "case " << row.name;
        EXPECT_EQ(minor, row.minor) << "case " << row.name;
        // The text is kept exactly as given, leading blanks and vendor part included.
        EXPECT_EQ(record.getGLVersion(), row.text) << "case " << row.name;
    }
}

TEST(ConfigurationVersionTexts, SupportComparesMajorThenMinorInItsWrittenForm)
{
    struct Row {
        const char* version;
        bool shading130;
        bool gl21;
    };
    // The minor number counts only when the major numbers are equal. "2.0" passes 1.30 although 0
    // is less than 30, but fails 2.1; "1.50" passes 1.30 because 50 is at least 30.
    const Row rows[] = {{"1.20", false, false}, {"1.30", true, false}, {"1.50", true, false},
                        {"2.0", true, false},   {"2.1", true, true},   {"3.0", true, true},
                        {"4.00", true, true},   {"4.6", true, true},   {"Unknown", false, false}};
    for (const Row& row : rows) {
        FilledGLConfiguration record;
        record.setShadingVersion(row.version);
        record.setGLVersion(row.version);
        EXPECT_EQ(record.isSupportedShadingVersion(1, 30), row.shading130) << "version " << row.version;
        EXPECT_EQ(record.isSupportedOpenglVersion(2, 1), row.gl21) << "version " << row.version;
    }
}

TEST(ConfigurationVersionTexts, ExtensionsMatchWholeNamesOnlyAndGoToTheReport)
{
    FilledGLConfiguration record;
    record.addExtension("GL_ARB_framebuffer_object");
    record.addExtension("GL_EXT_texture_filter_anisotropic");
    EXPECT_TRUE(record.isSupportedExtension("GL_ARB_framebuffer_object"));
    // A prefix, a different case and a name without its GL_ part must each fail, so neither a
    // substring search nor a case-blind comparison would do.
    EXPECT_FALSE(record.isSupportedExtension("GL_ARB_framebuffer"));
    EXPECT_FALSE(record.isSupportedExtension("gl_arb_framebuffer_object"));
    EXPECT_FALSE(record.isSupportedExtension("ARB_framebuffer_object"));

    ox::oxVariant::oxVariantMapImpl map;
    // An old value under the same key must be replaced by the report.
    map["gpu"] = ox::oxVariant("old");
    record.toVariantMap(map);
    // Vendor and renderer share one entry, joined by a space; neither was set here, so both read
    // Unknown.
    EXPECT_EQ(map["gpu"].toString(), "Unknown Unknown");
    EXPECT_EQ(map["version"].toString(), "Unknown");
    EXPECT_EQ(map["glsl"].toString(), "Unknown");
    const auto list = map["extensions"].toList();
    // Stops the test before list[1] is read from a shorter list. The report keeps the order in
    // which extensions were added.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].toString(), "GL_EXT_texture_filter_anisotropic");
}

using GLConfiguration = ox::test::oxTestGL;

TEST_F(GLConfiguration, CompatibilityContextIsReadWhole)
{
    ox::oxGLConfiguration record;
    ASSERT_TRUE(record.initializeGLConfiguration());
    EXPECT_NE(record.getVendorName(), "Unknown");
    EXPECT_NE(record.getRendererName(), "Unknown");
    EXPECT_TRUE(record.isSupportedOpenglVersion(3, 0)) << record.getGLVersion();
    EXPECT_TRUE(record.isSupportedShadingVersion(1, 30)) << record.getShadingVersion();
    EXPECT_TRUE(record.isSupportedExtension("GL_ARB_framebuffer_object"));
    const std::size_t count = record.getExtensions().size();
    EXPECT_GT(count, 20u);
    // A blank inside a name would mean that a space-separated extension string was not split, and
    // whole-name matching would then miss its entries.
    for (const std::string& name : record.getExtensions())
        EXPECT_EQ(name.find_first_of(" \t\n"), std::string::npos) << name;

    // Filling again must replace the list; appending would double the count.
    ASSERT_TRUE(record.initializeGLConfiguration());
    EXPECT_EQ(record.getExtensions().size(), count) << "a second fill repeats the list";
}

TEST_F(GLConfiguration, NoCurrentContextLeavesTheRecordUnknown)
{
    ox::oxGLConfiguration record;
    // A successful fill comes first, so the record holds real values that the failing call has to
    // reset.
    ASSERT_TRUE(record.initializeGLConfiguration());
    ox::test::oxTestGLContext::release();
    EXPECT_FALSE(record.initializeGLConfiguration());
    EXPECT_EQ(record.getVendorName(), "Unknown");
    EXPECT_EQ(record.getRendererName(), "Unknown");
    EXPECT_EQ(record.getGLVersion(), "Unknown");
    EXPECT_EQ(record.getShadingVersion(), "Unknown");
    EXPECT_TRUE(record.getExtensions().empty());
    // Even the lowest useful query fails, because Unknown reads as 0.0 and that is below 0.1.
    EXPECT_FALSE(record.isSupportedOpenglVersion(0, 1));
    int32_t major = -1, minor = -1;
    record.getGLVersion(major, minor);
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
}
