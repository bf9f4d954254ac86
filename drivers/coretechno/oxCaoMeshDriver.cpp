/*
 * Loads a CAD file by driving the kernel behind mInterface and turning what it holds into scene
 * objects. The file-name loadMeshes works on a sandbox copy, turns the options into load flags and
 * hands over to loadCoreTechnoFile, which loads the model, settles the tessellation values, walks
 * the object tree from the main object and unloads the model again. The state of one load lives in
 * mSession, created at the start of that step and dropped on each way out of it. Errors are
 * gathered through addErrorMessage, while the load methods themselves answer with a bool.
 */
#include "drivers/coretechno/oxCaoMeshDriver.h"

#include "drivers/coretechno/detail/oxCaoSession.h"
#include "drivers/coretechno/oxCoreTechno.h"

#include "scenegraph/io/oxMeshManager.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <iterator>

namespace ox {

namespace {

// What the kernel adapter of this build reads. Offering the other CAD
// formats would list files in the open dialog that always fail to load, with
// the kernel's error number as the only explanation.
const char* const kLoadExtensions[] = {"igs", "iges", "stp", "step", "stl"};
// No library here writes JT: answering for it would offer an export that
// always fails.
const char* const kSaveExtensions[] = {"stp", "step", "ct"};

// A key that is present wins even when it holds false; the fallback counts for a missing key
// alone.
bool readBool(const oxVariantMapImpl& options, const std::string& key, bool fallback)
{
    auto it = options.find(key);
    if (it == options.end())
        return fallback;
    return it->second.toBool();
}

// A missing key gives an empty text, which loadMeshes takes as having no sandbox and so no copy to
// remove.
std::string readText(const oxVariantMapImpl& options, const std::string& key)
{
    auto it = options.find(key);
    if (it == options.end())
        return std::string();
    return it->second.getType() == oxVariant::STRING ? it->second.getString() : it->second.toString();
}

} // namespace

oxCaoMeshDriver::oxCaoMeshDriver() : mDefaultMaterial(new oxMaterialState)
{
    mLoadExtensions.assign(std::begin(kLoadExtensions), std::end(kLoadExtensions));
    mSaveExtensions.assign(std::begin(kSaveExtensions), std::end(kSaveExtensions));
    oxCaoFillSymbolTable(mSymbols);
}

oxCaoMeshDriver::~oxCaoMeshDriver() = default;

void oxCaoMeshDriver::setDefaultMaterial(oxMaterialState* material)
{
    if (material != mDefaultMaterial.get())
        mDefaultMaterial = material;
}

oxMaterialState* oxCaoMeshDriver::getDefaultMaterial() const
{
    return mDefaultMaterial.get();
}

// The kernel's loadFile takes a file name, so a device is refused: the call answers false, leaves
// the output untouched and adds no message.
bool oxCaoMeshDriver::loadMeshes(Objects&, oxIoDevice&, oxProgressNotifierInterface*, const oxVariantMapImpl&,
                                 oxCatalog<oxImage>&)
{
    return false;
}

// The kernel tells its type numbers at run time, so the table can be filled once mInterface is
// set, not in the constructor.
void oxCaoMeshDriver::fillParseTable()
{
    mParseTable[mInterface->getBodyType()] = &oxCaoMeshDriver::parseBody;
    mParseTable[mInterface->getInstanceType()] = &oxCaoMeshDriver::parseInstance;
    mParseTable[mInterface->getFaceType()] = &oxCaoMeshDriver::parseFace;
    mParseTable[mInterface->getComponentType()] = &oxCaoMeshDriver::parseComponent;
    mParseTable[mInterface->getPartType()] = &oxCaoMeshDriver::parsePart;
    mParseTable[mInterface->getAssemblyType()] = &oxCaoMeshDriver::parseAssembly;
    mParseTable[mInterface->getUnloadedComponentType()] = &oxCaoMeshDriver::parseUnloadedComponent;
    mParseTable[mInterface->getUnloadedAssemblyType()] = &oxCaoMeshDriver::parseUnloadedAssembly;
    mParseTable[mInterface->getUnloadedPartType()] = &oxCaoMeshDriver::parseUnloadedPart;
}

bool oxCaoMeshDriver::loadMeshes(Objects& out, const std::string& fileName, oxProgressNotifierInterface* notifier,
                                 const oxVariantMapImpl& options, oxCatalog<oxImage>&)
{
    const std::string sandbox = readText(options, oxMeshManager::sSandboxDirectoryUtf8);
    // The path comes back in the system charset while the sandbox option is UTF-8, hence the
    // conversion before the folders are compared. Appending "/x" gives ExtractFolder a file name
    // to cut off: for the sandbox "/tmp/box" it sees "/tmp/box/x", to be matched with the folder
    // of a copy "/tmp/box/a.stp".
    const std::string path = oxMeshManager::CopyFileToSandbox(fileName, sandbox);
    // Only a copy of our own may go: when the copy failed or the file already
    // lay in the sandbox, the path is the user's file.
    const bool removeCopy = !sandbox.empty() && path != fileName &&
                            oxStringUtils::ExtractFolder(oxStringUtils::convertCharset(
                                path, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8)) ==
                                oxStringUtils::ExtractFolder(sandbox + "/x");
    bool result = false;
    mInterface = getCoreTechnoInterface();
    if (!mInterface) {
        addErrorMessage(kMissingInterface, -1, "Missing CT interface");
    } else {
        if (mParseTable.empty())
            fillParseTable();
        mAddOriginalFileName = readBool(options, oxMeshManager::sOptionAddOriginalFileNameInMetadata, true);
        mLoadGeometry = readBool(options, oxMeshManager::sOptionLoadGeometry, true);
        unsigned flags = mInterface->getDefaultLoadFlags();
        mInterface->setLoadExternalReferencesFlag(flags, readBool(options, oxMeshManager::sOptionLoadXRef, false));
        mInterface->setLoadHiddenObjectsFlag(flags, readBool(options, oxMeshManager::sOptionLoadHiddenObjects, false));
        // Cleared up front because a load that ends with just an empty node succeeds without
        // setting it, and would otherwise report the faces of the load before.
        mUncoveredFaces = 0;
        result = loadCoreTechnoFile(out, path, options, int(flags), notifier);
        // The model shows with holes where these faces were: the user is
        // told, not only the console.
        if (result && mUncoveredFaces > 0) {
            // The text names the file the user asked for, not the sandbox copy.
            std::string folder, name;
            oxStringUtils::SplitFolderFilename(fileName, folder, name);
            const std::string text = std::to_string(mUncoveredFaces) + (mUncoveredFaces == 1 ? " face" : " faces") +
                                     " of " + name + " could not be triangulated";
            addErrorMessage(kUncoveredFaces, -1, text);
            oxLogObject(oxLogType::WARNING, "cad", oxLog::msInstance, nullptr) << text;
        }
    }
    // Also reached after a missing interface or a failed load, so the copy is removed then too.
    // Whether the removal works does not change the result of the load.
    if (removeCopy)
        (void)oxDirUtils::RemoveFileUtf8(
            oxStringUtils::convertCharset(path, oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8));
    return result;
}

// Can switch the flag on but not off: for an extension outside the list, the choice made by the
// option stands.
void oxCaoMeshDriver::updateCtFlagBeforeLoad(const std::string& extension, unsigned& flags)
{
    static const char* const kWithReferences[] = {"jt", "3dxml", "x_t", "igs", "iges", "step"};
    if (std::find(std::begin(kWithReferences), std::end(kWithReferences), extension) != std::end(kWithReferences))
        mInterface->setLoadExternalReferencesFlag(flags, true);
}

bool oxCaoMeshDriver::loadCoreTechnoFile(Objects& out, const std::string& fileName, const oxVariantMapImpl& options,
                                         int flags, oxProgressNotifierInterface* notifier)
{
    // The session keeps a reference to out, so it must not outlive this call; each return below
    // resets it first.
    mSession = std::make_unique<Session>(mInterface, out, notifier);
    Session& session = *mSession;
    oxProgressNotifierGroupCloser closer;
    if (notifier)
        notifier->beginStepGroup(1, 1.0, &closer);

    session.mLoadFlags = unsigned(flags);
    session.mLoadMetadata = readBool(options, oxMeshManager::sOptionLoadMetadata, false);
    mInterface->setLoadMetadataFlag(session.mLoadFlags, session.mLoadMetadata);
    session.mLoadAnnotations = readBool(options, oxMeshManager::sOptionLoadAnnotations, false);
    mInterface->setLoadAnnotationsFlag(session.mLoadFlags, session.mLoadAnnotations);
    if (session.mLoadAnnotations)
        session.mReturnOriginalAnnotationData =
            readBool(options, oxMeshManager::sOptionReturnOriginalAnnotationData, false);

    // Lower-cased because updateCtFlagBeforeLoad compares exactly: "IGES" has to match "iges".
    std::string extension = oxStringUtils::ExtractFileExtension(fileName);
    oxStringUtils::toLower(extension);
    updateCtFlagBeforeLoad(extension, session.mLoadFlags);

    // For failures before the regular unload: notes the error, unloads the model, drops the
    // session and gives the false to return.
    auto fail = [&](int64_t kind, const std::string& text) {
        addErrorMessage(kind, -1, text);
        mInterface->unloadModel();
        mSession.reset();
        return false;
    };

    Id mainObject = 0;
    std::string message;
    const int loaded = mInterface->loadFile(fileName.c_str(), mainObject, session.mLoadFlags, message);
    // Result 2 counts as a success without content: the caller gets a single empty node and no
    // walk takes place. Any other non-zero result fails with the kernel's message.
    if (loaded == 2) {
        mInterface->unloadModel();
        out.emplace_back(new oxNode);
        mSession.reset();
        return true;
    }
    if (loaded != 0)
        return fail(kLoadFailed, "Fail to load file (" + message + ")");
    if (!setTesselationParameters())
        return fail(kTessellationParameters, "Fail to set tesselation parameters");
    session.mFacesDone = session.mComponentsDone = 0;
    unsigned instances = 0;
    // The face and component counts are the totals that reportProgress divides by; the number of
    // instances is not used.
    if (!mInterface->getObjectCounts(session.mFaceCount, session.mComponentCount, instances))
        return fail(kObjectCounts, "Fail to retrieve object count");

    const bool walked = parseMainObject(mainObject, fileName);
    // Unloaded before the outcome is looked at, so both outcomes release the model. The failure
    // below therefore does not go through fail, which would unload a second time.
    mInterface->unloadModel();
    if (!walked) {
        addErrorMessage(kParseFailed, -1, "Fail to parse main object");
        mSession.reset();
        return false;
    }
    // The unit is the model's, read after the walk like every other answer.
    const double unit = mInterface->getUnit();
    for (oxPointer<oxObject>& object : out) {
        if (!object || !object->IsDerived(oxSpatial::TYPE))
            continue;
        auto* spatial = static_cast<oxSpatial*>(object.get());
        // A unit of 0 attaches no unit metadata; the object is still updated.
        if (unit != 0)
            spatial->setMetadata(new oxWorldUnitsMetaData(unit));
        spatial->UpdateGS(true);
    }
    // Copied out before the reset destroys the counter; loadMeshes builds its warning from it.
    mUncoveredFaces = session.mFacesUncovered;
    mSession.reset();
    return true;
}

bool oxCaoMeshDriver::setTesselationParameters()
{
    double sag = 0, length = 0, angle = 0;
    bool quality = false;
    int type1 = 0, type2 = 0, type3 = 0;
    if (!mInterface->getKernelTessellationParameters(sag, length, angle, quality, type1, type2, type3))
        return false;
    // mine is a reference to the member, so a setting left unset is overwritten with the kernel's
    // value as a side effect.
    auto merge = [](bool isSet, auto& mine, auto kernel) {
        if (isSet)
            return mine;
        mine = kernel;
        return kernel;
    };
    quality = merge(mQualitySet, mHighQuality, quality);
    sag = merge(mSagSet, mMaxFaceSag, sag);
    length = merge(mLengthSet, mMaxFaceLength, length);
    angle = merge(mAngleSet, mMaxFaceAngle, angle);
    // The first two types are forced to 32-bit floats whatever the kernel had; the third goes back
    // as it was read.
    return mInterface->setKernelTessellationParameters(sag, length, angle, quality, oxCoreTechnoInterface::kTypeFloat32,
                                                       oxCoreTechnoInterface::kTypeFloat32, type3);
}

std::string oxCaoMeshDriver::getObjectName(Id id)
{
    const char* name = mInterface->getObjectName(id);
    // Building a string from a null pointer is undefined, so an object without a name gives an
    // empty one.
    return name ? std::string(name) : std::string();
}

std::string oxCaoMeshDriver::getObjectOriginalName(Id id)
{
    const char* name = mInterface->getObjectOriginalName(id);
    return name ? std::string(name) : std::string();
}

// Faces and components weigh the same: with 8 faces and 2 components, of which 4 and 1 are done,
// the progress is 5 / 10 = 0.5. Without a notifier nobody can cancel, so the answer is to go on.
bool oxCaoMeshDriver::Session::reportProgress()
{
    if (!mNotifier)
        return true;
    const unsigned total = mFaceCount + mComponentCount;
    // A model with neither faces nor components is done as soon as it is walked.
    const double done = double((mFaceCount ? mFacesDone : 0) + (mComponentCount ? mComponentsDone : 0));
    // The cap holds the value at 1 when more is counted as done than the kernel announced, and a
    // total of 0 skips the division.
    mNotifier->setCurrentStepProgress(total ? std::min(1.0, done / double(total)) : 1.0);
    return !mNotifier->shouldCancel();
}

} // namespace ox
