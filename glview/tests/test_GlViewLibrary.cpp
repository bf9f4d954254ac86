/*
 * Checks the library's nested start and stop, its version texts and the hardware report it writes
 * into a variant map. The report tests need a current OpenGL context, which GlViewWithContext sets
 * up in order: application, library, shown widget, makeCurrent. They expect Mesa's llvmpipe for
 * OpenGL and Vulkan and PoCL for OpenCL, so they pass only on a machine that offers these.
 */
#include "glview/oxGlView.h"
#include "glview/testsupport/oxTestGlViewEngine.h"

#include "opencl/oxOpenCL.h"

#include <QtCore/QFile>
#include <QtOpenGL/QGLWidget>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GLViewLibrary, StartUpNestsAndTheLastStopReleasesTheResources)
{
    ox::test::oxTestApplication();
    // Checked ahead of the first start, because the resources do not wait for initializeOxGlView.
    ASSERT_TRUE(QFile::exists(":/resources/checker.png")) << "registered when the library is loaded";
    ox::initializeOxGlView();
    ox::initializeOxGlView();
    // Two starts and one stop leave one start open, so resources and OpenCL support must still be
    // there; the second stop removes both.
    ox::terminateOxGlView();
    EXPECT_TRUE(QFile::exists(":/loaderFrames/loaderFrames/loader_00097.png"));
    EXPECT_TRUE(ox::opencl::HasOpenCLSupport());
    ox::terminateOxGlView();
    EXPECT_FALSE(QFile::exists(":/resources/checker.png"));
    EXPECT_FALSE(ox::opencl::HasOpenCLSupport());
}

TEST(GLViewLibrary, VersionTexts)
{
    using Version = ox::oxGlView::Version;
    EXPECT_EQ(Version::GetMajor(), 3u);
    EXPECT_EQ(Version::GetRevision(), 9799u);
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(true)), "3.0.0.9799");
    // The flag makes no difference to the text.
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(false)), "3.0.0.9799");
    EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "3.0.0.9799 2020-3");
}

// Tells whether any map in the list holds, under key, a value whose text contains part. A value
// that is not a list gives false, and entries that are not maps or lack the key are passed over.
// The search is case-sensitive, which is why callers try both "PoCL" and "pocl".
bool anyContains(const ox::oxVariant& list, const char* key, const std::string& part)
{
    if (list.getType() != ox::oxVariant::LIST)
        return false;
    for (const ox::oxVariant& entry : list.getList()) {
        if (entry.getType() != ox::oxVariant::MAP)
            continue;
        auto found = entry.getMap().find(key);
        if (found != entry.getMap().end() && found->second.toString().find(part) != std::string::npos)
            return true;
    }
    return false;
}

// The application and the library come before any widget, and the library
// goes after the widget.
struct GlViewStarted {
    GlViewStarted()
    {
        ox::test::oxTestApplication();
        ox::initializeOxGlView();
    }
    ~GlViewStarted() { ox::terminateOxGlView(); }
};

// The report reads the current context's strings: a small shown widget
// gives one.
struct GlViewWithContext {
    // Must stay declared before widget: members are built in this order and destroyed in reverse,
    // so the library starts before the widget exists and stops after it is gone.
    GlViewStarted started;
    QGLWidget widget;
    GlViewWithContext()
    {
        widget.resize(16, 16);
        widget.show();
        // Lets Qt handle the pending show events before the context is made current.
        QApplication::processEvents();
        widget.makeCurrent();
    }
    // A destructor's body runs before its members are destroyed, so the context is released while
    // the widget still exists.
    ~GlViewWithContext() { widget.doneCurrent(); }
};

TEST(GLViewLibrary, ReportAddsTheGraphicsAndComputeSections)
{
    const GlViewWithContext context;

    ox::oxVariant::oxVariantMapImpl report;
    ox::oxVariant::oxVariantMapImpl existing;
    existing["mine"] = ox::oxVariant(1);
    report["OpenGL"] = ox::oxVariant(existing);
    // Two starting states: a section that is already a map gains keys beside its own, while one of
    // another type is replaced by a map.
    report["Vulkan"] = ox::oxVariant("not a map");
    ox::GenerateHardwareReport(report, true);

    ASSERT_EQ(report["OpenGL"].getType(), ox::oxVariant::MAP);
    const auto& gl = report["OpenGL"].getMap();
    EXPECT_TRUE(gl.contains("mine")) << "existing keys stay";
    // ASSERT rather than EXPECT, since the next line dereferences the result of find without
    // checking it.
    ASSERT_TRUE(gl.contains("gpu"));
    EXPECT_NE(gl.find("gpu")->second.toString().find("llvmpipe"), std::string::npos);
    EXPECT_TRUE(report.contains("CPU")) << "the system library's sections come first";

    ASSERT_EQ(report["Vulkan"].getType(), ox::oxVariant::MAP);
    const auto& vulkan = report["Vulkan"].getMap();
    ASSERT_TRUE(vulkan.contains("devices"));
    EXPECT_TRUE(anyContains(vulkan.find("devices")->second, "name", "llvmpipe")) << "lavapipe";
    EXPECT_TRUE(anyContains(report["OpenCL"], "version", "PoCL") || anyContains(report["OpenCL"], "version", "pocl"));
}

// A program lists the devices once its window is up: the two steps write
// what the whole report does, the first without any device section.
TEST(GLViewLibrary, ReportInTwoStepsIsTheWholeReport)
{
    const GlViewWithContext context;

    ox::oxVariant::oxVariantMapImpl whole;
    ox::GenerateHardwareReport(whole, true);
    ox::oxVariant::oxVariantMapImpl steps;
    ox::GenerateContextHardwareReport(steps, true);
    EXPECT_TRUE(steps.contains("CPU"));
    EXPECT_TRUE(steps.contains("OpenGL"));
    // The device sections must be absent at this point, or the comparison below would not show
    // that the second step adds them.
    EXPECT_FALSE(steps.contains("Vulkan"));
    EXPECT_FALSE(steps.contains("OpenCL"));
    // Adds to the same map, so the sections of the first step have to survive it.
    ox::AddComputeDevicesToHardwareReport(steps);

    std::vector<std::string> wholeKeys, stepKeys;
    for (const auto& [key, value] : whole)
        wholeKeys.push_back(key);
    for (const auto& [key, value] : steps)
        stepKeys.push_back(key);
    // Compares the top-level section names in iteration order, not their contents; the lines below
    // sample one value from each of three sections.
    EXPECT_EQ(stepKeys, wholeKeys);
    EXPECT_EQ(steps["OpenGL"].getMap().find("gpu")->second.toString(),
              whole["OpenGL"].getMap().find("gpu")->second.toString());
    EXPECT_TRUE(anyContains(steps["Vulkan"].getMap().find("devices")->second, "name", "llvmpipe"));
    EXPECT_TRUE(anyContains(steps["OpenCL"], "version", "PoCL") || anyContains(steps["OpenCL"], "version", "pocl"));
}

} // namespace
