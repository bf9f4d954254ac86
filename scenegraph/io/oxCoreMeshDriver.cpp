/*
 * Answers load and save requests from two extension lists and keeps a message list behind a mutex.
 * A derived driver fills the extension lists; the device in a load request plays no part in the
 * choice. Messages are added one at a time or replaced as a whole list, and readers get a copy.
 */
#include "scenegraph/io/oxCoreMeshDriver.h"

#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>

namespace ox {

oxCoreMeshDriver::oxCoreMeshDriver() = default;
oxCoreMeshDriver::~oxCoreMeshDriver() = default;

oxCoreMeshDriver::HandleRequestResult oxCoreMeshDriver::canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                                                const oxVariantMapImpl&) const
{
    const bool known =
        std::find(mLoadExtensions.begin(), mLoadExtensions.end(), request.second) != mLoadExtensions.end();
    return known ? PREFERRED : CANNOT_HANDLE;
}

oxCoreMeshDriver::HandleRequestResult oxCoreMeshDriver::canSave(const std::string& extension,
                                                                const oxVariantMapImpl&) const
{
    const bool known = std::find(mSaveExtensions.begin(), mSaveExtensions.end(), extension) != mSaveExtensions.end();
    return known ? PREFERRED : CANNOT_HANDLE;
}

void oxCoreMeshDriver::getLastErrorsAndWarnings(std::vector<oxErrorMessage>& out) const
{
    // Copying the list onto itself would change nothing; comparing addresses needs no lock.
    if (&out == &mMessages)
        return;
    std::lock_guard<std::mutex> lock(mMessagesMutex);
    out = mMessages;
}

void oxCoreMeshDriver::clearErrorMessages()
{
    std::lock_guard<std::mutex> lock(mMessagesMutex);
    mMessages.clear();
}

void oxCoreMeshDriver::addErrorMessage(int64_t code, int64_t line, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mMessagesMutex);
    mMessages.emplace_back(code, line, text);
}

void oxCoreMeshDriver::setErrorMessages(std::vector<oxErrorMessage> messages)
{
    std::lock_guard<std::mutex> lock(mMessagesMutex);
    mMessages = std::move(messages);
}

void oxCoreMeshDriver::publishRefusal(const oxBaseStream& stream)
{
    // Without a refusal the list stays empty but still replaces the old one, which drops the
    // messages of the previous load.
    std::vector<oxErrorMessage> messages;
    if (!stream.GetRefusal().empty())
        messages.emplace_back(0, -1, stream.GetRefusal());
    setErrorMessages(std::move(messages));
}

} // namespace ox
