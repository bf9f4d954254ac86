/*
 * Connects the handler types of vertex buffers, index buffers, textures and cube maps with the
 * functions that create their GPU requests. Each type gets four: load and delete from an id and
 * handler, and load and delete from a live resource. registerGPURequestBuilders enters them in
 * oxDynamicLoadingResource, whose factories the GPU memory policy calls, so it has to run before
 * requests for these types are wanted.
 */
#include "rendering/streaming/oxGPURequestBuilders.h"

#include "rendering/streaming/oxCubeTextureGPUDeleteRequest.h"
#include "rendering/streaming/oxCubeTextureGPULoadRequest.h"
#include "rendering/streaming/oxIndexBufferGPUDeleteRequest.h"
#include "rendering/streaming/oxIndexBufferGPULoadRequest.h"
#include "rendering/streaming/oxTextureGPUDeleteRequest.h"
#include "rendering/streaming/oxTextureGPULoadRequest.h"
#include "rendering/streaming/oxVertexBufferGPUDeleteRequest.h"
#include "rendering/streaming/oxVertexBufferGPULoadRequest.h"

#include "scenegraph/textures/oxCubeTexture.h"
#include "scenegraph/textures/oxTexture.h"

namespace ox {

namespace {

using Request = oxRequestInterfaceForDynamicResource;
using Client = oxResourceRequestClientInterface;
using Handler = oxDynamicLoadingResourceHandler;

// The two buffer classes differ only in their types, so one template serves both. Textures and
// cube maps have constructors of other shapes and get their own functions below.
template <class Buffer, class Load, class Delete, class BufferHandler>
struct BufferBuilders {
    static Request* loadById(uint64_t id, Client* client, const Handler* handler)
    {
        // A handler of another type arrives at the constructor as null.
        return new Load(id, client, dynamic_cast<const BufferHandler*>(handler));
    }
    static Request* deleteById(uint64_t id, Client* client, const Handler*) { return new Delete(id, client); }
    static Request* load(oxDynamicLoadingResource* resource, Client* client)
    {
        auto* buffer = dynamic_cast<Buffer*>(resource);
        return buffer ? new Load(buffer, client) : nullptr;
    }
    // Needs only the id and so does not check the resource's class, while load returns null for a
    // resource that is not a Buffer.
    static Request* remove(oxDynamicLoadingResource* resource, Client* client)
    {
        return resource ? new Delete(resource->getResourceID(), client) : nullptr;
    }
    static bool registerFor(uint32_t handlerId)
    {
        // The order matters: load and delete have the same signature within each pair, so swapping
        // them would compile and create the opposite request.
        return oxDynamicLoadingResource::RegisterGPURequestBuilder(handlerId, &loadById, &deleteById, &load, &remove);
    }
};

Request* textureLoadById(uint64_t id, Client* client, const Handler* handler)
{
    return new oxTextureGPULoadRequest(id, client, handler);
}

Request* textureDeleteById(uint64_t id, Client* client, const Handler* handler)
{
    // Texture deletes take the handler along, whereas buffer and cube map deletes get by with the
    // id.
    return new oxTextureGPUDeleteRequest(id, client, handler);
}

Request* textureLoad(oxDynamicLoadingResource* resource, Client* client)
{
    auto* texture = dynamic_cast<oxTexture*>(resource);
    return texture ? new oxTextureGPULoadRequest(texture, client) : nullptr;
}

Request* textureDelete(oxDynamicLoadingResource* resource, Client* client)
{
    auto* texture = dynamic_cast<oxTexture*>(resource);
    return texture ? new oxTextureGPUDeleteRequest(texture, client) : nullptr;
}

// The handler goes on uncast, because the request's constructor checks its type itself.
Request* cubeLoadById(uint64_t id, Client* client, const Handler* handler)
{
    return new oxCubeTextureGPULoadRequest(id, client, handler);
}

Request* cubeDeleteById(uint64_t id, Client* client, const Handler*)
{
    return new oxCubeTextureGPUDeleteRequest(id, client);
}

Request* cubeLoad(oxDynamicLoadingResource* resource, Client* client)
{
    auto* texture = dynamic_cast<oxCubeTexture*>(resource);
    return texture ? new oxCubeTextureGPULoadRequest(texture, client) : nullptr;
}

Request* cubeDelete(oxDynamicLoadingResource* resource, Client* client)
{
    return resource ? new oxCubeTextureGPUDeleteRequest(resource->getResourceID(), client) : nullptr;
}

} // namespace

// Returns true only if all four registrations succeed.
bool registerGPURequestBuilders()
{
    bool all = BufferBuilders<oxVertexBuffer, oxVertexBufferGPULoadRequest, oxVertexBufferGPUDeleteRequest,
                              oxVertexBufferHandler>::registerFor(oxVertexBuffer::GetResourceHandlerType());
    // The running result stands on the right of && so that the registration is called even after
    // an earlier failure. If the vertex buffers fail, the index buffers are still registered and
    // the result stays false. With the operands swapped, && would skip the call.
    all = BufferBuilders<oxIndexBuffer, oxIndexBufferGPULoadRequest, oxIndexBufferGPUDeleteRequest,
                         oxIndexBufferHandler>::registerFor(oxIndexBuffer::GetResourceHandlerType()) &&
          all;
    all = oxDynamicLoadingResource::RegisterGPURequestBuilder(oxTexture::GetResourceHandlerType(), &textureLoadById,
                                                              &textureDeleteById, &textureLoad, &textureDelete) &&
          all;
    all = oxDynamicLoadingResource::RegisterGPURequestBuilder(oxCubeTexture::GetResourceHandlerType(), &cubeLoadById,
                                                              &cubeDeleteById, &cubeLoad, &cubeDelete) &&
          all;
    return all;
}

} // namespace ox
