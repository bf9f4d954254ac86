#include "rendering/targets/TextureManager.h"

#include "rendering/device/oxGLMemoryObserver.h"

#include "system/oxLog.h"

#include <GL/glew.h>

#include <list>
#include <map>
#include <tuple>

namespace ox {

bool TextureDescriptor::operator<(const TextureDescriptor& other) const
{
    return std::tie(mode, width, height, target, internalFormat, format, type, magFilter, minFilter, maxLevel,
                    contextSized) < std::tie(other.mode, other.width, other.height, other.target,
                                             other.internalFormat, other.format, other.type, other.magFilter,
                                             other.minFilter, other.maxLevel, other.contextSized);
}

bool TextureDescriptor::operator==(const TextureDescriptor& other) const
{
    return std::tie(mode, width, height, target, internalFormat, format, type, magFilter, minFilter, maxLevel,
                    contextSized) == std::tie(other.mode, other.width, other.height, other.target,
                                              other.internalFormat, other.format, other.type, other.magFilter,
                                              other.minFilter, other.maxLevel, other.contextSized);
}

namespace {

struct PooledTexture {
    Texture texture;
    std::multimap<TextureDescriptor, PooledTexture*>::iterator indexPosition;
};

void logCritical(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

} // namespace

struct TextureManager::Impl {
    oxGLMemoryObserver* observer = nullptr;
    std::list<PooledTexture> textures;
    std::multimap<TextureDescriptor, PooledTexture*> byDescriptor;
    std::map<std::string, PooledTexture*> byName;
    int32_t contextLevel = 0;

    PooledTexture* pooled(const TextureReference& reference)
    {
        for (PooledTexture& entry : textures)
            if (&entry.texture == &*reference)
                return &entry;
        return nullptr;
    }

