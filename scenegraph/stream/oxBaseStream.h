#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxCatalog.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/core/oxRttiCustomInformation.h"
#include "scenegraph/core/oxRttiInterface.h"
#include "scenegraph/stream/oxStreamObjectList.h"
#include "scenegraph/stream/oxStreamVersion.h"

#include <xmmintrin.h>

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <string>
#include <vector>

namespace Wm4 {
template <class Real>
class Vector2;
template <class Real>
class Vector3;
template <class Real>
class Vector4;
template <class Real>
class Quaternion;
template <class Real>
class Plane3;
template <class Real>
class Matrix2;
template <class Real>
class Matrix3;
template <class Real>
class Matrix4;
class ColorRGB;
class ColorRGBA;
} // namespace Wm4

namespace ox {

class oxDataStreamLoader;
class oxImage;
class oxProgressNotifierInterface;
class oxSpatial;
template <class T>
class oxGenericTransformation;

// The object stream every object's Register, Save, GetDiskUsed, Load and Link
// talk to. Works on a memory buffer; oxStream routes the same typed operations
// to a device. All values are little-endian; arrays carry no count of their own.
//
// Stream input is untrusted: a read past the end of the data fails the read
// (the destination is left alone) and marks the stream failed, and callers
// check counts read from the stream with CheckRemaining before they allocate.
class OX_SCENEGRAPH_API oxBaseStream {
public:
    static const char* const ms_acTopLevel; // "Top Level"
    // Largest record a save writes: from 6.00 a record carries its size in an
    // int32, and readers take no array of more bytes at any version.
    static constexpr int64_t kMaxRecordSize = INT32_MAX;
    // Nodes nest at most this deep in a stream, and owning references of any
    // kind (down to geometry, buffers, states, textures, images) at most
    // kMaxNesting deep. A load refuses deeper data before anything is linked,
    // so that none of the walks of a scene that recurse (dirty marks,
    // culling, the rotation sums, saving, freeing) can run out of stack; a
    // save refuses deeper nodes, so that every saved scene loads back. Real
    // assemblies nest a few dozen levels.
    static constexpr uint32_t kMaxNodeNesting = 4000;
    static constexpr uint32_t kMaxNesting = 4096;
    // Levels of nodes on the deepest path below root, root included, as
    // kMaxNodeNesting counts them; walked without recursion, so that writers
    // of other formats can measure a scene of any depth before they write it.
    static size_t NodeLevels(const oxSpatial* root);

    explicit oxBaseStream(oxCatalog<oxImage>* images = nullptr);
    oxBaseStream(const oxBaseStream&) = delete;
    oxBaseStream& operator=(const oxBaseStream&) = delete;
    virtual ~oxBaseStream();

    // File offset of the next byte once the buffer is written after a header.
    virtual uint64_t GetImageBufferNext() const;
    virtual void setStreamError();
    virtual void Skip(uint64_t count);

