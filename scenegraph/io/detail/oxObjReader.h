#pragma once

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

private:
    struct Group {
        std::string material;
        oxObjChunkVector<oxObjFaceOffset> faces;
        oxObjFaceType faceType = OBJ_FACE_NONE;
        uint64_t polygons = 0;
    };
    struct Material {
        oxPointer<oxMaterialState> state;
        std::map<int32_t, std::string> textureFiles;
        oxPointer<oxTextureState> textures;
    };
    struct Corner {
        int64_t position = 0;
        int64_t normal = 0;
        int64_t tcoord = 0;
    };

    bool makePageFolder();
    void removePageFolder();
    void error(int64_t code, int64_t line, const std::string& text = std::string());

    // OBJ statements; false ends the load.
    bool handleObjLine(char* line, size_t length);
    void parseVertex(oxObjChunkVector<oxObjVertex>& store, const oxObjVertex& fallback, int code, bool& stored);
    void parseTexCoord(bool& stored);
    void parseFace();
    void parseMtlLib(const char* line, size_t length);
    void setCurrentGeometry(const std::string& name);
    void setCurrentMaterial(const std::string& name);
    void addFace(const std::vector<Corner>& corners, oxObjFaceType faceType);
    bool resolve(int64_t index, uint64_t count, int64_t& resolved) const;

    // Groups into geometries.
    oxPointer<oxGeometry> buildGeometry(const std::string& name, Group& group);

    // Materials.
    void importMaterials(const std::string& folder, oxCatalog<oxImage>& images);
    bool importMaterial(const std::string& path);
    void handleMtlLine(char* text, int64_t line);
    Material* needMaterial(int code, int64_t line);
    void setMtlMap(const std::string& file, int32_t usage, int missingCode, int64_t line);
    void buildAllTextures(const std::string& folder, oxCatalog<oxImage>& images);
    // The file a name from the model refers to, or empty (with a warning)
    // when it is empty, holds a NUL byte or is no regular file.
    std::string resolveModelFile(const std::string& folder, const std::string& name, bool mayBeAbsolute) const;

    const oxObjMeshDriver& mDriver;
    std::vector<oxErrorMessage>& mMessages;
    oxObjMeshDriver::Settings mSettings;
    std::string mPageFolder;

    oxObjChunkVector<oxObjVertex> mPositions;
    oxObjChunkVector<oxObjVertex> mNormals;
    oxObjChunkVector<oxObjTCoord> mTCoords;
    std::vector<std::string> mLibraries;
    std::map<std::string, std::unique_ptr<Group>> mGroups;
    Group* mCurrentGroup = nullptr;
    std::string mCurrentMaterialName;
    std::map<std::string, Material> mMaterials;
    Material* mCurrentMaterial = nullptr;
    oxPointer<oxMaterialState> mDefaultMaterial;

    std::vector<char*> mTokens;
    std::vector<Corner> mCorners;
    std::unique_ptr<char[]> mLine;
    int64_t mLineNumber = 0;
};

} // namespace detail
} // namespace ox
