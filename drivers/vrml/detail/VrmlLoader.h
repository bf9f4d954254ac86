#pragma once

#include "drivers/vrml/detail/VrmlNodeItems.h"
#include "drivers/vrml/detail/VrmlParseTree.h"
#include "drivers/vrml/detail/VrmlTokens.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/images/oxImage.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ox {
class oxImage;
class oxMaterialState;
class oxObject;
class oxProgressNotifierInterface;
class oxSpatial;
class oxVrmlMeshDriver;
} // namespace ox

namespace ox::vrml {

class UnifiedParser;
class MaterialParser;
class VrmlNesting;

// The reading engine of one driver: opens a file, checks its header, runs
// the scanner and the grammar over it and keeps everything they share: the
// keyword and node-type tables, the handle tables of strings and parse-tree
// elements, the DEF map, the texture image cache and the top-level results.
class VrmlLoader {
public:
    // Message kinds of the driver's list.
    enum MessageKind : int64_t {
        UNKNOWN_NODE = 0,
        FACE_DISCARDED = 1,
        UNKNOWN_DEF = 2,
        IMAGE_FAILED = 3,
        SYNTAX_ERROR = 4,
        // The whole file refused, the text says why: nodes nesting deeper
        // than a scene may, or a file that is no VRML.
        FILE_REFUSED = 5,
        NESTING_TOO_DEEP = FILE_REFUSED,
    };

    explicit VrmlLoader(oxVrmlMeshDriver& driver);
    ~VrmlLoader();
    VrmlLoader(const VrmlLoader&) = delete;
    VrmlLoader& operator=(const VrmlLoader&) = delete;

    // Reads one file (UTF-8 path); true when the grammar accepted it.
    [[nodiscard]] bool load(const std::string& utf8Path, const oxMaterialState* defaultMaterial,
                            oxProgressNotifierInterface* progress);
    // Parses bytes in memory as a file's text without its header check; the
    // fuzz targets and the benchmark read this way. baseFolder resolves
    // Inline and ImageTexture urls.
    [[nodiscard]] bool loadMemory(const char* data, size_t size, const oxMaterialState* defaultMaterial,
                                  const std::string& baseFolder = std::string());

    // Makes bytes in memory the input of the next scan (for the scanner alone).
    void setMemoryInput(const char* data, size_t size);

    void reset();
    void clearResults();
    std::vector<oxPointer<oxObject>>& results() { return mResults; }

    // Handle tables: 0 is none; released handles are reused last in, first out.
    uint64_t registerElement(std::unique_ptr<tParseElement> element);
    uint64_t registerString(const char* text, size_t length);
    tParseElement* element(uint64_t handle) const;
    std::unique_ptr<tParseElement> takeElement(uint64_t handle);
    void releaseElement(uint64_t handle);
    void releaseString(uint64_t handle);
    // "" for 0, a released or an unknown handle.
    const char* getString(uint64_t handle) const;
    size_t stringCount() const { return mStrings.size(); }
    size_t elementCount() const { return mElements.size(); }

    // 0 when text is no keyword.
    int keyword(std::string_view text) const;
    std::string& textBuffer() { return mTextBuffer; }
    // At most max bytes from the open input; 0 at its end or when closed.
    size_t readInput(char* buffer, size_t max);

    // A scene item for a parsed node; null for an unknown type (reported)
    // and when the node's parser built nothing.
    std::unique_ptr<tNodeItem> createNodeItem(const char* typeName, tNodeBody* body,
                                              const VrmlTokenLocation& location);
    void reportProgress();
    // The image of one url, shared by every use of its path during a load;
    // null, without a message, when it does not load (the url may be one
    // alternative of several).
    oxImage* getTextureImage(const std::string& url);
    std::string resolveInlineUrl(const std::string& url) const;
    void addErrorMessage(int64_t kind, int64_t line, const std::string& text);

    using DefMap = std::unordered_map<std::string, std::unique_ptr<tNodeItem>>;
    DefMap& defMap() { return mDefMap; }
    void clearImageCache()
    {
        mImageCache.clear();
        mImageOfUrl.clear();
    }

    oxVrmlMeshDriver& driver() const { return mDriver; }
    oxSpatial* copyNode(const oxSpatial* spatial) const;
    oxSpatial* instanciateComponent(const oxSpatial* spatial) const;
    oxSpatial* addXRefComponent(const std::string& path) const;
    bool shouldLoadShapeAsNode() const;

    // The levels of nodes the file read so far nests, null outside a parse.
    VrmlNesting* nesting() const { return mNesting.get(); }
    // The scanner's last fatal error, reported once by the grammar.
    std::string& scannerFailure() { return mScannerFailure; }

private:
    // Runs the scanner and the grammar over the open input; 0 when accepted.
    int parse();
    void startMaterials(const oxMaterialState* defaultMaterial);
    void closeFiles();
    void closeInputs();

    oxVrmlMeshDriver& mDriver;
    int64_t mFileSize = 0;
    FILE* mFile = nullptr;
    void* mGzFile = nullptr;
    const char* mMemory = nullptr;
    size_t mMemorySize = 0;
    oxProgressNotifierInterface* mProgress = nullptr;
    std::map<std::string, std::unique_ptr<UnifiedParser>, std::less<>> mNodeTypes;
    MaterialParser* mMaterialParser = nullptr;
    std::map<std::string, int, std::less<>> mKeywords;
    float mLastProgressPosition = 0.0f;
    std::vector<oxPointer<oxObject>> mResults;
    // A file may DEF a hundred thousand names and USE them anywhere later:
    // looked up by hash, not down a tree of string comparisons.
    DefMap mDefMap;
    std::string mTextBuffer;
    std::string mFilePath;
    std::string mBaseFolder;
    // A released string slot holds no text; a live one may hold "".
    struct StringSlot {
        std::string text;
        bool live = false;
    };
    std::vector<StringSlot> mStrings;
    std::vector<uint64_t> mFreeStrings;
    std::vector<std::unique_ptr<tParseElement>> mElements;
    std::vector<uint64_t> mFreeElements;
    // What each file and each url came to, null for none: a texture named
    // by thousands of shapes is looked for and decoded once, also when it is
    // missing or damaged.
    std::map<std::string, oxPointer<oxImage>> mImageCache;
    std::map<std::string, oxPointer<oxImage>> mImageOfUrl;
    std::string mScannerFailure;
    std::unique_ptr<VrmlNesting> mNesting;
};

} // namespace ox::vrml
