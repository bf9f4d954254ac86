#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxTextFileManager.h"

namespace ox::test {

class oxTestShaderFiles::Driver : public oxCoreTextDriver {
public:
    explicit Driver(const std::map<std::string, std::string>& files) : mFiles(files) {}
    HandleRequestResult canLoad(const std::string&, const oxVariantMapImpl&) const override { return PREFERRED; }
    bool readTextFile(std::string& text, const std::string& fileName) const override
    {
        ++mReads[fileName];
        auto it = mFiles.find(fileName);
        if (it == mFiles.end())
            return false;
        text = it->second;
        return true;
    }

    const std::map<std::string, std::string>& mFiles;
    mutable std::map<std::string, int> mReads;
};

oxTestShaderFiles::oxTestShaderFiles() : mDriver(std::make_unique<Driver>(mFiles))
{
    if (!oxIoManager::msInstance) {
        oxIoManager::createInstance();
        mOwnsIoManager = true;
    }
    oxIoManager::edit().editTextFileManager().registerDriver(mDriver.get(), true);
}

oxTestShaderFiles::~oxTestShaderFiles()
{
    if (oxIoManager::msInstance)
        oxIoManager::edit().editTextFileManager().unregisterDriver(mDriver.get());
    if (mOwnsIoManager)
        oxIoManager::destroyInstance();
}

int oxTestShaderFiles::reads(const std::string& path) const
{
    auto it = mDriver->mReads.find(path);
    return it == mDriver->mReads.end() ? 0 : it->second;
}

} // namespace ox::test
