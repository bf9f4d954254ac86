/*
 * Keeps six face images beside the inherited texture state and carries them through streaming,
 * lookup and GPU upload. For saving, Register brings the faces into the stream and Save writes
 * their links behind the oxTexture part. For loading, Load queues those links and notes in
 * mLoadedFaceLinks that they were present; Link then turns them into faces and clears the flag.
 * Format and GPU size are derived from face 0. The handler id shared by the class stays 0 until
 * RegisterRequests has run.
 */
#include "scenegraph/textures/oxCubeTexture.h"

#include "scenegraph/core/oxLink.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxStreamVersion.h"
#include "scenegraph/textures/oxCubeTextureHandler.h"

namespace ox {

OX_IMPLEMENT_RTTI(oxCubeTexture, "oxCore.oxCubeTexture", oxTexture)
OX_IMPLEMENT_FACTORY(oxCubeTexture)

uint32_t oxCubeTexture::msCubeTextureHandlerID = 0;

namespace {

// Record sizes arrived with 6.00: only then can a reader tell a record with
// face links from one without.
constexpr uint32_t kFaceLinksVersion = 0x60000;
constexpr int kFaceLinkBytes = 6 * 8;

} // namespace

oxCubeTexture::oxCubeTexture()
{
    setCompoundType(CT_CUBE);
}

// Passing false leaves the physical id unbound: while the base constructor runs, the virtual
// getPhysicalIdIndex is still the one of oxTexture, which gives 0 without an image.
oxCubeTexture::oxCubeTexture(const char* name, const Faces& faces)
    : oxTexture(name, nullptr, CT_CUBE, false), mFaces(faces)
{}

oxCubeTexture::~oxCubeTexture() = default;

// Uses the texture's own id where oxTexture uses that of its image, so two cubes over the same
// faces get different indices. Base type 1 and id 5 give 1 | (5 << 16) = 327681.
uint64_t oxCubeTexture::getPhysicalIdIndex() const
{
    return uint64_t(uint32_t(getBaseTexType())) | (GetID() << 16);
}

int oxCubeTexture::getFormat() const
{
    return mFaces[0] ? int(mFaces[0]->GetFormat()) : 0;
}

uint32_t oxCubeTexture::GetGPUSize() const
{
    if (!mFaces[0])
        return 0;
    // The product is formed in 64 bits, as six large faces can pass 32 bits and would wrap. A
    // clamped total exceeds what mipChainSize accepts, so it ends as 0. Six faces of 16 bytes and
    // width 2 give 96, and 120 with the mip levels.
    const uint64_t faces = std::min<uint64_t>(6 * uint64_t(mFaces[0]->getCPUSize()), UINT32_MAX);
    return mipChainSize(uint32_t(faces), mFaces[0]->GetBound(0));
}

oxDynamicLoadingResourceHandler* oxCubeTexture::createHandler() const
{
    auto* handler = new oxCubeTextureHandler;
    handler->setCubeTextureHandler(*this);
    return handler;
}

bool oxCubeTexture::RegisterRequests()
{
    if (msCubeTextureHandlerID == 0)
        msCubeTextureHandlerID = GetNextHandlerIdentifier();
    // A cube texture has no CPU data of its own: its faces' requests serve.
    return RegisterCPURequestBuilder(msCubeTextureHandlerID, &CreateTextureCPULoadRequest,
                                     &CreateTextureCPUDeleteRequest, &CreateTextureCPULoadRequestResource,
                                     &CreateTextureCPUDeleteRequestResource);
}

bool oxCubeTexture::UnregisterRequests()
{
    // The id is kept after unregistering, so a later RegisterRequests uses the same one again.
    return msCubeTextureHandlerID != 0 && UnregisterRequestBuilder(msCubeTextureHandlerID);
}

bool oxCubeTexture::Register(oxBaseStream& stream) const
{
    // A missing face is written as the null link, not followed.
    for (const oxPointer<oxImage>& face : mFaces)
        if (face)
            face->Register(stream);
    return oxTexture::Register(stream);
}

int64_t oxCubeTexture::GetDiskUsed(const oxBaseStream& stream) const
{
    // Has to agree with Save byte for byte, since hasFaceLinks compares record sizes built from
    // the same numbers.
    return oxTexture::GetDiskUsed(stream) + (stream.IsVersionAtLeast(kFaceLinksVersion) ? kFaceLinkBytes : 0);
}

void oxCubeTexture::Save(oxBaseStream& stream) const
{
    oxTexture::Save(stream);
    if (stream.IsVersionAtLeast(kFaceLinksVersion))
        for (const oxPointer<oxImage>& face : mFaces)
            stream.Write(static_cast<const oxRttiInterface*>(face.get()));
}

bool oxCubeTexture::hasFaceLinks(const oxBaseStream& stream) const
{
    // The version alone does not settle it, so the record must also have room for the links. At
    // 6.04 the oxTexture part is 72 bytes plus the oxObject part, so a record with links has at
    // least 120 plus that part.
    return stream.IsVersionAtLeast(kFaceLinksVersion) &&
           stream.GetLoadingRecordSize() >= int64_t(oxTexture::GetDiskUsed(stream)) + kFaceLinkBytes;
}

void oxCubeTexture::Load(oxBaseStream& stream, oxLink* link)
{
    oxTexture::Load(stream, link);
    // From 5.05 on the base load replaces the compound type with the stored value, so it is set
    // again afterwards.
    setCompoundType(CT_CUBE);
    mLoadedFaceLinks = hasFaceLinks(stream);
    if (!mLoadedFaceLinks)
        return;
    for (int i = 0; i < 6; ++i) {
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxCubeTexture::Link(oxBaseStream& stream, oxLink* link)
{
    // The base class resolves its links first, as it also loaded first; the faces follow in the
    // order Load queued them.
    oxTexture::Link(stream, link);
    if (!mLoadedFaceLinks)
        return;
    for (oxPointer<oxImage>& face : mFaces)
        face = stream.ResolveLink<oxImage>(link);
    // Cleared so that another Link without a Load before it does not ask for links that were never
    // queued.
    mLoadedFaceLinks = false;
}

bool oxCubeTexture::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && equalsTexturePart(*static_cast<const oxTexture*>(other));
}

bool oxCubeTexture::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxCubeTexture;
    else if (!target->IsDerived(TYPE))
        return false;
    cloneTexturePart(*static_cast<oxTexture*>(target));
    return true;
}

oxObject* oxCubeTexture::GetObjectByName(const std::string& name)
{
    // The texture itself is searched before its faces, and faces in index order, so the first
    // match wins.
    if (oxObject* found = oxTexture::GetObjectByName(name))
        return found;
    for (const oxPointer<oxImage>& face : mFaces)
        if (face)
            if (oxObject* found = face->GetObjectByName(name))
                return found;
    return nullptr;
}

void oxCubeTexture::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxTexture::GetAllObjectsByName(name, objects);
    for (const oxPointer<oxImage>& face : mFaces)
        if (face)
            face->GetAllObjectsByName(name, objects);
}

oxObject* oxCubeTexture::GetObjectByID(uint32_t id)
{
    if (oxObject* found = oxTexture::GetObjectByID(id))
        return found;
    for (const oxPointer<oxImage>& face : mFaces)
        if (face)
            if (oxObject* found = face->GetObjectByID(id))
                return found;
    return nullptr;
}

} // namespace ox
