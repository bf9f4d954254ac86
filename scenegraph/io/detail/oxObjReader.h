#pragma once

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/io/oxErrorMessage.h"
#include "scenegraph/io/oxObjChunkVector.h"
#include "scenegraph/io/oxObjElements.h"
#include "scenegraph/io/oxObjMeshDriver.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ox {

class oxGeometry;
class oxImage;
class oxObject;
class oxProgressNotifierInterface;

namespace detail {

// A face index (-1 for none) in the words of a group's face store: one word
// while index + 1 is below 2^30, else two (the wide flag with the upper bits,
// then the lower 32 bits). The first word of the first corner of a face
// carries the face flag.
struct oxObjFaceWord {
    static constexpr uint32_t kFaceStart = 1u << 31;
    static constexpr uint32_t kWide = 1u << 30;
    // Indices stay below this.
    static constexpr int64_t kIndexLimit = (int64_t(1) << 62) - 1;

    // Appends index, from -1 to kIndexLimit - 1; flags is 0 or kFaceStart.
    // False when the store could not take a word (it may have taken the first).
    template <class Store>
    [[nodiscard]] static bool append(Store& store, int64_t index, uint32_t flags)
    {
        const uint64_t stored = uint64_t(index + 1);
        if (stored < kWide)
            return store.pushBack(flags | uint32_t(stored));
        return store.pushBack(flags | kWide | uint32_t(stored >> 32)) && store.pushBack(uint32_t(stored));
    }
};

// Reads face words back in order.
class oxObjFaceWordDecoder {
public:
    // True when word completes an index: value, and whether it starts a face.
    bool take(uint32_t word, int64_t& value, bool& faceStart)
    {
        if (mWide) {
            mWide = false;
            value = int64_t((mHigh << 32) | word) - 1;
            faceStart = mFaceStart;
            return true;
        }
        mFaceStart = (word & oxObjFaceWord::kFaceStart) != 0;
        word &= ~oxObjFaceWord::kFaceStart;
        if (word & oxObjFaceWord::kWide) {
            mHigh = word & ~oxObjFaceWord::kWide;
            mWide = true;
            return false;
        }
        value = int64_t(word) - 1;
        faceStart = mFaceStart;
        return true;
    }
    // Between the two words of a wide index.
    bool inIndex() const { return mWide; }

private:
    uint64_t mHigh = 0;
    bool mWide = false;
    bool mFaceStart = false;
};

// How the face pages of every group of one load are made.
struct oxObjFacePaging {
    uint32_t firstShift = 3;
    uint32_t fullShift = oxObjChunkVector<uint32_t>::kPageShift;
    uint64_t maxPages = 50;
    // Out of core when not empty; outlives every group.
    const std::string* folder = nullptr;
};

// The face words of one group. Its first words stay in the group itself and
// pages are made only once it outgrows them: a file of a hundred thousand
// one-triangle groups would otherwise touch a page store, a page and its
// block of fresh memory for each, several times what the words take.
class oxObjGroupFaces {
public:
    static constexpr uint32_t kInlineWords = 8;

    // number names the page files; paging must outlive the store.
    oxObjGroupFaces(const oxObjFacePaging& paging, uint32_t number) : mPaging(&paging), mNumber(number) {}

    uint64_t size() const { return mPages ? mPages->size() : mInlineCount; }

    // False when the word could not be kept; the count is then unchanged.
    [[nodiscard]] bool pushBack(uint32_t word)
    {
        if (!mPages) {
            if (mInlineCount < inlineCapacity()) {
                mInline[mInlineCount++] = word;
                return true;
            }
            if (!spill())
                return false;
        }
        return mPages->pushBack(word);
    }

    void truncate(uint64_t count)
    {
        if (mPages)
            mPages->truncate(count);
        else if (count < mInlineCount)
            mInlineCount = uint32_t(count);
    }

    // Calls visit(word) for every word in order; false when a page cannot be
    // brought back.
    template <class Visit>
    bool forEach(Visit&& visit)
    {
        if (mPages)
            return mPages->forEach([&](uint64_t, uint32_t word) { visit(word); });
        for (uint32_t i = 0; i < mInlineCount; ++i)
            visit(mInline[i]);
        return true;
    }

