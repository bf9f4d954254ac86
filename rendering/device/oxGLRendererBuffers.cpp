/*
 * Moves vertex and index data into GL buffer objects and frees buffers and textures again. A load
 * either goes straight to onLoadVBuffer or onLoadIBuffer, or runs a resource's own request from
 * start to finish within loadGPUData. A release takes the GL name out of the bindable's
 * identifier, deletes the GL object, tells the bindable through onRelease and frees the identifier
 * last. Buffers can be released without a renderer; textures go through the installed one when
 * there is one, so that its memory observer hears of them.
 */
#include "rendering/device/oxGLRenderer.h"

#include "rendering/device/detail/oxGLEntryPoints.h"
#include "rendering/device/oxGLMemoryObserver.h"
#include "rendering/device/oxGLResourceIdentifier.h"

#include "scenegraph/engine/oxRendererInterface.h"
#include "scenegraph/resources/oxBindable.h"
#include "scenegraph/resources/oxDynamicLoadingResource.h"
#include "scenegraph/resources/oxRequestInterfaceForDynamicResource.h"
#include "scenegraph/textures/oxPhysicalTextureId.h"

#include <GL/glew.h>

#include <memory>

namespace ox {

namespace {

// Null when no hardware renderer is installed or when it is of another class.
oxGLRenderer* installedRenderer()
{
    return dynamic_cast<oxGLRenderer*>(oxRendererInterface::GetHardwareRenderer());
}

// `data` points at the start of the whole data, not of the chunk, and `total` counts only when the
// buffer is created. With total 1000, a first call at offset 0 and size 400 allocates 1000 bytes
// and fills 0 to 399; a second at offset 400 and size 600 reads from data + 400 and fills the
// rest.
void loadBuffer(GLenum target, uint32_t& name, const void* data, std::size_t total, std::size_t offset,
                std::size_t size)
{
    if (!detail::glEntryPointsLoaded("buffer objects", glGenBuffers, glBindBuffer, glBufferData, glBufferSubData))
        return;
    const char* bytes = static_cast<const char*>(data);
    if (name != 0) {
        // glBufferSubData cannot grow a buffer, so offset + size must fit in the size it was
        // created with.
        glBindBuffer(target, name);
        glBufferSubData(target, GLintptr(offset), GLsizeiptr(size), bytes + offset);
        return;
    }
    // The new name lands in the caller's variable, which sends the next chunk down the branch
    // above.
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    if (offset == 0 && size == total) {
        glBufferData(target, GLsizeiptr(total), data, GL_STATIC_DRAW);
    } else {
        // Allocates the full size without contents, leaving room for the later chunks.
        glBufferData(target, GLsizeiptr(total), nullptr, GL_STATIC_DRAW);
        glBufferSubData(target, GLintptr(offset), GLsizeiptr(size), bytes + offset);
    }
}

// Deletes the GL buffer of the bindable's identifier and unbinds it; false
// when it had none. Needs no renderer: buffers outlive it at shut-down.
bool releaseBuffer(oxBindable* bindable)
{
    oxResourceIdentifier* identifier = bindable->getIdentifier();
    if (!identifier)
        return false;
    const GLuint name = oxGLResourceIdentifier::NameOf(identifier);
    glDeleteBuffers(1, &name);
    // The identifier must still be alive here, so Free comes after this call.
    bindable->onRelease(identifier);
    oxGLResourceIdentifier::Free(identifier);
    return true;
}

} // namespace

std::size_t oxGLRenderer::BufferSize(uint32_t name)
{
    // Stays 0 if the query fails, since GL then leaves the output untouched.
    GLint64 size = 0;
    if (name && glGetNamedBufferParameteri64v)
        glGetNamedBufferParameteri64v(name, GL_BUFFER_SIZE, &size);
    return size > 0 ? std::size_t(size) : 0;
}

void oxGLRenderer::onLoadVBuffer(uint32_t& name, const void* data, std::size_t total, std::size_t offset,
                                 std::size_t size)
{
    if (!data)
        return;
    loadBuffer(GL_ARRAY_BUFFER, name, data, total, offset, size);
}

void oxGLRenderer::onLoadIBuffer(uint32_t& name, const void* data, std::size_t total, std::size_t offset,
                                 std::size_t size)
{
    loadBuffer(GL_ELEMENT_ARRAY_BUFFER, name, data, total, offset, size);
}

bool oxGLRenderer::loadGPUData(oxDynamicLoadingResource* resource, bool keepCPUData)
{
    // Controlled resources and those already on the GPU are left alone.
    if (!resource || resource->getResourceState() == oxDynamicLoadingResource::DRS_CONTROLLED ||
        resource->isGPUResident())
        return false;
    std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
        oxDynamicLoadingResource::CreateGPULoadRequest(resource, nullptr));
    if (!request)
        return false;
    request->execute(nullptr);
    // Large buffers go up in chunks, one per call: a synchronous load takes
    // them all, or the request would be deleted with a half-filled buffer.
    while (!request->finalizeDynamicResourceRequest(resource, keepCPUData, false)) {}
    request->onFinished(false);
    return false;
}