    // Typed reads. Array forms read count elements back to back; a count of
    // 0 or less transfers nothing.
    virtual void Read(int count, oxGenericTransformation<float>* values);
    virtual void Read(oxGenericTransformation<float>& value);
    virtual void Read(int count, Wm4::Vector4<double>* values);
    virtual void Read(Wm4::Vector4<double>& value);
    virtual void Read(int count, Wm4::Vector3<double>* values);
    virtual void Read(Wm4::Vector3<double>& value);
    virtual void Read(int count, Wm4::Vector2<double>* values);
    virtual void Read(Wm4::Vector2<double>& value);
    virtual void Read(int count, Wm4::Quaternion<double>* values);
    virtual void Read(Wm4::Quaternion<double>& value);
    virtual void Read(int count, Wm4::Plane3<double>* values);
    virtual void Read(Wm4::Plane3<double>& value);
    virtual void Read(int count, Wm4::Matrix4<double>* values);
    virtual void Read(Wm4::Matrix4<double>& value);
    virtual void Read(int count, Wm4::Matrix3<double>* values);
    virtual void Read(Wm4::Matrix3<double>& value);
    virtual void Read(int count, Wm4::Matrix2<double>* values);
    virtual void Read(Wm4::Matrix2<double>& value);
    virtual void Read(__m128& value);
    virtual void Read(int count, Wm4::Vector4<float>* values);
    virtual void Read(Wm4::Vector4<float>& value);
    virtual void Read(int count, Wm4::Vector3<float>* values);
    virtual void Read(Wm4::Vector3<float>& value);
    virtual void Read(int count, Wm4::Vector2<float>* values);
    virtual void Read(Wm4::Vector2<float>& value);
    virtual void Read(int count, Wm4::Quaternion<float>* values);
    virtual void Read(Wm4::Quaternion<float>& value);
    virtual void Read(int count, Wm4::Plane3<float>* values);
    virtual void Read(Wm4::Plane3<float>& value);
    virtual void Read(int count, Wm4::Matrix4<float>* values);
    virtual void Read(Wm4::Matrix4<float>& value);
    virtual void Read(int count, Wm4::Matrix3<float>* values);
    virtual void Read(Wm4::Matrix3<float>& value);
    virtual void Read(int count, Wm4::Matrix2<float>* values);
    virtual void Read(Wm4::Matrix2<float>& value);
    virtual void Read(int count, Wm4::ColorRGBA* values);
    virtual void Read(Wm4::ColorRGBA& value);
    virtual void Read(int count, Wm4::ColorRGB* values);
    virtual void Read(Wm4::ColorRGB& value);
    virtual void Read(int count, std::string* values);
    virtual void Read(std::string& value);
    virtual void Read(int count, double* values);
    virtual void Read(double& value);
    virtual void Read(int count, float* values);
    virtual void Read(float& value);
    virtual void Read(int count, uint64_t* values);
    virtual void Read(uint64_t& value);
    virtual void Read(int count, int64_t* values);
    virtual void Read(int64_t& value);
    virtual void Read(int count, uint32_t* values);
    virtual void Read(uint32_t& value);
    virtual void Read(int count, int32_t* values);
    virtual void Read(int32_t& value);
    virtual void Read(int count, uint16_t* values);
    virtual void Read(uint16_t& value);
    virtual void Read(int count, int16_t* values);
    virtual void Read(int16_t& value);
    virtual void Read(int count, unsigned char* values);
    virtual void Read(unsigned char& value);
    virtual void Read(int count, char* values);
    virtual void Read(char& value);
    virtual void Read(int count, bool* values);
    virtual void Read(bool& value);
    // An old link id: the saved address of an object, 0 for null.
    virtual void Read(oxRttiInterface*& id);

    virtual void Write(int count, const oxGenericTransformation<float>* values);
    virtual void Write(const oxGenericTransformation<float>& value);
    virtual void Write(int count, const Wm4::Vector4<double>* values);
    virtual void Write(const Wm4::Vector4<double>& value);
    virtual void Write(int count, const Wm4::Vector3<double>* values);
    virtual void Write(const Wm4::Vector3<double>& value);
    virtual void Write(int count, const Wm4::Vector2<double>* values);
    virtual void Write(const Wm4::Vector2<double>& value);
    virtual void Write(int count, const Wm4::Quaternion<double>* values);
    virtual void Write(const Wm4::Quaternion<double>& value);
    virtual void Write(int count, const Wm4::Plane3<double>* values);
    virtual void Write(const Wm4::Plane3<double>& value);
    virtual void Write(int count, const Wm4::Matrix4<double>* values);
    virtual void Write(const Wm4::Matrix4<double>& value);
    virtual void Write(int count, const Wm4::Matrix3<double>* values);
    virtual void Write(const Wm4::Matrix3<double>& value);
    virtual void Write(int count, const Wm4::Matrix2<double>* values);
    virtual void Write(const Wm4::Matrix2<double>& value);
    virtual void Write(int count, const Wm4::Vector4<float>* values);
    virtual void Write(const __m128& value);
    virtual void Write(const Wm4::Vector4<float>& value);
    virtual void Write(int count, const Wm4::Vector3<float>* values);
    virtual void Write(const Wm4::Vector3<float>& value);
    virtual void Write(int count, const Wm4::Vector2<float>* values);
    virtual void Write(const Wm4::Vector2<float>& value);
    virtual void Write(int count, const Wm4::Quaternion<float>* values);
    virtual void Write(const Wm4::Quaternion<float>& value);
    virtual void Write(int count, const Wm4::Plane3<float>* values);
    virtual void Write(const Wm4::Plane3<float>& value);
    virtual void Write(int count, const Wm4::Matrix4<float>* values);
    virtual void Write(const Wm4::Matrix4<float>& value);
    virtual void Write(int count, const Wm4::Matrix3<float>* values);
    virtual void Write(const Wm4::Matrix3<float>& value);
    virtual void Write(int count, const Wm4::Matrix2<float>* values);
    virtual void Write(const Wm4::Matrix2<float>& value);
    virtual void Write(int count, const Wm4::ColorRGBA* values);
    virtual void Write(const Wm4::ColorRGBA& value);
    virtual void Write(int count, const Wm4::ColorRGB* values);
    virtual void Write(const Wm4::ColorRGB& value);
    virtual void Write(int count, const std::string* values);
    virtual void Write(const char* text);
    virtual void Write(const std::string& value);
    virtual void Write(int count, const double* values);
    virtual void Write(const double& value);
    virtual void Write(int count, const float* values);
    virtual void Write(const float& value);
    virtual void Write(int count, const uint64_t* values);
    virtual void Write(const uint64_t& value);
    virtual void Write(int count, const int64_t* values);
    virtual void Write(const int64_t& value);
    virtual void Write(int count, const uint32_t* values);
    virtual void Write(const uint32_t& value);
    virtual void Write(int count, const int32_t* values);
    virtual void Write(const int32_t& value);
    virtual void Write(int count, const uint16_t* values);
    virtual void Write(const uint16_t& value);
    virtual void Write(int count, const int16_t* values);
    virtual void Write(const int16_t& value);
    virtual void Write(int count, const unsigned char* values);
    virtual void Write(const unsigned char& value);
    virtual void Write(int count, const char* values);
    virtual void Write(const char& value);
    virtual void Write(int count, const bool* values);
    virtual void Write(const bool& value);
    // The object's link id: its address, 0 for null.
    virtual void Write(const oxRttiInterface* object);