    void clear()
    {
        mPages.reset();
        mInlineCount = 0;
    }

    // Out of core: the bytes of pages in memory, and writing them all out.
    uint64_t residentBytes() const { return mPages ? mPages->residentBytes() : 0; }
    bool flushAll() { return !mPages || mPages->flushAll(); }

private:
    // A store whose first page is smaller than the inline words pages as
    // early as its shifts say, so that short inputs still reach the pages.
    uint32_t inlineCapacity() const
    {
        return mPaging->firstShift < 3 ? 1u << mPaging->firstShift : kInlineWords;
    }
    bool spill();

    const oxObjFacePaging* mPaging;
    std::unique_ptr<oxObjChunkVector<uint32_t>> mPages;
    uint32_t mNumber;
    uint32_t mInlineCount = 0;
    uint32_t mInline[kInlineWords];
};

// Reads lines of a file through one large buffer. A line longer than the
// caller's buffer is reported, never cut short.
class oxObjLineSource {
public:
    oxObjLineSource() = default;
    ~oxObjLineSource();
    oxObjLineSource(const oxObjLineSource&) = delete;
    oxObjLineSource& operator=(const oxObjLineSource&) = delete;

    [[nodiscard]] bool open(const std::string& path, size_t bufferSize);
    uint64_t fileSize() const { return mFileSize; }
    uint64_t position() const { return mConsumed; }

    enum class Result { LINE, END, TOO_LONG, FAILED };
    // The next line, its line feed left out, NUL-terminated and writable:
    // text points into the read buffer when the line lies there whole, else
    // into line (capacity bytes) where it was gathered. TOO_LONG when the line
    // with its line feed takes capacity - 1 bytes or more.
    Result next(char* line, size_t capacity, char*& text, size_t& length);

private:
    bool fill();

    int mFd = -1;
    std::unique_ptr<char[]> mBuffer;
    size_t mBufferSize = 0;
    size_t mBegin = 0;
    size_t mEnd = 0;
    uint64_t mFileSize = 0;
    uint64_t mConsumed = 0;
    bool mEof = false;
    bool mError = false;
};

// The state of one OBJ load: what is parsed, the paged stores, the groups
// and the materials. Made per load, so loads never share it; the page files
// live in a private folder that goes away with the reader.
class oxObjReader {
public:
    oxObjReader(const oxObjMeshDriver& driver, std::vector<oxErrorMessage>& messages);
    ~oxObjReader();
    oxObjReader(const oxObjReader&) = delete;
    oxObjReader& operator=(const oxObjReader&) = delete;

    [[nodiscard]] bool load(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                            oxProgressNotifierInterface* notifier, oxCatalog<oxImage>& images);

    // The private page folder of this load, empty when not out of core.
    const std::string& pageFolder() const { return mPageFolder; }

    // Pages of every store start at 2^firstShift elements and double up to
    // 2^fullShift. Before load; the defaults suit files of any size, smaller
    // ones let a short input fill pages.
    void setPageShifts(uint32_t firstShift, uint32_t fullShift);

    // Eight indices: a one-triangle group of positions takes 32 bytes, not a
    // full page.
    static constexpr uint32_t kDefaultFirstPageShift = 3;

private:
    // A group holds one geometry per material used in it.
    using GroupKey = std::pair<std::string, std::string>; // group name, material name
    // The faces as written, corner after corner, each corner as the indices
    // its form gives (position, then texture coordinate, then normal), in
    // face words: a quad of positions and normals takes 32 bytes, not the
    // 144 of two triangles of whole corners.
    struct Group {
        Group(const oxObjFacePaging& paging, uint32_t number) : faces(paging, number) {}
        oxObjGroupFaces faces;
        oxObjFaceType faceType = OBJ_FACE_NONE;
        uint64_t polygons = 0;
        uint64_t triangles = 0;
    };
    struct GroupEntry {
        GroupEntry(GroupKey groupKey, const oxObjFacePaging& paging, uint32_t number)
            : key(std::move(groupKey)), group(paging, number)
        {}
        GroupKey key;
        Group group;
    };
    struct Material {
        oxPointer<oxMaterialState> state;
        std::map<int32_t, std::string> textureFiles;
        oxPointer<oxTextureState> textures;
    };
    // Indices as written; the smallest value for a piece not given.
    struct Corner {
        int64_t position = 0;
        int64_t normal = 0;
        int64_t tcoord = 0;
    };