bool oxGLRenderer::deleteGPUData(oxDynamicLoadingResource* resource)
{
    if (!resource || resource->getResourceState() == oxDynamicLoadingResource::DRS_CONTROLLED)
        return false;
    std::unique_ptr<oxRequestInterfaceForDynamicResource> request(
        oxDynamicLoadingResource::CreateGPUDeleteRequest(resource, nullptr));
    if (!request)
        return false;
    request->finalizeDynamicResourceRequest(resource, false, false);
    request->onFinished(false);
    return false;
}

bool oxGLRenderer::releaseVBuffer(oxBindable* bindable)
{
    if (!bindable)
        return false;
    bool released = false;
    // A bindable may hold several identifiers, so this goes on until none is left. If onRelease
    // leaves the same one in place, the loop stops instead of freeing it twice.
    while (bindable->getIdentifier()) {
        oxResourceIdentifier* before = bindable->getIdentifier();
        released = releaseBuffer(bindable) || released;
        if (bindable->getIdentifier() == before)
            break;
    }
    return released;
}

bool oxGLRenderer::releaseIBuffer(oxBindable* bindable)
{
    if (!bindable)
        return false;
    // The result is ignored: a bindable without a buffer still answers true.
    releaseBuffer(bindable);
    return true;
}

bool oxGLRenderer::releaseTexture(oxBindable* bindable)
{
    // A null bindable also ends up here as a null `physical`.
    auto* physical = dynamic_cast<oxPhysicalTextureId*>(bindable);
    if (!physical)
        return false;
    oxResourceIdentifier* identifier = physical->getIdentifier();
    if (!identifier)
        return false;
    const uint32_t name = oxGLResourceIdentifier::NameOf(identifier);
    // Goes through deleteTextures, not straight to GL, to keep the memory observer's record in
    // step.
    deleteTextures(1, &name);
    physical->onRelease(identifier);
    oxGLResourceIdentifier::Free(identifier);
    return true;
}

bool oxGLRenderer::ReleaseVBuffer(oxBindable* bindable)
{
    if (oxGLRenderer* renderer = installedRenderer())
        return renderer->releaseVBuffer(bindable);
    // Without a renderer the GL object is still freed: a buffer destroyed
    // after shut-down must not keep its identifier forever.
    return bindable && releaseBuffer(bindable);
}

bool oxGLRenderer::ReleaseIBuffer(oxBindable* bindable)
{
    if (!bindable)
        return false;
    releaseBuffer(bindable);
    return true;
}

bool oxGLRenderer::ReleaseTexture(oxBindable* bindable)
{
    if (oxGLRenderer* renderer = installedRenderer())
        return renderer->releaseTexture(bindable);
    // No renderer means no observer to tell, so the texture is deleted directly.
    auto* physical = dynamic_cast<oxPhysicalTextureId*>(bindable);
    oxResourceIdentifier* identifier = physical ? physical->getIdentifier() : nullptr;
    if (!identifier)
        return false;
    const GLuint name = oxGLResourceIdentifier::NameOf(identifier);
    glDeleteTextures(1, &name);
    physical->onRelease(identifier);
    oxGLResourceIdentifier::Free(identifier);
    return true;
}

bool oxGLRenderer::ReleaseLight(oxBindable*)
{
    return false;
}

void oxGLRenderer::deleteTextures(int count, const uint32_t* names)
{
    // The observer hears of each name before GL frees it, as GL may hand out a freed name again.
    for (int i = 0; i < count; ++i)
        mMemoryObserver->onTextureDeleted(names[i]);
    glDeleteTextures(count, names);
}

} // namespace ox