    // Bytes of data left to read (memory: buffer size - position).
    virtual uint64_t GetRemainingBytes() const;

    // True when count elements of elementSize bytes are still there to read;
    // otherwise the stream is marked failed and a warning is logged. Call it
    // before allocating for a count read from the stream.
    bool CheckRemaining(int64_t count, uint64_t elementSize);
    // True once a read went past the data or a check failed.
    bool HasReadFailed() const { return mReadFailed; }
    // Why the last load refused the stream as a whole, or the last save or
    // measure refused to start, in words for the user; empty when it did not.
    const std::string& GetRefusal() const { return mRefusal; }
    // For a reader that finds its record inconsistent (a count that lies, an
    // index out of range): the stream is marked failed as by a short read.
    void reportDamagedRecord(const char* what) { markReadFailure(what); }

    oxStreamVersion GetVersion() const { return oxStreamVersion::fromPacked(mVersion); }
    void SetVersion(const oxStreamVersion& version) { mVersion = version.GetPacked(); }
    bool IsVersionAtLeast(uint32_t packed) const { return mVersion >= packed; }
    // The size field of the record being loaded (6.00 and later), so that a
    // reader can tell whether a record carries fields its writer may have left
    // out; -1 before 6.00.
    int64_t GetLoadingRecordSize() const { return mLoadingRecordSize; }
    void SetLoadingRecordSize(int64_t size) { mLoadingRecordSize = size; }

    // Top-level objects, each holding one reference.
    bool InsertTopLevel(oxRttiInterface* object);
    bool RemoveTopLevel(oxRttiInterface* object);
    void RemoveAllToLevel();
    bool IsTopLevel(const oxRttiInterface* object) const;
    int GetObjectCount() const { return static_cast<int>(mTopLevel.size()); }
    oxRttiInterface* GetObjectAt(int index) const;

    int GetOrderedQuantity() const { return static_cast<int>(mOrdered.size()); }
    oxRttiInterface* GetOrderedObject(int index) const;

    // Link machinery of a load.
    //
    // Every reference a Load reads goes to addObjectReference, as owning
    // unless declared weak. Before the link pass the load walks the owning
    // references and refuses each one that would make an object its own
    // owner, directly or through others (a node listed as its own child, two
    // nodes each other's child, controllers of each other): one WARNING record
    // for the load, and the reference resolves to null in Link. So no object
    // of a load can keep itself alive once the caller lets go of the results.
    // A class that stores a reference without holding it (a parent, the
    // object a controller drives) must declare it oxLinkKind::Weak, or a
    // sound reference back up the tree would be dropped; and a Link must take
    // its ids through ResolveLink or getFromMapAndRemove(link->getLinkID()).
    void addObjectReference(oxLink* link, oxRttiInterface* id, oxLinkKind kind = oxLinkKind::Owning);
    oxRttiInterface* getFromMapAndRemove(oxRttiInterface* id);
    // Resolves the link's next id and checks the object against T: an object
    // of another type resolves to null, with a warning.
    template <class T>
    T* ResolveLink(oxLink* link)
    {
        return static_cast<T*>(resolveChecked(link, T::TYPE));
    }