    bool makePageFolder();
    void removePageFolder();
    // One message per kind, a code and its text (a keyword at most): the
    // first one, its text followed by the count when the kind came again.
    // Past kMaxMessageKinds kinds a new text joins its code's first kind.
    void error(int64_t code, int64_t line, const std::string& text = std::string());
    void countMessages();

    // OBJ statements; false ends the load.
    bool handleObjLine(char* line, size_t length);
    void parseVertex(oxObjChunkVector<oxObjVertex>& store, const oxObjVertex& fallback, int code, bool& stored);
    void parseTexCoord(bool& stored);
    void parseFace();
    void setCurrentGeometry(const std::string& name);
    void setCurrentMaterial(const std::string& name);
    void selectGroup();
    GroupEntry& findOrAddGroup(std::string_view name, std::string_view material);
    // In the file's order: each name where its first group came, its
    // materials in the order they came under it.
    void orderGroups();
    void addFace(const std::vector<Corner>& corners, oxObjFaceType faceType);
    bool resolve(int64_t index, uint64_t count, int64_t& resolved) const;

    // Groups into geometries.
    oxPointer<oxGeometry> buildGeometry(const GroupKey& key, Group& group);

    // Materials; they stop early once the load is cancelled.
    bool cancelled() const;
    void importMaterials(const std::string& folder, oxCatalog<oxImage>& images);
    bool importMaterial(const std::string& path);
    void handleMtlLine(char* text, size_t length, int64_t line);
    Material* needMaterial(int code, int64_t line);
    void setMtlMap(const std::string& file, int32_t usage, int missingCode, int64_t line);
    void buildAllTextures(const std::string& folder, oxCatalog<oxImage>& images);
    // The file a name from the model refers to, or empty (with a warning)
    // when it is empty, holds a NUL byte or is no regular file.
    std::string resolveModelFile(const std::string& folder, const std::string& name, bool mayBeAbsolute) const;

    const oxObjMeshDriver& mDriver;
    std::vector<oxErrorMessage>& mMessages;
    oxProgressNotifierInterface* mNotifier = nullptr;
    oxObjMeshDriver::Settings mSettings;
    std::string mPageFolder;

    oxObjChunkVector<oxObjVertex> mPositions;
    oxObjChunkVector<oxObjVertex> mNormals;
    oxObjChunkVector<oxObjTCoord> mTCoords;
    std::vector<std::string> mLibraries;
    // Groups in order of first use, found by name through an open-addressing
    // table of entry numbers: selecting a group that exists allocates nothing,
    // and a file of many groups never walks a tree of string pairs.
    std::vector<std::unique_ptr<GroupEntry>> mGroups;
    // Upper half of the key hash | entry number + 1; 0 is a free slot.
    std::vector<uint64_t> mGroupSlots;
    Group* mCurrentGroup = nullptr;
    std::string mCurrentGroupName;
    std::string mCurrentMaterialName;
    // Out of core, the small pages of the groups left stay in memory up to
    // this many bytes in all; past it every group left is written out.
    uint64_t mLeftGroupBytes = 0;
    oxObjFacePaging mFacePaging;
    static constexpr size_t kMaxMessageKinds = 64;
    // (code, text) -> index, count
    std::map<std::pair<int64_t, std::string>, std::pair<size_t, uint64_t>> mMessageKinds;
    std::map<std::string, Material> mMaterials;
    Material* mCurrentMaterial = nullptr;
    oxPointer<oxMaterialState> mDefaultMaterial;

    std::vector<char*> mTokens;
    std::vector<Corner> mCorners;
    // The build's working storage, kept from group to group.
    std::vector<uint32_t> mCornerSlots;
    std::vector<oxObjFaceOffset> mUniqueCorners;
    std::vector<uint64_t> mPolygonMarks;
    std::vector<uint32_t> mFaceVertices;
    // The vertex layout of each corner form, shared by every buffer of that form.
    oxAttributes mLayouts[OBJ_FACE_NONE];
    std::unique_ptr<char[]> mLine;
    int64_t mLineNumber = 0;
};

} // namespace detail
} // namespace ox
