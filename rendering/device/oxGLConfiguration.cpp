/*
 * Reads the identification strings of the current GL context and answers version and extension
 * queries from the stored copy. initializeGLConfiguration resets the record, then passes each
 * string it gets to a setter; the two version setters also split their text into numbers. The
 * queries never call GL, so they work without a context but reflect the last fill, or "Unknown"
 * and 0 before one.
 */
#include "rendering/device/oxGLConfiguration.h"

#include <GL/glew.h>

#include <sstream>

namespace ox {

namespace {

// Null when GL refuses the name or cannot answer; the cast is needed because glGetString returns
// unsigned characters.
const char* glText(GLenum name)
{
    return reinterpret_cast<const char*>(glGetString(name));
}

// Reads the number at the start and ignores what follows: "60-beta" gives 60, "beta" gives 0.
int32_t leadingInteger(const std::string& text)
{
    std::istringstream stream(text);
    int32_t value = 0;
    // A number too large for int32_t also fails here and gives 0, not the clamped value the stream
    // stores.
    if (!(stream >> value))
        return 0;
    return value;
}

} // namespace

oxGLConfiguration::oxGLConfiguration()
{
    clearGLConfiguration();
}

void oxGLConfiguration::clearGLConfiguration()
{
    mVendorName = "Unknown";
    mRendererName = "Unknown";
    mGLVersion = "Unknown";
    mShadingVersion = "Unknown";
    mExtensions.clear();
    mShadingMajor = mShadingMinor = 0;
    mGLMajor = mGLMinor = 0;
}

bool oxGLConfiguration::initializeGLConfiguration()
{
    // addExtension only appends, so without this a second call would list the extensions twice.
    clearGLConfiguration();
    bool complete = true;
    // A string that can't be read keeps its "Unknown" and the reading goes on, so a false result
    // may still leave a partly filled record.
    if (const char* text = glText(GL_VENDOR))
        setVendorName(text);
    else
        complete = false;
    if (const char* text = glText(GL_RENDERER))
        setRendererName(text);
    else
        complete = false;
    if (const char* text = glText(GL_VERSION))
        setGLVersion(text);
    else
        complete = false;
    if (const char* text = glText(GL_SHADING_LANGUAGE_VERSION))
        setShadingVersion(text);
    else
        complete = false;
    const char* extensions = glText(GL_EXTENSIONS);
    if (!extensions)
        return false;
    const std::string all(extensions);
    std::size_t pos = 0;
    // Splits at runs of blanks: for "GL_A  GL_B " the passes add "GL_A" and "GL_B", then the
    // trailing blank finds no start and ends the loop.
    while (pos < all.size()) {
        const std::size_t start = all.find_first_not_of(" \t\n", pos);
        if (start == std::string::npos)
            break;
        std::size_t end = all.find_first_of(" \t\n", start);
        if (end == std::string::npos)
            end = all.size();
        addExtension(all.substr(start, end - start));
        pos = end;
    }
    return complete;
}

void oxGLConfiguration::getGLVersion(int32_t& major, int32_t& minor) const
{
    major = mGLMajor;
    minor = mGLMinor;
}

void oxGLConfiguration::getShadingVersion(int32_t& major, int32_t& minor) const
{
    major = mShadingMajor;
    minor = mShadingMinor;
}

bool oxGLConfiguration::isSupportedOpenglVersion(int32_t major, int32_t minor) const
{
    // The minor number counts only when the majors are equal: 4.0 satisfies a request for 3.3,
    // while 3.2 does not.
    return mGLMajor > major || (mGLMajor == major && mGLMinor >= minor);
}

bool oxGLConfiguration::isSupportedShadingVersion(int32_t major, int32_t minor) const
{
    return mShadingMajor > major || (mShadingMajor == major && mShadingMinor >= minor);
}

bool oxGLConfiguration::isSupportedExtension(const std::string& name) const
{
    for (const std::string& extension : mExtensions)
        if (extension == name)
            return true;
    return false;
}

void oxGLConfiguration::setGLVersion(const std::string& version)
{
    mGLVersion = version;
    SplitGLVersionString(version, mGLMajor, mGLMinor);
}

void oxGLConfiguration::setShadingVersion(const std::string& version)
{
    mShadingVersion = version;
    SplitGLVersionString(version, mShadingMajor, mShadingMinor);
}

// Cuts the text down in steps: "4.6.0 NVIDIA" loses everything from the blank, giving "4.6.0"; the
// first point separates "4" from "6.0", and the next point shortens that to "6". Empty or blank
// text leaves both numbers at 0.
void oxGLConfiguration::SplitGLVersionString(const std::string& text, int32_t& major, int32_t& minor)
{
    major = 0;
    minor = 0;
    const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string::npos)
        return;
    std::string version = text.substr(first);
    const std::size_t blank = version.find(' ');
    if (blank != std::string::npos)
        version.resize(blank);
    const std::size_t point = version.find('.');
    // Without a point the length is npos, which takes the whole text as the major part.
    const std::string majorText = version.substr(0, point);
    std::string minorText;
    if (point == std::string::npos) {
        // A version without a point serves as its own minor text.
        minorText = version;
    } else {
        minorText = version.substr(point + 1);
        const std::size_t second = minorText.find('.');
        if (second != std::string::npos)
            minorText.resize(second);
    }
    major = leadingInteger(majorText);
    minor = leadingInteger(minorText);
}

void oxGLConfiguration::toVariantMap(oxVariant::oxVariantMapImpl& map) const
{
    map["gpu"] = oxVariant(mVendorName + " " + mRendererName);
    map["version"] = oxVariant(mGLVersion);
    map["glsl"] = oxVariant(mShadingVersion);
    map["extensions"] = oxVariant(mExtensions);
}

} // namespace ox