    PooledTexture& create(const TextureDescriptor& descriptor)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(descriptor.target, name);
        if (descriptor.maxLevel != TextureDescriptor::kNoImage) {
            for (uint32_t level = 0; level <= descriptor.maxLevel; ++level) {
                const int32_t width = descriptor.width / (1 << level);
                const int32_t height = descriptor.height / (1 << level);
                if (observer)
                    observer->onTextureCreated(name, descriptor.target, descriptor.internalFormat, descriptor.format,
                                               descriptor.type, width, height);
                glTexImage2D(descriptor.target, GLint(level), GLint(descriptor.internalFormat), width, height, 0,
                             descriptor.format, descriptor.type, nullptr);
            }
        }
        if (descriptor.magFilter != 0)
            glTexParameteri(descriptor.target, GL_TEXTURE_MAG_FILTER, GLint(descriptor.magFilter));
        if (descriptor.minFilter != 0)
            glTexParameteri(descriptor.target, GL_TEXTURE_MIN_FILTER, GLint(descriptor.minFilter));
        glTexParameteri(descriptor.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(descriptor.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // No image means no level range either: GL refuses a maximum level of -1.
        if (descriptor.maxLevel != 0 && descriptor.maxLevel != TextureDescriptor::kNoImage) {
            glTexParameteri(descriptor.target, GL_TEXTURE_BASE_LEVEL, 0);
            glTexParameteri(descriptor.target, GL_TEXTURE_MAX_LEVEL, GLint(descriptor.maxLevel));
        }
        glBindTexture(descriptor.target, GLuint(previous));

        PooledTexture& entry = textures.emplace_back();
        entry.texture.textureId = name;
        entry.texture.descriptor = descriptor;
        entry.texture.contextLevel = contextLevel;
        entry.texture.master = TextureReference(&entry.texture);
        entry.indexPosition = byDescriptor.emplace(descriptor, &entry);
        return entry;
    }

    // The GL object goes with the pool entry: nothing would ever reuse it,
    // and every resize would leak a screen-sized texture.
    void drop(std::list<PooledTexture>::iterator it)
    {
        Texture& texture = it->texture;
        byDescriptor.erase(it->indexPosition);
        if (!texture.name.empty())
            byName.erase(texture.name);
        texture.name.clear();
        texture.master.invalidateReferences();
        if (observer)
            observer->onTextureDeleted(texture.textureId);
        glDeleteTextures(1, &texture.textureId);
        textures.erase(it);
    }
};

TextureManager::TextureManager(oxGLMemoryObserver* observer) : mImpl(std::make_unique<Impl>())
{
    mImpl->observer = observer;
}

TextureManager::~TextureManager()
{
    clearTexturesOnConfChange();
}

std::size_t TextureManager::getTextureQuantity() const
{
    return mImpl->textures.size();
}

TextureReference TextureManager::requestTexture(const TextureDescriptor& descriptor)
{
    PooledTexture* found = nullptr;
    auto [first, last] = mImpl->byDescriptor.equal_range(descriptor);
    for (auto it = first; it != last; ++it) {
        if (!it->second->texture.inUse) {
            found = it->second;
            break;
        }
    }
    if (!found)
        found = &mImpl->create(descriptor);
    found->texture.inUse = true;
    return found->texture.master;
}

TextureReference TextureManager::requestTextureHint(TextureReference hint, const TextureDescriptor& descriptor)
{
    if (hint.isValid() && hint->descriptor == descriptor && (!hint->inUse || hint->descriptor.mode != TM_DYNAMIC)) {
        hint->inUse = true;
        return hint;
    }
    return requestTexture(descriptor);
}

TextureReference TextureManager::requestNamedTexture(const std::string& name, const TextureDescriptor& descriptor)
{
    auto it = mImpl->byName.find(name);
    if (it == mImpl->byName.end()) {
        logCritical("No registered texture named " + name);
    } else if (it->second->texture.descriptor == descriptor) {
        if (it->second->texture.inUse)
            return it->second->texture.master;
        logCritical("Texture named \"" + name + "\" was not locked, and its content may have been altered");
    } else {
        logCritical("Texture named \"" + name + "\" was not matching the expected description");
    }
    return requestTexture(descriptor);
}

TextureReference TextureManager::tryRequestNamedTexture(const std::string& name,
                                                        const TextureDescriptor& descriptor)
{
    auto it = mImpl->byName.find(name);
    if (it != mImpl->byName.end() && it->second->texture.descriptor == descriptor && it->second->texture.inUse)
        return it->second->texture.master;
    return TextureReference();
}

void TextureManager::lockTextureWithName(TextureReference texture, const std::string& name)
{
    if (!texture.isValid() || name.empty())
        return;
    PooledTexture* entry = mImpl->pooled(texture);
    if (!entry)
        return;
    entry->texture.inUse = true;
    if (entry->texture.name == name)
        return;
    if (!entry->texture.name.empty())
        mImpl->byName.erase(entry->texture.name);
    auto [it, inserted] = mImpl->byName.emplace(name, entry);
    if (!inserted) {
        it->second->texture.name.clear();
        it->second->texture.inUse = false;
        it->second = entry;
    }
    entry->texture.name = name;
}

void TextureManager::releaseTexture(TextureReference texture)
{
    if (!texture.isValid())
        return;
    if (texture->descriptor.mode == TM_STATIC) {
        logCritical("Attempt to release static texture");
        return;
    }
    texture->inUse = false;
    if (!texture->name.empty()) {
        mImpl->byName.erase(texture->name);
        texture->name.clear();
    }
}

void TextureManager::makeStatic(TextureReference texture)
{
    if (texture.isValid())
        texture->descriptor.mode = TM_STATIC;
}

void TextureManager::makeDynamic(TextureReference texture)
{
    if (texture.isValid())
        texture->descriptor.mode = TM_DYNAMIC;
}

void TextureManager::releaseAllDynamicTextures()
{
    for (PooledTexture& entry : mImpl->textures)
        if (entry.texture.descriptor.mode == TM_DYNAMIC && entry.texture.inUse)
            releaseTexture(entry.texture.master);
}

void TextureManager::clearTexturesOnConfChange()
{
    while (!mImpl->textures.empty())
        mImpl->drop(mImpl->textures.begin());
}

void TextureManager::clearTexturesOnContextResize()
{
    for (auto it = mImpl->textures.begin(); it != mImpl->textures.end();) {
        auto next = std::next(it);
        if (it->texture.descriptor.contextSized && it->texture.contextLevel == mImpl->contextLevel)
            mImpl->drop(it);
        it = next;
    }
}

std::size_t TextureManager::dropFreeTextures()
{
    std::size_t dropped = 0;
    for (auto it = mImpl->textures.begin(); it != mImpl->textures.end();) {
        auto next = std::next(it);
        if (!it->texture.inUse) {
            mImpl->drop(it);
            ++dropped;
        }
        it = next;
    }
    return dropped;
}

bool TextureManager::dropNamedTexture(const std::string& name)
{
    const auto named = mImpl->byName.find(name);
    if (named == mImpl->byName.end())
        return false;
    for (auto it = mImpl->textures.begin(); it != mImpl->textures.end(); ++it)
        if (&*it == named->second) {
            mImpl->drop(it);
            return true;
        }
    return false;
}

std::size_t TextureManager::dropViewSizedTexturesBut(const std::string& keptName)
{
    std::size_t dropped = 0;
    for (auto it = mImpl->textures.begin(); it != mImpl->textures.end();) {
        auto next = std::next(it);
        const Texture& texture = it->texture;
        if (texture.descriptor.contextSized && texture.contextLevel == mImpl->contextLevel &&
            !(texture.inUse && texture.name == keptName)) {
            mImpl->drop(it);
            ++dropped;
        }
        it = next;
    }
    return dropped;
}

void TextureManager::pushContext()
{
    ++mImpl->contextLevel;
}

void TextureManager::popContext()
{
    if (mImpl->contextLevel != 0)
        --mImpl->contextLevel;
}

} // namespace ox
