/*
 * Drives SVGExporter through its cycle of setting export parameters, opening a file, streaming
 * line sets and closing, then reads the files back to compare text or hand them to an XML checker.
 * Each file test works in a temporary folder made before and removed after it. Failure cases check
 * both the returned value and that the exporter can open another file afterwards. A last test
 * covers ExportParameters, which fits the view to the page and supplies the transform that turns
 * coordinates into millimetres.
 */
#include "contouring/exact/IntervalTools.h"
#include "contouring/export/ExportParameters.h"
#include "contouring/export/SVGExporter.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/oxContouringVersion.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/testsupport/oxTestMeshes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using ctr::DiscreteProjectionSpace;
using ctr::ExportParameters;
using ctr::LineSegmentSet;
using ctr::SVGExporter;
using ctr::test::Vec3;

namespace {

class SvgFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the folder name, so tests of this fixture do not share files.
        mFolder = std::filesystem::temp_directory_path() /
                  ("ctr-svg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string path(const char* name) const { return (mFolder / name).string(); }

    static std::string read(const std::string& file)
    {
        // Binary mode keeps the \r\n line ends as written, which the byte comparison needs.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Relies on the checker's exit status, 0 for a document that parses. The quotes keep a path
    // with spaces in one argument.
    static bool wellFormed(const std::string& file)
    {
        const std::string command = std::string(OX_XMLLINT) + " --noout '" + file + "'";
        return std::system(command.c_str()) == 0;
    }

    std::filesystem::path mFolder;
};

} // namespace

TEST_F(SvgFiles, TinySceneIsWrittenByteForByte)
{
    ctr::GeometricFeatures features;
    // An L through a shared vertex and a separate stroke; then a set hidden throughout.
    features.creaseEdges =
        ctr::test::makeLineSet({{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {-0.5f, 0, 0}},
                {0, 1, 1, 2, 3, 4});
    features.silhouetteEdges = ctr::test::makeLineSet({{0, 0, 0}, {0.2f, 0, 0}}, {0, 1});
    // The interval 0/1 to 1/1 hides the whole segment, so the silhouettes leave no path and no
    // group in the file.
    features.silhouetteEdges->editPerSegmentOcclusionIntervals().assign(
        1, {ctr::IntervalTools::MakeInterval({0, 1}, {1, 1})});

    SVGExporter exporter;
    exporter.setExportParameters(ExportParameters(DiscreteProjectionSpace()));
    ASSERT_TRUE(exporter.openFile(path("tiny.svg")));
    ASSERT_TRUE(exporter.streamGeometricFeatures(features));
    ASSERT_TRUE(exporter.closeFile());
    // The scale is 105 mm per unit around the page centre (105, 148.5), with y pointing down:
    // (-0.5, -0.5) becomes 105 - 52.5 = 52.5 and 148.5 + 52.5 = 201. The two joined segments make
    // one path. The separate one was given as 3 to 4 but is written starting from point 4.
    EXPECT_EQ(read(path("tiny.svg")),
              "<?xml version=\"1.0\"?>\r\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\" >\r\n"
              "<title>Illustration</title>\r\n"
              "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"rgb(0,0,0)\" "
              "stroke-width=\"0.133333\">\r\n"
              "  <path d=\"M52.5,201 L157.5,201 L157.5,96 \"/>\r\n"
              "  <path d=\"M52.5,148.5 L52.5,96 \"/>\r\n"
              "</g>\r\n"
              "</svg>\r\n");
    EXPECT_TRUE(wellFormed(path("tiny.svg")));
    EXPECT_FALSE(exporter.closeFile()) << "nothing open any more";
}

TEST_F(SvgFiles, TitleAndDescriptionAreEscaped)
{
    SVGExporter exporter;
    exporter.setExportParameters(ExportParameters(DiscreteProjectionSpace()));
    // The byte 0x01 is not allowed in XML 1.0 and a lone 0xFF is not UTF-8; both are dropped,
    // while the two-byte letter stays. Quotes need no escape in element text.
    exporter.setTitle("R&D <draft> \"v2\"\x01 caf\xC3\xA9\xFF");
    exporter.setDescription("a > b, plain text");
    ASSERT_TRUE(exporter.openFile(path("escaped.svg")));
    ASSERT_TRUE(exporter.closeFile());
    const std::string text = read(path("escaped.svg"));
    EXPECT_NE(text.find("<title>R&amp;D &lt;draft&gt; \"v2\" caf\xC3\xA9</title>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<desc>a &gt; b, plain text</desc>\r\n"), std::string::npos) << text;
    EXPECT_TRUE(wellFormed(path("escaped.svg")));

    // An empty title omits the element, whereas a title never set gives "Illustration", as in the
    // tiny scene.
    exporter.setTitle("");
    ASSERT_TRUE(exporter.openFile(path("untitled.svg")));
    ASSERT_TRUE(exporter.closeFile());
    EXPECT_EQ(read(path("untitled.svg")).find("<title>"), std::string::npos);
}

TEST_F(SvgFiles, FailuresAreReportedAndLeaveNothingOpen)
{
    SVGExporter exporter;
    // Without export parameters the existing file is not even truncated.
    {
        std::ofstream keep(path("keep.svg"));
        keep << "precious";
    }
    // Missing parameters must be noticed before the file is opened, since opening for writing
    // would empty it.
    EXPECT_FALSE(exporter.openFile(path("keep.svg")));
    EXPECT_EQ(read(path("keep.svg")), "precious");
    EXPECT_FALSE(exporter.closeFile());

    exporter.setExportParameters(ExportParameters(DiscreteProjectionSpace()));
    EXPECT_FALSE(exporter.openFile(path("missing/folder.svg")));
    ASSERT_TRUE(exporter.openFile(path("first.svg")));
    EXPECT_FALSE(exporter.openFile(path("second.svg"))) << "one file at a time";

    auto set = ctr::test::makeLineSet({{0, 0, 0}, {0.5f, 0, 0}}, {0, 1});
    EXPECT_FALSE(exporter.streamLineSegments(*set, "no such style"));
    // Asking for an unknown style still yields a style, of width 1, so only the streaming call
    // reports the wrong name.
    EXPECT_EQ(exporter.getLineStyle("no such style").width, 1.0f);
    ASSERT_TRUE(exporter.closeFile());
    EXPECT_EQ(read(path("first.svg")).find("<g"), std::string::npos) << "an unknown style writes nothing";

    // A full device: the writes fail when the stream is flushed.
    ASSERT_TRUE(exporter.openFile("/dev/full"));
    ctr::SVGLineStyle red{Wm4::ColorRGB(1.0f, 0.0f, 0.0f), 0.5f};
    exporter.setLineStyle("red", red);
    // Output is buffered, so early calls can succeed although the device takes nothing. The loop
    // ends at the first failure, and 2000 bounds it.
    for (int i = 0; i < 2000 && exporter.streamLineSegments(*set, "red"); ++i) {
    }
    EXPECT_FALSE(exporter.streamLineSegments(*set, "red")) << "writing after a failed write";
    // Closing reports the lost output but still releases the file, so the second close finds
    // nothing open and the next open works.
    EXPECT_FALSE(exporter.closeFile());
    EXPECT_FALSE(exporter.closeFile()) << "closed all the same";
    ASSERT_TRUE(exporter.openFile(path("after.svg")));
    EXPECT_TRUE(exporter.closeFile());
}

TEST(ExportParameters, FitsTheViewToThePage)
{
    // A view twice as wide as high in world units: the page width limits.
    Wm4::Matrix4<float> m = Wm4::Matrix4<float>::IDENTITY;
    // With x scaled by 0.5 the view covers x from -2 to 2, four world units across 210 mm. Half
    // the page width gives 105, and the 2:1 view halves that to 52.5 vertically.
    m[0][0] = 0.5f;
    DiscreteProjectionSpace space;
    space.setViewProjection(m, m.Inverse());
    ExportParameters parameters(space);
    EXPECT_EQ(parameters.getPageSizeInMM()[0], 210.0f);
    EXPECT_EQ(parameters.getNDCToPageTransform().m00, 105.0f);
    EXPECT_EQ(parameters.getNDCToPageTransform().m11, 52.5f);
    EXPECT_EQ(parameters.getNDCToPageTransform().ty, 148.5f);
    EXPECT_FLOAT_EQ(parameters.getWorldUnitsPerMM(), 4.0f / 210.0f);

    parameters.setPageSizeInMM(Wm4::Vector2<float>(297.0f, 100.0f));
    EXPECT_EQ(parameters.getNDCToPageTransform().m00, 105.0f) << "no refit until asked";
    parameters.computeBestFitTransform();
    // Now the height limits: half of 100 mm is 50, and twice that is 100 across, within the
    // available 148.5.
    EXPECT_EQ(parameters.getNDCToPageTransform().m11, 50.0f);
    EXPECT_EQ(parameters.getNDCToPageTransform().m00, 100.0f);

    SVGExporter exporter;
    EXPECT_EQ(exporter.getLineStyles().size(), 2u);
    EXPECT_EQ(exporter.getLineStyle("silhouette").width, 0.2f);
    EXPECT_STREQ(ox::oxContouringLib::Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.0.0.9799 2020-3");
}
