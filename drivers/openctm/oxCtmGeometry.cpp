/*
 * Sends a geometry's buffers through an oxCtmData in place of the plain buffer section. Both
 * objects point at the same buffers: the data receives the geometry's current ones before
 * registering and writing, and PostLink gives the loaded ones to the geometry. Registering,
 * sizing, saving, loading and linking all ask linksData() for the layout, so they have to keep
 * agreeing with each other.
 */
#include "drivers/openctm/oxCtmGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <iostream>

namespace ox {

OX_IMPLEMENT_RTTI(oxCtmGeometry, "oxCore.oxCtmGeometry", oxGeometry)
OX_IMPLEMENT_FACTORY(oxCtmGeometry)

namespace {

// From 5.27 the data is a record of its own, linked from the geometry.
bool linksData(const oxBaseStream& stream)
{
    return stream.IsVersionAtLeast(0x5001B);
}

} // namespace

oxCtmGeometry::oxCtmGeometry() : oxCtmGeometry(oxCtmData::kDefaultMethod, 1)
{}

oxCtmGeometry::oxCtmGeometry(int32_t method, int level) : mData(new oxCtmData)
{
    mData->setCompressionMethod(method);
    mData->setCompressionLevel(level);
}

oxCtmGeometry::oxCtmGeometry(const oxGeometry& source, int32_t method, int level) : oxCtmGeometry(method, level)
{
    // Clone fills a non-null target instead of creating one, so the source copies itself into this
    // object.
    oxRttiInterface* self = this;
    source.Clone(self);
    mData->setIndexBuffer(getIndexBuffer());
    mData->setVertexBuffer(getVertexBuffer());
}

oxCtmGeometry::~oxCtmGeometry()
{
    mData = nullptr;
}

void oxCtmGeometry::shareBuffers() const
{
    mData->setIndexBuffer(getIndexBuffer());
    mData->setVertexBuffer(getVertexBuffer());
}

void oxCtmGeometry::oxBaseGeometrySave(oxBaseStream& stream) const
{
    if (!mData) {
        std::cout << "Error, ctm data is null" << std::endl;
        // The section keeps its size: a null link, or an empty payload.
        if (linksData(stream))
            stream.Write(static_cast<const oxRttiInterface*>(nullptr));
        else
            stream.Write(int32_t(0));
        return;
    }
    // Repeated here in case a buffer was replaced since registering; unchanged pointers keep the
    // compressed image.
    shareBuffers();
    if (linksData(stream))
        stream.Write(static_cast<const oxRttiInterface*>(mData.get()));
    else
        mData->saveData(stream);
}

bool oxCtmGeometry::oxBaseGeometryRegister(oxBaseStream& stream) const
{
    if (mData) {
        shareBuffers();
        // An inline payload is part of the geometry's own record, so only linked data is
        // registered.
        if (linksData(stream))
            mData->Register(stream);
    }
    return true;
}

int64_t oxCtmGeometry::oxBaseGeometryGetDiskUsed(const oxBaseStream& stream) const
{
    // Must match oxBaseGeometrySave: a link, null or not, takes 8 bytes, and missing inline data
    // takes the 4 of its zero length.
    if (linksData(stream))
        return 8;
    return mData ? mData->getDiskData(stream) : 4;
}

void oxCtmGeometry::oxBaseGeometryLoad(oxBaseStream& stream, oxLink* link)
{
    if (linksData(stream)) {
        // Only an id is read; oxBaseGeometryLink turns it into the object.
        oxRttiInterface* id = nullptr;
        stream.Read(id);
        stream.addObjectReference(link, id);
        return;
    }
    if (!mData)
        mData = new oxCtmData;
    mData->setIndexBuffer(new oxIndexBuffer);
    mData->setVertexBuffer(new oxVertexBuffer);
    mData->loadData(stream, link);
}

void oxCtmGeometry::oxBaseGeometryLink(oxBaseStream& stream, oxLink* link)
{
    if (linksData(stream))
        mData = stream.ResolveLink<oxCtmData>(link);
}

bool oxCtmGeometry::PostLink()
{
    if (mData) {
        // Pointers are taken, not contents: a threaded loader may fill these buffer objects later,
        // and the geometry sees the mesh then.
        setIndexBuffer(mData->getIndexBuffer());
        setVertexBuffer(mData->getVertexBuffer());
    }
    return oxGeometry::PostLink();
}

bool oxCtmGeometry::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxGeometry::Equals(other);
}

bool oxCtmGeometry::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxCtmGeometry;
    else if (!target->IsDerived(TYPE))
        return false;
    return oxGeometry::Clone(target);
}

} // namespace ox
