/*
 * Plays a mesh driver from preset members: queries and loads answer with what the test configured,
 * and each call is counted, with some arguments kept for later checks. No device or file is read
 * or written. Both load overloads follow the same steps and differ only in recording the file
 * name.
 */
#include "scenegraph/testsupport/oxTestMeshDriver.h"

namespace ox::test {

oxTestMeshDriver::oxTestMeshDriver(std::vector<std::string> loadExtensions, std::vector<std::string> saveExtensions)
{
    mLoadExtensions = std::move(loadExtensions);
    mSaveExtensions = std::move(saveExtensions);
}

oxTestMeshDriver::HandleRequestResult oxTestMeshDriver::canLoad(const std::pair<oxIoDevice*, std::string>& request,
                                                                const oxVariantMapImpl& options) const
{
    ++canLoadCalls;
    askedExtensions.push_back(request.second);
    // Zero counts as a fixed answer; only negative values fall through to the base rule.
    return fixedAnswer >= 0 ? static_cast<HandleRequestResult>(fixedAnswer)
                            : oxCoreMeshDriver::canLoad(request, options);
}

oxTestMeshDriver::HandleRequestResult oxTestMeshDriver::canSave(const std::string& extension,
                                                                const oxVariantMapImpl& options) const
{
    ++canSaveCalls;
    askedExtensions.push_back(extension);
    return fixedAnswer >= 0 ? static_cast<HandleRequestResult>(fixedAnswer)
                            : oxCoreMeshDriver::canSave(extension, options);
}

bool oxTestMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, oxIoDevice&, oxProgressNotifierInterface*,
                                  const oxVariantMapImpl&, oxCatalog<oxImage>& images)
{
    ++loadCalls;
    // Only the address is kept, for comparing identity; it may dangle once the caller's catalog is
    // gone.
    lastCatalog = &images;
    // The hook runs after the call is recorded but before any output, so it can still change the
    // objects, messages or result this load delivers.
    if (duringLoad)
        duringLoad();
    // Appends, so entries the caller already had stay in front.
    out.insert(out.end(), objectsToReturn.begin(), objectsToReturn.end());
    for (const oxErrorMessage& message : messagesToReport)
        addErrorMessage(message.code, message.line, message.text);
    // Objects and messages have been delivered even when this is false, which lets a test model a
    // load that fails partway.
    return loadResult;
}

bool oxTestMeshDriver::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                                  oxProgressNotifierInterface*, const oxVariantMapImpl&, oxCatalog<oxImage>& images)
{
    ++loadCalls;
    lastFileName = fileName;
    lastCatalog = &images;
    if (duringLoad)
        duringLoad();
    out.insert(out.end(), objectsToReturn.begin(), objectsToReturn.end());
    for (const oxErrorMessage& message : messagesToReport)
        addErrorMessage(message.code, message.line, message.text);
    return loadResult;
}

bool oxTestMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                                  const oxVariantMapImpl&, bool)
{
    // Leaves lastFileName untouched, so a name from an earlier call remains.
    ++saveCalls;
    return true;
}

bool oxTestMeshDriver::saveMeshes(const std::vector<oxPointer<oxObject>>&, const std::string& fileName,
                                  oxProgressNotifierInterface*, const oxVariantMapImpl&, bool)
{
    ++saveCalls;
    lastFileName = fileName;
    return true;
}

} // namespace ox::test