    bool registerInformations(const oxRttiInterface* object, oxRttiCustomInformation* information);
    oxRttiCustomInformation* getInformations(const oxRttiInterface* object) const;

    bool registerStreamLoader(const oxRtti* type, oxDataStreamLoader* loader);
    bool unregisterStreamLoader(const oxRtti* type);
    oxDataStreamLoader* getStreamLoader(const oxRtti* type) const;
    bool onObjectLoad();
    bool waitForStreamLoaderEnd();
    void cancelStreamLoaders();

    // Whole save to, and load from, a memory buffer (no header). The caller
    // sets the version first. A saved buffer is allocated with new char[].
    // A record larger than kMaxRecordSize fails the save before anything is
    // allocated or written, with a CRITICAL record; so does, for the client
    // buffer (-1 from initializeClientBufferSave), a total beyond an int.
    [[nodiscard]] bool Save(char*& buffer, uint64_t& size);
    int initializeClientBufferSave();
    [[nodiscard]] bool finalizeClientBufferSave(char* buffer, int size);
    [[nodiscard]] bool Load(char* buffer, uint64_t size);

    oxCatalog<oxImage>& GetImgCatalog() { return *mImgCatalog; }

    // Binding of textures to images by name. Several images of one stream may
    // share a name (drivers name them "img" by default), so the catalog alone,
    // which keeps the first image of a name, would hand every texture of that
    // name the same image. A save therefore writes each named texture right
    // after its image, and a load binds a texture to the image of its name
    // read last before the texture's record; the catalog serves the rest.
    //
    // Save side: writes the record of object right after that of anchor
    // (both registered); called from Register.
    void placeRecordAfter(const oxRttiInterface* object, const oxRttiInterface* anchor);
    // Load side: an image record was read (after its name).
    void noteImageRead(oxImage* image);
    // Load side: a texture record of that name was read.
    void noteTextureRead(const oxRttiInterface* texture, const std::string& name);
    // The image a texture of that name binds to at link time: the one noted
    // for it under the same name, else the catalog's; null when neither.
    oxImage* FindTextureImage(const oxRttiInterface* texture, const std::string& name) const;
    uint64_t GetBufferSize() const { return mBufferSize; }
    uint64_t GetBufferNext() const { return mBufferNext; }
    static int getVersionSize(const char* text, int length);

    void setFilenameToLoad(const std::string& name)
    {
        mFileName = name;
        mSharedFileName = name.empty() ? nullptr : std::make_shared<const std::string>(name);
    }
    const std::string& getFilenameLoading() const { return mFileName; }
    // The same name, null when empty: every resource of a load that keeps it
    // shares this one copy.
    const std::shared_ptr<const std::string>& getSharedFilenameLoading() const { return mSharedFileName; }
    void setNotifierInterface(oxProgressNotifierInterface* notifier) { mNotifier = notifier; }
    oxProgressNotifierInterface* getNotifierInterface() const { return mNotifier; }

    // Used by oxRttiInterface::Register: true when the object was not registered yet.
    bool registerObject(const oxRttiInterface* object);
    // Used by oxNode::Register around its children's: false past
    // kMaxNodeNesting levels, when the children must not be registered (the
    // save then fails); every true is followed by one leaveNodeLevel.
    [[nodiscard]] bool enterNodeLevel();
    void leaveNodeLevel() { --mNodeLevel; }
    void InsertInOrdered(const oxRttiInterface* object);
    // Used by oxRttiInterface::Load.
    void registerLink(oxRttiInterface* id, oxLink* link);

protected:
    struct LinkEntry {
        int32_t count = 0;
        oxRttiInterface* object = nullptr;
        oxLink* link = nullptr;
    };
    // Destroys a link in its storage: in place when the stream made it.
    struct LinkDeleter {
        void operator()(oxLink* link) const noexcept { destroyLink(link); }
    };
    // Where the links of a load and their id lists live (see oxLink::Create).
    class LinkStorage;

    // The bytes left for CheckRemaining's test of wanted bytes: the stated
    // remaining size, unless the stream has cause to doubt it and the data
    // shows fewer.
    virtual uint64_t confirmRemainingBytes(uint64_t wanted);
    // Raw transfers of elementSize * count bytes; every typed operation ends here.
    virtual void readRaw(int elementSize, int count, void* destination);
    virtual void writeRaw(int elementSize, int count, const void* source);

