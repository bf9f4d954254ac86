/*
 * Stores an object's shader description and maps identifier texts to small numbers through a
 * static table shared by all descriptions. The optional texts live in a separate allocation that
 * is copied deeply, so no two objects share one. The table can be cleared and rebuilt while the
 * counter runs on, which keeps ids already stored in objects distinct from new ones.
 */
#include "scenegraph/nodes/oxDescriptionInterface.h"

#include "scenegraph/core/oxRttiInterface.h"

#include <utility>

namespace ox {

// Defined here only, so the constructors and the destructor must stay in this file, where
// unique_ptr can see the complete type.
struct oxDescriptionInterface::CustomTexts {
    std::string defines;
    std::string name;
};

oxDescriptionInterface::oxDescriptionInterface() = default;

oxDescriptionInterface::~oxDescriptionInterface() = default;

oxDescriptionInterface::oxDescriptionInterface(const oxDescriptionInterface& other)
    : mDescription(other.mDescription), mHashId(other.mHashId)
{
    if (other.mCustom)
        mCustom = std::make_unique<CustomTexts>(*other.mCustom);
}

oxDescriptionInterface& oxDescriptionInterface::operator=(const oxDescriptionInterface& other)
{
    if (this != &other) {
        // The allocation comes first: if it throws, this object is still unchanged.
        mCustom = other.mCustom ? std::make_unique<CustomTexts>(*other.mCustom) : nullptr;
        mDescription = other.mDescription;
        mHashId = other.mHashId;
    }
    return *this;
}

const std::string& oxDescriptionInterface::getCustomDefines() const
{
    return mCustom ? mCustom->defines : oxRttiInterface::sEmptyString;
}

const std::string& oxDescriptionInterface::getCustomName() const
{
    return mCustom ? mCustom->name : oxRttiInterface::sEmptyString;
}

void oxDescriptionInterface::setCustomTexts(std::string defines, std::string name)
{
    // Once the texts exist, empty arguments overwrite them but keep the allocation.
    if (!mCustom && defines.empty() && name.empty())
        return;
    if (!mCustom)
        mCustom = std::make_unique<CustomTexts>();
    mCustom->defines = std::move(defines);
    mCustom->name = std::move(name);
}

std::unique_ptr<std::map<std::string, uint32_t>> oxDescriptionInterface::mHashDescription;
uint32_t oxDescriptionInterface::mCurrentIndex = 0;

void oxDescriptionInterface::buildIdentifier(const std::string& identifier)
{
    if (!mHashDescription)
        CreateHashes();
    // emplace leaves an existing entry alone, so the counter moves for new texts only. From a
    // fresh start "a", "b", "a" give 0, 1, 0; after ClearHashes "a" gives 2.
    auto [it, inserted] = mHashDescription->emplace(identifier, mCurrentIndex);
    if (inserted)
        ++mCurrentIndex;
    mHashId = it->second;
}

// Creates no object: a null target is refused.
bool oxDescriptionInterface::Clone(oxDescriptionInterface*& target) const
{
    if (!target)
        return false;
    if (target != this)
        target->mCustom = mCustom ? std::make_unique<CustomTexts>(*mCustom) : nullptr;
    target->mDescription = mDescription;
    target->mHashId = mHashId;
    return true;
}

void oxDescriptionInterface::CreateHashes()
{
    mHashDescription = std::make_unique<std::map<std::string, uint32_t>>();
}

void oxDescriptionInterface::ClearHashes()
{
    mHashDescription.reset();
}

} // namespace ox
