/*
 * Copies and compares the descriptions of off-screen targets. The depth attachment sits behind a
 * unique_ptr that is null when there is none, so copying a FBODescriptor clones the pointed-to
 * value, and comparing looks at the values, not the addresses.
 */
#include "rendering/targets/FBODescriptor.h"

namespace ox {

bool FBOColorDescriptor::operator==(const FBOColorDescriptor& other) const
{
    return mode == other.mode && contextSized == other.contextSized && internalFormat == other.internalFormat &&
           format == other.format && type == other.type && magFilter == other.magFilter &&
           minFilter == other.minFilter && maxLevel == other.maxLevel && textureName == other.textureName &&
           lockName == other.lockName;
}

// The texture and lock names are left out too; they stay with the attachment.
void FBOColorDescriptor::copyToTextureDescriptor(TextureDescriptor& target) const
{
    target.mode = mode;
    target.contextSized = contextSized;
    target.internalFormat = internalFormat;
    target.format = format;
    target.type = type;
    target.magFilter = magFilter;
    target.minFilter = minFilter;
    target.maxLevel = maxLevel;
}

FBODescriptor::FBODescriptor(const FBODescriptor& other)
    : mWidth(other.mWidth),
      mHeight(other.mHeight),
      mTarget(other.mTarget),
      mColors(other.mColors),
      mDepth(other.mDepth ? std::make_unique<FBOColorDescriptor>(*other.mDepth) : nullptr)
{}

FBODescriptor& FBODescriptor::operator=(const FBODescriptor& other)
{
    if (this != &other) {
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        mTarget = other.mTarget;
        mColors = other.mColors;
        mDepth = other.mDepth ? std::make_unique<FBOColorDescriptor>(*other.mDepth) : nullptr;
    }
    return *this;
}

bool FBODescriptor::operator==(const FBODescriptor& other) const
{
    // Colours are compared in order, so the same attachments in another order are unequal.
    if (mWidth != other.mWidth || mHeight != other.mHeight || mColors != other.mColors)
        return false;
    // If either depth is missing, the two are equal only when both are. Past this point both
    // pointers can be followed.
    if (!mDepth || !other.mDepth)
        return !mDepth && !other.mDepth;
    return *mDepth == *other.mDepth;
}

void FBODescriptor::setDepthDescriptor(const FBOColorDescriptor& depth)
{
    // Assigning in place keeps pointers from getDepthDescriptor valid.
    if (mDepth)
        *mDepth = depth;
    else
        mDepth = std::make_unique<FBOColorDescriptor>(depth);
}

} // namespace ox