    void removeUnreferencedObjects();
    // Refuses the owning references that close a cycle (see addObjectReference);
    // run after removeUnreferencedObjects, before the link pass. False, with
    // a log record, when what is left nests deeper than kMaxNesting, or its
    // nodes deeper than kMaxNodeNesting: the load must then fail before
    // anything is linked.
    [[nodiscard]] bool refuseOwningCycles();
    uint64_t getLinkSize() const { return mLinks.size(); }
    oxLink* getLinkFromOffset(uint64_t index) const { return mLinks[index].get(); }
    void clearObjectMap();
    void clearCustomInformations();
    // Deletes the links of the last load.
    void deleteLinks();
    // Objects of the last load that nothing references, deleted by the caller.
    std::vector<oxRttiInterface*> collectUnreferencedObjects() const;
    // Registration pass; size receives the byte size of the records. False,
    // with a CRITICAL record and the refusal, when nodes nest deeper than
    // kMaxNodeNesting or a record cannot be written (larger than
    // kMaxRecordSize, or a negative size).
    bool registerTopLevelObjects(uint64_t& size);
    // Moves the records placed with placeRecordAfter behind their anchors.
    void applyRecordPlacement();
    void writeRecords();
    // Marks the stream failed; logs once per operation. The first failure of
    // a load is its reason (GetRefusal).
    void markReadFailure(const char* what);
    // Refuses the load as a whole with a reason in words for the user; the
    // first reason of a load stays, and is logged once.
    void refuseLoad(const std::string& reason);
    void clearReadFailure()
    {
        mReadFailed = false;
        mRefusal.clear();
    }
    // Reads a string whose length must fit in what remains.
    [[nodiscard]] bool readCheckedString(std::string& value);
    // Skips the rest of a record (6.00 and later) whose type cannot be created,
    // from its size field on. False, and the stream marked failed, when the
    // size does not fit the record or the data.
    bool skipRecord(const std::string& typeName);

    // Access to the six parts of a transformation while reading one.
    static Wm4::Matrix3<float>& GetMatrix(oxGenericTransformation<float>& transformation);
    static Wm4::Vector3<float>& GetTranslate(oxGenericTransformation<float>& transformation);
    static Wm4::Vector3<float>& GetScale(oxGenericTransformation<float>& transformation);
    static bool& GetIdentityStatus(oxGenericTransformation<float>& transformation);
    static bool& GetRSMatrixStatus(oxGenericTransformation<float>& transformation);
    static bool& GetUniformScaleStatus(oxGenericTransformation<float>& transformation);

    uint32_t mVersion = 0;
    std::unique_ptr<oxCatalog<oxImage>> mImgCatalog;
    std::map<std::string, oxImage*> mLastImageOfName;
    std::map<const oxRttiInterface*, std::pair<std::string, oxImage*>> mTextureImages;
    std::map<const oxRttiInterface*, const oxRttiInterface*> mPlaceAfter;
    int64_t mLoadingRecordSize = -1;
    std::vector<oxRttiInterface*> mTopLevel;
    std::vector<const oxRttiInterface*> mOrdered;
    std::set<const oxRttiInterface*> mRegistered;
    std::string mRefusal;
    uint32_t mNodeLevel = 0;
    bool mNodesTooDeep = false;
    // Before the link list and map, which it outlives.
    std::unique_ptr<LinkStorage> mLinkStorage;
    oxStreamObjectList<std::unique_ptr<oxLink, LinkDeleter>> mLinks;
    std::pmr::map<oxRttiInterface*, LinkEntry> mLinkMap;
    std::map<const oxRttiInterface*, std::unique_ptr<oxRttiCustomInformation>> mInformations;
    std::string mFileName;
    std::shared_ptr<const std::string> mSharedFileName;
    std::map<const oxRtti*, oxDataStreamLoader*> mStreamLoaders;
    uint64_t mBufferSize = 0;
    uint64_t mBufferNext = 0;
    char* mBuffer = nullptr;
    oxProgressNotifierInterface* mNotifier = nullptr;

private:
    friend class oxLink;

    static void destroyLink(oxLink* link) noexcept;
    oxRttiInterface* resolveChecked(oxLink* link, const oxRtti& type);
    bool writeRecordsInto(char* buffer, uint64_t size);

    bool mReadFailed = false;
};

} // namespace ox
