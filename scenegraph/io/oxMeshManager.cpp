/*
 * Chooses a mesh driver by extension and passes loads and saves on to it. Every load or save first
 * clears the messages the driver still holds, so what is collected afterwards belongs to that call
 * alone. The single-object forms wrap the list forms, and the sandbox helper prepares a copy of a
 * file for a caller to read.
 */
#include "scenegraph/io/oxMeshManager.h"

#include "scenegraph/io/oxTextureBudget.h"

#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <climits>

namespace ox {

const std::string oxMeshManager::sOptionLoadAnnotations = "loadannotations";
const std::string oxMeshManager::sOptionReturnOriginalAnnotationData = "returnoriginalannotationdata";
const std::string oxMeshManager::sOptionLoadMetadata = "loadmetadata";
const std::string oxMeshManager::sOptionLoadXRef = "loadxref";
const std::string oxMeshManager::sOptionAddOriginalFileNameInMetadata = "addfilenametometadata";
const std::string oxMeshManager::sOptionLoadGeometry = "loadgeometry";
const std::string oxMeshManager::sSandboxDirectoryUtf8 = "sandboxdirectory";
const std::string oxMeshManager::sOptionLoadHiddenObjects = "loadhiddenobjects";

namespace {

// A copy counter such as the 2 of model.obj.2: digits only, 1 to INT_MAX
// (leading zeros allowed). Larger numbers are taken as an ordinary extension.
bool isCopyNumber(const std::string& extension)
{
    if (extension.empty())
        return false;
    if (!std::all_of(extension.begin(), extension.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // For an extension of zeros only, find_first_not_of gives npos; the min turns that into the
    // length, so digits comes out empty and "000" is refused, while "002" becomes "2".
    const std::string digits = extension.substr(std::min(extension.find_first_not_of('0'), extension.size()));
    // INT_MAX has ten digits, so the length limit loses no valid counter and keeps stoll from
    // throwing on a very long number. The comparison below then settles the ten-digit cases:
    // 2147483647 passes, 2147483648 does not.
    if (digits.empty() || digits.size() > 10)
        return false;
    return std::stoll(digits) <= INT_MAX;
}

} // namespace

// Strips at most one counter: model.obj.2 first yields "2", then the base name model.obj yields
// "obj". With model.obj.2.3 the answer is "2", since the second result is not tested again.
std::string oxMeshManager::LoadExtensionOf(const std::string& fileName)
{
    std::string extension = oxStringUtils::ExtractFileExtension(fileName);
    if (isCopyNumber(extension))
        extension = oxStringUtils::ExtractFileExtension(oxStringUtils::ExtractFileBaseName(fileName));
    return extension;
}

bool oxMeshManager::loadMeshes(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                               oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                               oxCatalog<oxImage>* images, std::vector<oxErrorMessage>* messages)
{
    // Only the choice of driver ignores the copy counter; the driver still receives the full file
    // name. When no driver is found, messages is left as it was.
    oxCoreMeshDriver* driver = getFirstLoadDriver({nullptr, LoadExtensionOf(fileName)}, options);
    if (!driver)
        return false;
    driver->clearErrorMessages();
    // Every picture the model names, through whichever reader, counts
    // against one budget.
    const oxTextureBudget::Scope textures;
    bool result;
    if (images) {
        result = driver->loadMeshes(out, fileName, notifier, options, *images);
    } else {
        // The driver takes the catalog by reference, so a caller that passes none gets a temporary
        // one, destroyed as soon as the load returns.
        oxCatalog<oxImage> ownImages("StreamImgCatalog");
        result = driver->loadMeshes(out, fileName, notifier, options, ownImages);
    }
    if (messages)
        driver->getLastErrorsAndWarnings(*messages);
    return result;
}

bool oxMeshManager::loadMesh(oxPointer<oxObject>& out, const std::string& fileName,
                             oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options,
                             oxCatalog<oxImage>* images, std::vector<oxErrorMessage>* messages)
{
    std::vector<oxPointer<oxObject>> loaded;
    // A file holding no object or several counts as a failure here even though the driver
    // succeeded, so messages may then contain no error. The objects go to a local list first,
    // which keeps out unchanged on failure.
    if (!loadMeshes(loaded, fileName, notifier, options, images, messages) || loaded.size() != 1)
        return false;
    out = loaded.front();
    return true;
}

bool oxMeshManager::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                               const std::string& extension, oxProgressNotifierInterface* notifier,
                               const oxVariantMapImpl& options, bool append)
{
    oxCoreMeshDriver* driver = getFirstSaveDriver(extension, options);
    if (!driver)
        return false;
    driver->clearErrorMessages();
    return driver->saveMeshes(objects, device, notifier, options, append);
}

bool oxMeshManager::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                               oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    // Saving takes the last extension as it stands, without the copy counter rule of loading:
    // model.obj.2 looks for a driver that saves "2".
    oxCoreMeshDriver* driver = getFirstSaveDriver(oxStringUtils::ExtractFileExtension(fileName), options);
    if (!driver)
        return false;
    driver->clearErrorMessages();
    return driver->saveMeshes(objects, fileName, notifier, options, append);
}

bool oxMeshManager::saveMesh(const oxPointer<oxObject>& object, oxIoDevice& device, const std::string& extension,
                             oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    return saveMeshes(std::vector<oxPointer<oxObject>>{object}, device, extension, notifier, options, append);
}

bool oxMeshManager::saveMesh(const oxPointer<oxObject>& object, const std::string& fileName,
                             oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    return saveMeshes(std::vector<oxPointer<oxObject>>{object}, fileName, notifier, options, append);
}

std::vector<std::string> oxMeshManager::getLoadExtensions() const
{
    std::vector<std::string> extensions;
    for (const oxCoreMeshDriver* driver : getDrivers()) {
        const std::vector<std::string> own = driver->getLoadExtensions();
        extensions.insert(extensions.end(), own.begin(), own.end());
    }
    // Sorting does not remove duplicates: an extension that two drivers report appears twice.
    std::sort(extensions.begin(), extensions.end());
    return extensions;
}

std::vector<std::string> oxMeshManager::getSaveExtensions() const
{
    std::vector<std::string> extensions;
    for (const oxCoreMeshDriver* driver : getDrivers()) {
        const std::vector<std::string> own = driver->getSaveExtensions();
        extensions.insert(extensions.end(), own.begin(), own.end());
    }
    return extensions;
}

std::string oxMeshManager::CopyFileToSandbox(const std::string& fileName, const std::string& sandboxDirectoryUtf8)
{
    if (sandboxDirectoryUtf8.empty())
        return fileName;
    // The directory arrives in UTF-8 but fileName is in the system charset, so the directory is
    // converted before the parts are joined. The copy call needs UTF-8 for both paths, hence the
    // conversion back below; the returned path stays in the system charset, like fileName.
    const std::string target = oxStringUtils::convertCharset(sandboxDirectoryUtf8, oxStringUtils::CHARSET_UTF8,
                                                             oxStringUtils::CHARSET_SYSTEM) +
                               "/" + oxStringUtils::ExtractFileBaseName(fileName) + "." +
                               oxStringUtils::ExtractFileExtension(fileName);
    // The caller reads the copy; a failed copy shows up there.
    oxDirUtils::CopyFileUtf8(
        oxStringUtils::convertCharset(fileName, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8),
        oxStringUtils::convertCharset(target, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8), true);
    return target;
}

} // namespace ox
