/*
 * Serves shader texts and materials from maps in memory by registering two drivers with the
 * process-wide IO manager for as long as the object lives. The drivers refer to the object's maps
 * instead of copying them, so entries added after construction are found by the next request. Text
 * requests are counted by path, which lets a test see how often a file was asked for.
 */
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxCoreMaterialDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/io/oxTextFileManager.h"

namespace ox::test {

// Claims every extension without looking at it, so an unknown path is turned down in readTextFile
// and not in canLoad.
class oxTestShaderFiles::Driver : public oxCoreTextDriver {
public:
    explicit Driver(const std::map<std::string, std::string>& files) : mFiles(files) {}
    HandleRequestResult canLoad(const std::string&, const oxVariantMapImpl&) const override { return PREFERRED; }
    bool readTextFile(std::string& text, const std::string& fileName) const override
    {
        // Counted before the lookup, so misses count too: two requests for an absent path make
        // reads() return 2.
        ++mReads[fileName];
        auto it = mFiles.find(fileName);
        if (it == mFiles.end())
            return false;
        text = it->second;
        return true;
    }

    const std::map<std::string, std::string>& mFiles;
    // Mutable because readTextFile is const but has to count.
    mutable std::map<std::string, int> mReads;
};

class oxTestShaderFiles::MaterialDriver : public oxCoreMaterialDriver {
public:
    explicit MaterialDriver(const std::map<std::string, std::vector<oxMaterialInfo::Material>>& materials)
        : mMaterials(materials)
    {
    }
    HandleRequestResult canLoad(const std::string& extension, const oxVariantMapImpl&) const override
    {
        return extension == "xml" ? PREFERRED : CANNOT_HANDLE;
    }
    HandleRequestResult canSave(const std::string&, const oxVariantMapImpl&) const override { return CANNOT_HANDLE; }
    bool parseMaterialInfo(oxMaterialInfo* info, const std::string& fileName) const override
    {
        // The whole file name is the key, so a request must spell the path just as the map does.
        auto it = mMaterials.find(fileName);
        if (it == mMaterials.end())
            return false;
        for (const oxMaterialInfo::Material& material : it->second)
            info->putNewMaterial(material);
        return true;
    }

private:
    const std::map<std::string, std::vector<oxMaterialInfo::Material>>& mMaterials;
};

oxMaterialInfo::Material oxTestShaderFiles::glslMaterial(const std::string& name, const std::string& vertex,
                                                         const std::string& fragment,
                                                         const std::list<std::string>& defines)
{
    oxMaterialInfo::Pass pass;
    pass.vertexShader = vertex;
    pass.pixelShader = fragment;
    pass.typeShader = "glsl";
    pass.defines = defines;
    oxMaterialInfo::Material material;
    material.name = name;
    // The technique's name is both its map key and its own field, and the next line finds the same
    // entry by that key; change all three together.
    material.techniques["geForce7600_GL"].name = "geForce7600_GL";
    material.techniques["geForce7600_GL"].passes.push_back(pass);
    return material;
}

oxTestShaderFiles::oxTestShaderFiles()
    : mMaterialDriver(std::make_unique<MaterialDriver>(mMaterials)), mDriver(std::make_unique<Driver>(mFiles))
{
    // An IO manager that already exists is used and left in place; only one created here is
    // destroyed by the destructor.
    if (!oxIoManager::msInstance) {
        oxIoManager::createInstance();
        mOwnsIoManager = true;
    }
    oxIoManager::edit().editTextFileManager().registerDriver(mDriver.get(), true);
    oxIoManager::edit().editMaterialManager().registerDriver(mMaterialDriver.get(), true);
}

oxTestShaderFiles::~oxTestShaderFiles()
{
    // The manager may have been destroyed during the test, and then there is nothing to unregister
    // from. Otherwise the drivers must leave it here, since they are freed with the members right
    // after this body.
    if (oxIoManager::msInstance) {
        oxIoManager::edit().editTextFileManager().unregisterDriver(mDriver.get());
        oxIoManager::edit().editMaterialManager().unregisterDriver(mMaterialDriver.get());
    }
    if (mOwnsIoManager)
        oxIoManager::destroyInstance();
}

int oxTestShaderFiles::reads(const std::string& path) const
{
    // Uses find because operator[] would insert an entry, which a const method may not do; a path
    // never asked for gives 0.
    auto it = mDriver->mReads.find(path);
    return it == mDriver->mReads.end() ? 0 : it->second;
}

} // namespace ox::test
