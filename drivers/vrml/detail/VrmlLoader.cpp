/*
 * Reads one VRML scene, from a plain or gzip-compressed file or from bytes in memory, into a list
 * of results. Both ways of loading reset the shared state, choose an input and call parse(), which
 * runs the scanner and the grammar over readInput(). Strings and tree elements are kept in slot
 * tables and named by handles, and createNodeItem() turns a node's body into a scene item with the
 * parser registered for its type name. A second reset follows the parse; it leaves the results
 * alone, so they outlive the state they were built from.
 */
#include "drivers/vrml/detail/VrmlLoader.h"

#include "drivers/vrml/detail/VrmlGroupParsers.h"
#include "drivers/vrml/detail/VrmlNesting.h"
#include "drivers/vrml/detail/VrmlScanner.h"
#include "drivers/vrml/detail/VrmlShapeParsers.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageFormatMode.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxTextureFileLocator.h"
#include "scenegraph/nodes/oxSpatial.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/oxDirUtils.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace ox::vrml {

namespace {

// The class holds the handle as void*, so each zlib call has to cast it back here.
gzFile asGz(void* handle)
{
    return static_cast<gzFile>(handle);
}

// "http://...", "file:...": a url with a scheme names no file of ours. One
// letter before the colon is a drive, not a scheme.
bool hasScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    // A character no scheme may hold ends the test, so a later colon does no harm: "maps/a:b.png"
    // fails at the slash and counts as a path.
    for (size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Only regular files are opened: a device or a FIFO named in a file would
// block the load or read without end.
bool isRegularFile(const std::string& utf8Path)
{
    // stat follows symbolic links, so a link to a regular file passes. A missing file fails here
    // too.
    struct stat status {};
    const std::string path =
        oxStringUtils::convertCharset(utf8Path, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Folder + "/" + url; an empty folder leaves the url relative as it is.
std::string joinPath(const std::string& folder, const std::string& url)
{
    return folder.empty() ? url : folder + "/" + url;
}

// The numbers are the token codes that keyword() returns. It returns 0 for text that is no
// keyword, so no entry may use 0.
const std::pair<const char*, int> kKeywords[] = {
    {"DEF", 258},     {"USE", 259},     {"PROTO", 260},        {"EXTERNPROTO", 261}, {"eventIn", 262},
    {"eventOut", 263}, {"field", 264},  {"exposedField", 265}, {"TRUE", 266},        {"FALSE", 267},
    {"NULL", 268},    {"ROUTE", 269},   {"TO", 270},           {"Script", 271},      {"IS", 272},
    {"MFColor", 273}, {"MFFloat", 274}, {"MFInt32", 275},      {"MFNode", 276},      {"MFRotation", 277},
    {"MFString", 278}, {"MFVec2f", 279}, {"MFVec3f", 280},     {"SFBool", 281},      {"SFColor", 282},
    {"SFFloat", 283}, {"SFImage", 284}, {"SFInt32", 285},      {"SFNode", 286},      {"SFRotation", 287},
    {"SFString", 288}, {"SFTime", 289}, {"SFVec2f", 290},      {"SFVec3f", 291},
};

} // namespace

// The two tables filled here stay unchanged from one load to the next; reset() does not touch
// them.
VrmlLoader::VrmlLoader(oxVrmlMeshDriver& driver) : mDriver(driver)
{
    for (const auto& [text, token] : kKeywords)
        mKeywords.emplace(text, token);
    auto material = std::make_unique<MaterialParser>();
    // The plain pointer is taken before the move empties the unique_ptr. The table owns the
    // parser, and startMaterials() reaches it through this pointer.
    mMaterialParser = material.get();
    mNodeTypes.emplace("Material", std::move(material));
    mNodeTypes.emplace("Group", std::make_unique<GroupParser>());
    mNodeTypes.emplace("Anchor", std::make_unique<GroupParser>());
    mNodeTypes.emplace("Transform", std::make_unique<TransformParser>());
    mNodeTypes.emplace("Inline", std::make_unique<InlineParser>(*this));
    mNodeTypes.emplace("LOD", std::make_unique<LODParser>());
    mNodeTypes.emplace("Switch", std::make_unique<SwitchParser>());
    mNodeTypes.emplace("Shape", std::make_unique<ShapeParser>(*this));
    mNodeTypes.emplace("Box", std::make_unique<PrimitiveParser>(PrimitiveParser::BOX));
    mNodeTypes.emplace("Sphere", std::make_unique<PrimitiveParser>(PrimitiveParser::SPHERE));
    mNodeTypes.emplace("Cylinder", std::make_unique<PrimitiveParser>(PrimitiveParser::CYLINDER));
    mNodeTypes.emplace("IndexedFaceSet", std::make_unique<IndexedFaceSetParser>(*this));
    mNodeTypes.emplace("Color", std::make_unique<Vec3fArrayParser>("color", tNodeItem::kColors));
    mNodeTypes.emplace("Coordinate", std::make_unique<Vec3fArrayParser>("point", tNodeItem::kPoints));
    mNodeTypes.emplace("Normal", std::make_unique<Vec3fArrayParser>("vector", tNodeItem::kNormals));
    mNodeTypes.emplace("TextureCoordinate", std::make_unique<Vec2fArrayParser>("point", tNodeItem::kTexCoords));
    mNodeTypes.emplace("ImageTexture", std::make_unique<ImageTextureParser>(*this));
    mNodeTypes.emplace("Appearance", std::make_unique<AppearanceParser>());
    // Also creates slot 0 of both handle tables, without which the first handle given out would be
    // 0, the value for none.
    reset();
}

VrmlLoader::~VrmlLoader()
{
    reset();
    clearResults();
}

// Clearing the pointers makes a second call harmless and lets readInput() report the end of the
// input, which is how a cancelled load stops.
void VrmlLoader::closeFiles()
{
    if (mGzFile)
        gzclose(asGz(mGzFile));
    if (mFile)
        std::fclose(mFile);
    mGzFile = nullptr;
    mFile = nullptr;
}

void VrmlLoader::closeInputs()
{
    closeFiles();
    mMemory = nullptr;
    mMemorySize = 0;
}

// Ends every handle given out before, since the tables are emptied. Inputs, folder and progress
// are cleared as well, so a load has to set them after this call. Results are left for
// clearResults().
void VrmlLoader::reset()
{
    closeInputs();
    mFileSize = 0;
    mProgress = nullptr;
    mLastProgressPosition = 0.0f;
    mTextBuffer.clear();
    mFilePath.clear();
    mBaseFolder.clear();
    mImageCache.clear();
    mDefMap.clear();
    mElements.clear();
    mStrings.clear();
    mFreeElements.clear();
    mFreeStrings.clear();
    // Slot 0 stays empty for good: the release methods refuse handle 0, so it never reaches the
    // free lists.
    mElements.emplace_back();
    mStrings.emplace_back();
    mScannerFailure.clear();
}

void VrmlLoader::clearResults()
{
    mResults.clear();
    mResults.shrink_to_fit();
}

// The parser gets a clone, so the caller's material is not the one it works with. Null is passed
// when there is no default or the clone fails, which also replaces the default of an earlier load.
void VrmlLoader::startMaterials(const oxMaterialState* defaultMaterial)
{
    oxPointer<oxMaterialState> copy;
    if (defaultMaterial) {
        oxRttiInterface* clone = nullptr;
        if (defaultMaterial->Clone(clone))
            copy = static_cast<oxMaterialState*>(clone);
    }
    // The local pointer lets go on return, so the clone lives on only while the parser holds a
    // reference of its own.
    mMaterialParser->setDefaultMaterial(copy.get());
}

bool VrmlLoader::load(const std::string& utf8Path, const oxMaterialState* defaultMaterial,
                      oxProgressNotifierInterface* progress)
{
    reset();
    clearResults();
    mProgress = progress;
    startMaterials(defaultMaterial);
    const std::string path =
        oxStringUtils::convertCharset(utf8Path, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM);
    // Every refusal of the whole file says why: the user sees nothing else.
    const auto refuse = [this](const std::string& reason) {
        // The reason is a finished string before reset() closes the files, so closing them cannot
        // change the errno text in it.
        reset();
        addErrorMessage(FILE_REFUSED, -1, reason);
        return false;
    };
    if (!isRegularFile(utf8Path))
        return refuse("it is not a file");
    mFile = std::fopen(path.c_str(), "rb");
    if (!mFile)
        return refuse(std::string("it cannot be opened: ") + std::strerror(errno));
    char head[1024] = {};
    // One byte less than the buffer is read, so head keeps a terminating zero for the word loop
    // below.
    const size_t read = std::fread(head, 1, 1023, mFile);
    if (read == 0)
        return refuse("it is empty");
    // This is the size on disk, also for a compressed file, and so matches the compressed offsets
    // that reportProgress() measures.
    if (fseeko(mFile, 0, SEEK_END) == 0)
        mFileSize = int64_t(ftello(mFile));
    (void)fseeko(mFile, 0, SEEK_SET);

    oxProgressNotifierGroupCloser closer;
    if (mProgress)
        mProgress->beginStepGroup(1, double(mFileSize), &closer);

    // Plain text shows "VRML" in its first 1023 bytes; anything else is tried through zlib. gzread
    // passes uncompressed data through unchanged, so a plain file of another kind gets past this
    // step and is refused by the header check.
    if (std::string_view(head, read).find("VRML") == std::string_view::npos) {
        std::fclose(mFile);
        mFile = nullptr;
        mGzFile = gzopen(path.c_str(), "rb");
        if (!mGzFile)
            return refuse(std::string("it cannot be opened: ") + std::strerror(errno));
        // The bytes of the first read are wiped so that none of them can follow a shorter unpacked
        // text.
        std::memset(head, 0, sizeof(head));
        const int unpacked = gzread(asGz(mGzFile), head, 1023);
        if (unpacked <= 0)
            return refuse("its compressed data cannot be unpacked");
        head[unpacked] = '\0';
        // The header was only peeked at: the scanner has to start again from the first byte, as
        // after the fseeko above.
        gzseek(asGz(mGzFile), 0, SEEK_SET);
    }

    std::vector<std::string> tokens;
    // Splits off at most three words: "#VRML V2.0 utf8" gives "#VRML", "V2.0" and "utf8". The
    // first must match, the second is not compared, and another third word only prints a warning.
    for (const char* p = head; *p && tokens.size() < 3;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (p > start)
            tokens.emplace_back(start, p);
    }
    if (tokens.size() < 3 || tokens[0] != "#VRML")
        return refuse("it does not start with a #VRML header");
    if (tokens[2] != "utf8")
        std::cout << "Warning, unknown format" << std::endl;

    mFilePath = utf8Path;
    mBaseFolder = oxStringUtils::ExtractFolder(utf8Path);
    const int result = parse();
    // The result is taken first, since reset() drops the DEF map, the handle tables and the input.
    reset();
    return result == 0;
}

bool VrmlLoader::loadMemory(const char* data, size_t size, const oxMaterialState* defaultMaterial,
                            const std::string& baseFolder)
{
    reset();
    clearResults();
    startMaterials(defaultMaterial);
    // The bytes are not copied, so the caller's buffer has to stay alive until the parse is over.
    // The call comes after reset(), which would clear the input again.
    setMemoryInput(data, size);
    mBaseFolder = baseFolder;
    const int result = parse();
    reset();
    return result == 0;
}

void VrmlLoader::setMemoryInput(const char* data, size_t size)
{
    mMemory = data;
    mMemorySize = size;
    mFileSize = int64_t(size);
}

// The nesting counter exists only while the grammar runs, and nesting() returns null at other
// times. A scanner that could not be set up counts as a failed parse.
int VrmlLoader::parse()
{
    VrmlScanner scanner(*this);
    if (!scanner.valid())
        return 1;
    mNesting = std::make_unique<VrmlNesting>(oxBaseStream::kMaxNodeNesting, shouldLoadShapeAsNode());
    const int result = parseVrml(*this, scanner);
    mNesting.reset();
    return result;
}

size_t VrmlLoader::readInput(char* buffer, size_t max)
{
    if (mGzFile) {
        const int read = gzread(asGz(mGzFile), buffer, unsigned(max));
        // A gzread error is negative and is turned into 0, so damaged compressed data looks like
        // the end of the input.
        return read < 1 ? 0 : size_t(read);
    }
    if (mFile)
        return std::fread(buffer, 1, max, mFile);
    if (mMemory) {
        // The pointer moves on with each read: 10 bytes read with a max of 4 come as 4, 4, 2 and
        // then 0.
        const size_t count = std::min(max, mMemorySize);
        std::memcpy(buffer, mMemory, count);
        mMemory += count;
        mMemorySize -= count;
        return count;
    }
    return 0;
}

uint64_t VrmlLoader::registerElement(std::unique_ptr<tParseElement> element)
{
    // A freed slot is used before the table grows: after handles 1, 2 and 3, releasing 2 makes the
    // next element 2 again. An old copy of a released handle may therefore name a new element.
    if (mFreeElements.empty()) {
        mElements.push_back(std::move(element));
        return mElements.size() - 1;
    }
    const uint64_t handle = mFreeElements.back();
    mFreeElements.pop_back();
    mElements[handle] = std::move(element);
    return handle;
}

uint64_t VrmlLoader::registerString(const char* text, size_t length)
{
    uint64_t handle;
    if (mFreeStrings.empty()) {
        handle = mStrings.size();
        mStrings.emplace_back();
    } else {
        handle = mFreeStrings.back();
        mFreeStrings.pop_back();
    }
    // The reference is taken only after the table has grown, because growing moves the slots.
    StringSlot& slot = mStrings[handle];
    slot.text.assign(text, length);
    slot.live = true;
    return handle;
}

// Gives null for 0 and for a released handle, as both slots hold an empty pointer. The table keeps
// ownership; takeElement() hands it over.
tParseElement* VrmlLoader::element(uint64_t handle) const
{
    return handle < mElements.size() ? mElements[handle].get() : nullptr;
}

std::unique_ptr<tParseElement> VrmlLoader::takeElement(uint64_t handle)
{
    // An empty slot is refused, so a second release cannot put the same handle on the free list
    // twice and give it to two elements.
    if (handle == 0 || handle >= mElements.size() || !mElements[handle])
        return nullptr;
    std::unique_ptr<tParseElement> taken = std::move(mElements[handle]);
    mFreeElements.push_back(handle);
    return taken;
}

void VrmlLoader::releaseElement(uint64_t handle)
{
    (void)takeElement(handle);
}

void VrmlLoader::releaseString(uint64_t handle)
{
    // The live flag does for strings what the null pointer does for elements: a live string may be
    // empty, so its text cannot tell whether the slot is free.
    if (handle == 0 || handle >= mStrings.size() || !mStrings[handle].live)
        return;
    StringSlot& slot = mStrings[handle];
    slot.live = false;
    slot.text.clear();
    mFreeStrings.push_back(handle);
}

const char* VrmlLoader::getString(uint64_t handle) const
{
    if (handle == 0 || handle >= mStrings.size() || !mStrings[handle].live)
        return "";
    // The pointer holds only until the string is released or another is registered, since a
    // growing table moves its slots and short texts may lie inside them.
    return mStrings[handle].text.c_str();
}

int VrmlLoader::keyword(std::string_view text) const
{
    auto found = mKeywords.find(text);
    return found == mKeywords.end() ? 0 : found->second;
}

std::unique_ptr<tNodeItem> VrmlLoader::createNodeItem(const char* typeName, tNodeBody* body,
                                                      const VrmlTokenLocation& location)
{
    auto type = mNodeTypes.find(std::string_view(typeName));
    // The type is looked up before the body is tested, so an unknown type is reported even when it
    // has no body.
    if (type == mNodeTypes.end()) {
        addErrorMessage(UNKNOWN_NODE, location.first_line, typeName);
        return nullptr;
    }
    if (!body)
        return nullptr;
    // One parser object serves all nodes of its type name, so it must be reset before each node or
    // values of the previous one would carry over. The body's values are then handed over in their
    // stored order, and build() makes the item from what was gathered.
    UnifiedParser& parser = *type->second;
    parser.reset();
    for (const auto& value : body->elements)
        if (value)
            parser.handle(*value);
    return parser.build(location);
}

void VrmlLoader::reportProgress()
{
    if (!mProgress)
        return;
    float position;
    // gzoffset gives the position in the compressed file, not in the unpacked text, so it compares
    // with mFileSize. Input from memory reports no progress.
    if (mGzFile)
        position = float(gzoffset(asGz(mGzFile)));
    else if (mFile)
        position = float(ftello(mFile));
    else
        return;
    // Steps under 100 KiB are held back and add up: at 65536 bytes nothing is sent, and at 131072
    // the whole 131072 goes out as one increment.
    const float step = position - mLastProgressPosition;
    if (step < 102400.0f)
        return;
    mLastProgressPosition = position;
    mProgress->incrementCurrentStepProgress(double(step));
    // The scanner's next read then meets the end of the input.
    if (mProgress->shouldCancel())
        closeFiles();
}

oxImage* VrmlLoader::getTextureImage(const std::string& url)
{
    // Two tables are asked in turn, first by url as written, then by located path, so different
    // urls that lead to one file share one image. The caller gets a plain pointer, and the tables
    // hold the references.
    if (const auto named = mImageOfUrl.find(url); named != mImageOfUrl.end())
        return named->second.get();
    // A path of the machine the file was made on falls back to the file of
    // that name beside the model.
    const std::string path = hasScheme(url) ? url : oxTextureFileLocator::locate(url, mBaseFolder);
    auto cached = mImageCache.find(path);
    if (cached == mImageCache.end()) {
        oxPointer<oxImage> image;
        // The tests run from left to right, so a url with a scheme never reaches the file system,
        // and only a regular file is handed to the image reader.
        const bool loaded =
            !hasScheme(url) && isRegularFile(path) && oxIoManager::msInstance &&
            oxIoManager::get().getImageIOManager().loadImage(
                image, oxStringUtils::convertCharset(path, oxStringUtils::CHARSET_UTF8, oxStringUtils::CHARSET_SYSTEM),
                oxStringUtils::ExtractFileBaseName(path), oxImageFormatMode(36)) &&
            image;
        // The file does not change within the load: a failure stays one.
        cached = mImageCache.emplace(path, loaded ? image : oxPointer<oxImage>()).first;
    }
    mImageOfUrl.emplace(url, cached->second);
    return cached->second.get();
}

std::string VrmlLoader::resolveInlineUrl(const std::string& url) const
{
    if (hasScheme(url) || !oxDirUtils::IsPathRelativeUtf8(url))
        return url;
    // With the base folder "/models", "part.wrl" becomes "/models/part.wrl" if that is a regular
    // file. Otherwise the url comes back as written.
    const std::string joined = joinPath(mBaseFolder, url);
    return isRegularFile(joined) ? joined : url;
}

void VrmlLoader::addErrorMessage(int64_t kind, int64_t line, const std::string& text)
{
    mDriver.addErrorMessage(kind, line, text);
}

oxSpatial* VrmlLoader::copyNode(const oxSpatial* spatial) const
{
    return mDriver.copyNode(spatial);
}

oxSpatial* VrmlLoader::instanciateComponent(const oxSpatial* spatial) const
{
    return mDriver.instanciateComponent(spatial);
}

oxSpatial* VrmlLoader::addXRefComponent(const std::string& path) const
{
    return mDriver.addXRefComponent(path);
}

bool VrmlLoader::shouldLoadShapeAsNode() const
{
    return mDriver.shouldLoadShapeAsNode();
}

} // namespace ox::vrml
