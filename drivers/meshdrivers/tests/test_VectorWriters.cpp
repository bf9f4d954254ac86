/*
 * Saves line drawings through the SVG and DXF drivers and checks the exact text, the failures, and
 * how external tools understand the files. Scenes are put together from lineNode(), pageMetadata()
 * and drawing(), so that each expected coordinate follows from the points and the page transform.
 * The exact-text test changes the process-wide locale and has to restore it before it returns.
 */
#include "drivers/meshdrivers/DxfDriver.h"
#include "drivers/meshdrivers/SvgDriver.h"
#include "drivers/meshdrivers/oxVectorialMetadata.h"
#include "drivers/meshdrivers/tests/MeshDriversTestFixture.h"

#include "scenegraph/geometry/oxLine.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestMeshes.h"
#include "system/oxProgressNotifier.h"
#include "system/testsupport/oxTestCommaDecimalLocale.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "system/testsupport/oxTestTempDir.h"

#include <cstring>
#include <functional>
#include <locale>
#include <memory>

namespace ox::test {
namespace {

using Vec = Wm4::Vector3<float>;

oxLine* lineNode(const std::vector<Vec>& points, const std::vector<int>& indices,
                 const Wm4::ColorRGB& color = Wm4::ColorRGB(0, 0, 0), float width = 1.0f)
{
    // The indices are used in pairs, one segment a pair: 0 1 1 2 is two segments that share point
    // 1. The raw pointer is meant to be handed to drawing(), which attaches it to a node.
    oxLine* line = new oxLine(makeTestVertices(points, oxTestMeshLayout{false}).get(),
                              makeTestIndices(indices).get(), false);
    line->setColor(color);
    line->setWidth(width);
    return line;
}

// Identity projection; the page transform maps the normalised square
// [-1, 1]^2 onto the page when spread, else is the identity.
oxVectorialMetadata* pageMetadata(bool spread = false)
{
    auto* metadata = new oxVectorialMetadata;
    // Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix. The others are not written
    // here, so the identity relies on their being zero already.
    for (int i = 0; i < 4; ++i)
        metadata->viewProjection[5 * i] = 1.0f;
    const float page[6] = {1, 0, 0, 1, 0, 0};
    // The first four numbers scale and the last two shift: (-1, -1) goes to (50, 100) and (1, 1)
    // to (150, 200).
    const float spreadPage[6] = {50, 0, 0, 50, 100, 150};
    // Both arrays hold six floats, so the size of one serves for either.
    std::memcpy(metadata->ndcToPageTransform, spread ? spreadPage : page, sizeof(page));
    return metadata;
}

oxPointer<oxNode> drawing(oxVectorialMetadata* metadata, std::vector<oxLine*> lines)
{
    oxPointer<oxNode> root = new oxNode;
    // Passing null gives a drawing without metadata, which the drivers are expected to refuse.
    if (metadata)
        root->setMetadata(metadata);
    for (oxLine* line : lines)
        root->attachChild(line);
    return root;
}

template <class Driver>
std::string save(oxNode* root, bool* ok = nullptr)
{
    // The driver type cannot be deduced from the arguments, so callers name it, as in
    // save<SvgDriver>(root). It needs a default constructor and saveMeshes().
    Driver driver;
    oxTestMemoryDevice device;
    const bool saved = driver.saveMeshes(objectList(root), device, nullptr, {}, false);
    if (ok)
        *ok = saved;
    return std::string(device.bytes().begin(), device.bytes().end());
}

// The page size expected when the metadata sets none, 210 x 297 mm.
const char* const kSvgStart = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" "
                              "height=\"297mm\" viewBox=\"0 0 210 297\" >\n";

TEST_F(MeshDriversTest, VectorDrawingsAreWrittenExactly)
{
    // The scene is a function, so a row's nodes are built when its turn comes, after the locale
    // has been switched.
    struct Row {
        const char* name;
        bool svg;
        std::function<oxPointer<oxNode>()> scene;
        std::string expected;
    };
    // A width of 1 is written as 0.846667 and a width of 2 as 1.69333: the same factor, printed
    // with six significant digits.
    const std::string group0 = "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"rgb(0,0,0)\" "
                               "stroke-width=\"0.846667\">\n";
    // SVG's y axis points down, so y is written as 297 - y and 0.5 becomes 296.5; DXF keeps y as
    // it is and writes z as 0.0, even for the point with z = 7. A segment that starts at the index
    // where the last one ended extends the path, otherwise a new path begins. Colour channels are
    // cut, not rounded: 0.5 * 255 = 127.5 gives 127.
    const Row rows[] = {
        {"svg default page", true, [] { return drawing(pageMetadata(), {}); }, std::string(kSvgStart) + "</svg>\n"},
        {"svg chain 0 1 1 2 2 3 as one path", true,
         [] { return drawing(pageMetadata(), {lineNode({{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}}, {0, 1, 1, 2, 2, 3})}); },
         std::string(kSvgStart) + group0 + "  <path d=\"M0,297 L0.5,297 L0.5,296.5 L1,296 \"/>\n</g>\n</svg>\n"},
        {"svg 0 1 2 3 as two paths", true,
         [] { return drawing(pageMetadata(), {lineNode({{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}, {1, 1, 0}}, {0, 1, 2, 3})}); },
         std::string(kSvgStart) + group0 + "  <path d=\"M0,297 L0.5,297 \"/>\n  <path d=\"M0.5,296.5 L1,296 \"/>\n</g>\n</svg>\n"},
        {"svg colour", true,
         [] { return drawing(pageMetadata(), {lineNode({{0, 0, 0}, {1, 0, 0}}, {0, 1}, Wm4::ColorRGB(1, 0.5f, 0), 2.0f)}); },
         std::string(kSvgStart) +
             "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"rgb(255,127,0)\" "
             "stroke-width=\"1.69333\">\n  <path d=\"M0,297 L1,297 \"/>\n</g>\n</svg>\n"},
        {"svg escaped title and description", true,
         [] {
             // Title and description together hold the five characters that have predefined XML
             // entities. The ampersand must not be escaped after the others, or &lt; would turn
             // into &amp;lt;.
             oxVectorialMetadata* metadata = pageMetadata();
             metadata->title = "A & <B>";
             metadata->description = "it's \"quoted\"";
             return drawing(metadata, {});
         },
         std::string(kSvgStart) + "<title>A &amp; &lt;B&gt;</title>\n<desc>it&apos;s &quot;quoted&quot;</desc>\n</svg>\n"},
        {"dxf empty", false, [] { return drawing(pageMetadata(), {}); }, "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"},
        {"dxf two connected LINE entities, projected", false,
         [] { return drawing(pageMetadata(), {lineNode({{0.5, 0.25, 7}, {1, 1, 0}, {2, 3, 0}}, {0, 1, 1, 2})}); },
         "0\nSECTION\n2\nENTITIES\n"
         "0\nLINE\n8\n0\n10\n0.5\n20\n0.25\n30\n0.0\n11\n1\n21\n1\n31\n0.0\n"
         "0\nLINE\n8\n0\n10\n1\n20\n1\n30\n0.0\n11\n2\n21\n3\n31\n0.0\n"
         "0\nENDSEC\n0\nEOF\n"},
    };
    // Numbers are written in the classic locale whatever the user's is.
    oxTestCommaDecimalLocale comma;
    // Checked first because constructing a std::locale from an unknown name throws.
    ASSERT_EQ(comma.error(), "");
    // Streams take the global locale when they are constructed, so one without its own locale
    // would now write 0.5 as 0,5 and break both formats.
    const std::locale previous = std::locale::global(std::locale(oxTestCommaDecimalLocale::name()));
    for (const Row& row : rows) {
        oxPointer<oxNode> root = row.scene();
        bool ok = false;
        const std::string text = row.svg ? save<SvgDriver>(root.get(), &ok) : save<DxfDriver>(root.get(), &ok);
        // Expected, not asserted: an assertion would return from the test before the locale is
        // restored below.
        EXPECT_TRUE(ok) << "case " << row.name;
        EXPECT_EQ(text, row.expected) << "case " << row.name;
    }
    std::locale::global(previous);
}

TEST_F(MeshDriversTest, VectorWritersRefuseAndReportFailures)
{
    // The two scenes have the same line and differ only in the metadata, so the refusal of the
    // first can be put down to that.
    oxPointer<oxNode> bare = drawing(nullptr, {lineNode({{0, 0, 0}, {1, 0, 0}}, {0, 1})});
    oxPointer<oxNode> drawn = drawing(pageMetadata(), {lineNode({{0, 0, 0}, {1, 0, 0}}, {0, 1})});
    for (bool svg : {true, false}) {
        std::unique_ptr<oxCoreMeshDriver> driver;
        if (svg)
            driver = std::make_unique<SvgDriver>();
        else
            driver = std::make_unique<DxfDriver>();
        const char* name = svg ? "svg" : "dxf";
        oxTestMemoryDevice device;
        EXPECT_FALSE(driver->saveMeshes(objectList(bare.get()), device, nullptr, {}, false)) << name << ": no metadata";
        EXPECT_FALSE(driver->saveMeshes({}, device, nullptr, {}, false)) << name;
        // Both refusals above must come before the first byte is written.
        EXPECT_TRUE(device.bytes().empty()) << name;

        oxTestMemoryDevice full;
        // Thirty bytes end inside the opening svg tag, which starts after the 22 bytes of the XML
        // declaration, and in DXF inside the first LINE entity.
        full.setWriteLimit(30);
        EXPECT_FALSE(driver->saveMeshes(objectList(drawn.get()), full, nullptr, {}, false)) << name << ": half-way";

        oxProgressNotifier notifier;
        // The same cancelled notifier is used for the device here and for the file below.
        notifier.cancelJob();
        oxTestMemoryDevice cancelled;
        EXPECT_FALSE(driver->saveMeshes(objectList(drawn.get()), cancelled, &notifier, {}, false)) << name;

        oxTestTempDir dir("vector");
        const std::string target = dir.write(std::string("page.") + name, "old");
        EXPECT_FALSE(driver->saveMeshes(objectList(drawn.get()), target, &notifier, {}, false)) << name;
        // A cancelled save must leave the existing file as it was; the next call, without the
        // notifier, shows that the same target can be replaced.
        EXPECT_EQ(readBytes(target), "old") << name;
        EXPECT_TRUE(driver->saveMeshes(objectList(drawn.get()), target, nullptr, {}, false)) << name;
        EXPECT_NE(readBytes(target), "old") << name;
    }
}

TEST_F(MeshDriversTest, VectorFilesReadBackWithXmllintRsvgAndEzdxf)
{
    oxTestTempDir dir("vector");
    // A thick horizontal line across the middle of a 100 x 100 mm page.
    oxVectorialMetadata* metadata = pageMetadata(true);
    metadata->pageWidthInMM = 100;
    metadata->pageHeightInMM = 100;
    const float page[6] = {40, 0, 0, 40, 50, 50};
    // Replaces the transform that pageMetadata() set. Now x = -1 and 1 go to 10 and 90, and y = 0
    // and 0.5 go to 50 and 70.
    std::memcpy(metadata->ndcToPageTransform, page, sizeof(page));
    metadata->title = "A & <B> 'quoted'";
    // In page units the segments are (10, 50) to (90, 50) and (90, 50) to (90, 70). Width 5 comes
    // to about 4.2 mm, enough to cover the sampled pixels on y = 50 completely.
    oxPointer<oxNode> root =
        drawing(metadata, {lineNode({{-1, 0, 0}, {1, 0, 0}, {1, 0.5f, 0}}, {0, 1, 1, 2}, Wm4::ColorRGB(0, 0, 0), 5.0f)});
    SvgDriver svg;
    DxfDriver dxf;
    const std::string svgPath = dir.file("page.svg");
    const std::string dxfPath = dir.file("page.dxf");
    ASSERT_TRUE(svg.saveMeshes(objectList(root.get()), svgPath, nullptr, {}, false));
    ASSERT_TRUE(dxf.saveMeshes(objectList(root.get()), dxfPath, nullptr, {}, false));

    // A bare ampersand or angle bracket from the title would make the document ill-formed and the
    // exit status nonzero.
    EXPECT_EQ(runCommand("xmllint --noout " + svgPath), 0);

    // Rendered at 1 px a millimetre: the line runs along y = 50 from x = 10
    // to x = 90; the pixel at (50, 50) is dark, (50, 20) stays blank.
    const std::string png = dir.file("page.png");
    ASSERT_EQ(runCommand("rsvg-convert -w 100 -h 100 -b white -o " + png + " " + svgPath), 0);
    // Reads the PNG with Python's standard library alone: it joins the IDAT chunks, inflates them
    // and undoes the filter of each scanline, which needs the row before. Only colour types 2 and
    // 6 (RGB and RGBA) are in its table; another one raises an error and so fails the check. It
    // compares the first channel, where the white background is 255.
    const std::string check =
        "import sys,zlib,struct\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "w,h,bits,kind=struct.unpack('>IIBB',d[16:26])\n"
        "i=8;idat=b''\n"
        "while i<len(d):\n"
        "  n=struct.unpack('>I',d[i:i+4])[0];t=d[i+4:i+8]\n"
        "  if t==b'IDAT': idat+=d[i+8:i+8+n]\n"
        "  i+=12+n\n"
        "raw=zlib.decompress(idat);bpp={2:3,6:4}[kind];stride=w*bpp\n"
        "rows=[];prev=bytearray(stride);p=0\n"
        "for y in range(h):\n"
        "  f=raw[p];line=bytearray(raw[p+1:p+1+stride]);p+=1+stride\n"
        "  for x in range(stride):\n"
        "    a=line[x-bpp] if x>=bpp else 0;b=prev[x];c=prev[x-bpp] if x>=bpp else 0\n"
        "    if f==1: line[x]=(line[x]+a)&255\n"
        "    elif f==2: line[x]=(line[x]+b)&255\n"
        "    elif f==3: line[x]=(line[x]+(a+b)//2)&255\n"
        "    elif f==4:\n"
        "      pa=abs(b-c);pb=abs(a-c);pc=abs(a+b-2*c)\n"
        "      line[x]=(line[x]+(a if pa<=pb and pa<=pc else b if pb<=pc else c))&255\n"
        "  rows.append(line);prev=line\n"
        "px=lambda x,y: rows[y][x*bpp]\n"
        "sys.exit(0 if px(50,50)<100 and px(30,50)<100 and px(50,20)>200 else 1)\n";
    const std::string script = dir.write("check.py", check);
    EXPECT_EQ(runCommand("/usr/bin/python3 " + script + " " + png), 0) << "the line's pixels are dark where it is projected";

    // The script compares the segments in file order, rounded to four decimals. y is not flipped
    // in DXF, so the second line ends at 70, whereas in the SVG it ends at 100 - 70 = 30.
    const std::string readDxf = dir.write(
        "dxf.py", "import sys,ezdxf\n"
                  "doc=ezdxf.readfile(sys.argv[1])\n"
                  "lines=[(round(e.dxf.start.x,4),round(e.dxf.start.y,4),round(e.dxf.end.x,4),round(e.dxf.end.y,4)) "
                  "for e in doc.modelspace().query('LINE')]\n"
                  "sys.exit(0 if lines==[(10.0,50.0,90.0,50.0),(90.0,50.0,90.0,70.0)] else 1)\n");
    EXPECT_EQ(runCommand("/usr/bin/python3 " + readDxf + " " + dxfPath), 0) << "ezdxf reads the LINE entities";
}

} // namespace
} // namespace ox::test
