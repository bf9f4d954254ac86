#include "scenegraph/nodes/oxDescriptionInterface.h"

namespace ox {

std::unique_ptr<std::map<std::string, uint32_t>> oxDescriptionInterface::mHashDescription;
uint32_t oxDescriptionInterface::mCurrentIndex = 0;

void oxDescriptionInterface::buildIdentifier(const std::string& identifier)
{
    if (!mHashDescription)
        CreateHashes();
    auto [it, inserted] = mHashDescription->emplace(identifier, mCurrentIndex);
    if (inserted)
        ++mCurrentIndex;
    mHashId = it->second;
}

bool oxDescriptionInterface::Clone(oxDescriptionInterface*& target) const
{
    if (!target)
        return false;
    target->mCustomDefines = mCustomDefines;
    target->mCustomName = mCustomName;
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
