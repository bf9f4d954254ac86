#include "scenegraph/core/oxSceneGraph.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/testsupport/oxTestPngImageDriver.h"
#include "system/testsupport/oxTestTempDir.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Two rows of one pixel each, as libpng itself writes and reads them: the
// file's top row first.
bool pngRowsWrite(const std::string& path, const std::vector<unsigned char>& topThenBottom)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 1;
    image.height = 2;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, topThenBottom.data(), 0, nullptr) != 0;
}

std::vector<unsigned char> pngRowsRead(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

} // namespace

// An image keeps its bottom row first (OpenGL's order, the engine's
// screenshots); a PNG file its top row: the driver turns the rows over both ways.
TEST(PngImageDriver, ImagesHoldTheBottomRowFirstAndFilesTheTopRow)
{
    ox::initializeOxSceneGraph();
    {
        ox::test::oxTestTempDir dir;
        const std::vector<unsigned char> top = {250, 10, 10};
        const std::vector<unsigned char> bottom = {10, 10, 250};
        std::vector<unsigned char> file = top;
        file.insert(file.end(), bottom.begin(), bottom.end());
        ASSERT_TRUE(pngRowsWrite(dir.file("rows.png"), file));

        ox::test::oxTestPngImageDriver driver;
        ox::oxPointer<ox::oxImage> loaded;
        ASSERT_TRUE(driver.loadImage(loaded, dir.file("rows.png"), "rows", ox::IT_RGB888));
        ASSERT_EQ(loaded->GetBound(1), 2);
        const unsigned char* pixels = loaded->GetData();
        EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 3), bottom);
        EXPECT_EQ(std::vector<unsigned char>(pixels + 3, pixels + 6), top);

        ASSERT_TRUE(driver.saveImage(*loaded, dir.file("copy.png")));
        EXPECT_EQ(pngRowsRead(dir.file("copy.png")), file);
    }
    ox::terminateOxSceneGraph();
}
