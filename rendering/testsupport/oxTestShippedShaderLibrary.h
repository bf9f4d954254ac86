#pragma once

// Shared by the tests and benchmarks that render with the shipped GLSL
// sources. Header-only: the program including it defines OX_SHADER_DIR and
// links the real XML drivers (oxTxtDrivers); the test support library itself
// needs neither.

#include "rendering/device/oxGLPrimitives.h"
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMgr.h"

#include "drivers/txtdrivers/oxMaterialDriver.h"
#include "scenegraph/io/oxCoreTextDriver.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMaterialManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <string>

namespace ox::test {

// The shipped programs loaded into a manager the test does not own (the
// renderer's), for passes that look their programs up there. Validation
// stays off: a pass binds its samplers only when it draws.
class oxTestShippedPrograms {
public:
    explicit oxTestShippedPrograms(oxShaderMgr& manager) : mManager(manager)
    {
        oxIoManager::edit().editTextFileManager().registerDriver(&mTextDriver, true);
        oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
        manager.setShaderPath(OX_SHADER_DIR);
        manager.setGLSLCompilationCheckFlags(true, true, false);
        manager.parseAndAnalyzeXML(std::string(OX_SHADER_DIR) + "XML/oxDMShaders.xml");
    }
    ~oxTestShippedPrograms()
    {
        mManager.destroyShaderMap();
        oxIoManager::edit().editTextFileManager().unregisterDriver(&mTextDriver);
        oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
    }
    oxTestShippedPrograms(const oxTestShippedPrograms&) = delete;
    oxTestShippedPrograms& operator=(const oxTestShippedPrograms&) = delete;

private:
    oxShaderMgr& mManager;
    oxCoreTextDriver mTextDriver;
    oxMaterialDriver mMaterialDriver;
};

// The shipped shader library read from the source tree through the real
// text and material XML drivers, with every compile, link and validation
// check on.
class oxTestShippedShaderLibrary {
public:
    oxTestShippedShaderLibrary()
    {
        if (!oxIoManager::msInstance) {
            oxIoManager::createInstance();
            mOwnsIoManager = true;
        }
        oxIoManager::edit().editTextFileManager().registerDriver(&mTextDriver, true);
        oxIoManager::edit().editMaterialManager().registerDriver(&mMaterialDriver, true);
        manager.setShaderPath(OX_SHADER_DIR);
        manager.setGLSLCompilationCheckFlags(true, true, true);
        manager.parseAndAnalyzeXML(std::string(OX_SHADER_DIR) + "XML/oxDMShaders.xml");
    }
    ~oxTestShippedShaderLibrary()
    {
        manager.destroyShaderMap();
        oxIoManager::edit().editTextFileManager().unregisterDriver(&mTextDriver);
        oxIoManager::edit().editMaterialManager().unregisterDriver(&mMaterialDriver);
        if (mOwnsIoManager)
            oxIoManager::destroyInstance();
    }
    oxTestShippedShaderLibrary(const oxTestShippedShaderLibrary&) = delete;
    oxTestShippedShaderLibrary& operator=(const oxTestShippedShaderLibrary&) = delete;

    // The compile and link logs of the failures so far.
    std::string warnings() const
    {
        std::string text;
        for (const auto& record : log.records())
            if (record.type != oxLogType::DEBUG)
                text += record.text + "\n";
        return text;
    }

    oxTestLogCapture log;
    oxShaderMgr manager;

private:
    oxCoreTextDriver mTextDriver;
    oxMaterialDriver mMaterialDriver;
    bool mOwnsIoManager = false;
};

// Built, linked and validated.
inline bool isUsableProgram(const oxShader* shader)
{
    return shader && shader->getProgId() != 0xFFFFFFFFu;
}

inline GLint uniformAt(const oxShader* shader, const std::string& name)
{
    return glGetUniformLocation(shader->getProgId(), name.c_str());
}

// Over the whole target, with the program's position and texture-coordinate attributes.
inline void drawScreen(const oxShader* shader, oxGLPrimitives& primitives)
{
    const GLuint program = shader->getProgId();
    primitives.drawTexturedQuad(glGetAttribLocation(program, "vertexPosition"),
                                glGetAttribLocation(program, "vertexTCoord0"));
}

} // namespace ox::test
