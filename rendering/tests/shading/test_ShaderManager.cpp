/*
 * Drives oxShaderMgr through the life of its shaders: descriptions are parsed, base shaders built,
 * variants derived from them, programs bound, sources reloaded and the registry emptied. Sources
 * and descriptions live in an in-memory file set, so a test can change a file between two calls
 * and watch what is rebuilt. Two helper classes hold the same trio of log capture, files and
 * manager. One reads its description with parseAndAnalyzeXML, the other with parseXML followed by
 * analyseMaterialInfos, after which the base shaders wait until something asks for them. Building
 * a program needs a current GL context, which the GL fixture supplies.
 */
#include "rendering/shading/oxShader.h"
#include "rendering/shading/oxShaderMetadata.h"
#include "rendering/shading/oxShaderMgr.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace {

// The quad in the derived-shader test is sent with glVertex2f, which reaches a generic input only
// at location 0. A second input added here could take that location and leave the quad without
// positions.
const char* const kManagedVertex = "#version 130\nin vec3 vertexPosition;\n"
                                   "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";
// COLOUR comes from the include, so a define placed ahead of it decides the output, provided the
// included file guards its own definition.
const char* const kManagedFragment = "#version 130\n#include \"Common/colour.inc\"\n"
                                     "void main() { gl_FragColor = COLOUR; }\n";

// A renderable whose shader description the test sets.
class DescribedLeaf : public ox::test::oxTestLeaf {
public:
    // The name becomes part of the variants' names: "Blue" leads to "baseBlueX" and "depthBlue"
    // below. setCustomTexts takes the defines first and the name second, the reverse of this
    // constructor; both are strings, so a swap would still compile.
    DescribedLeaf(const std::string& name, const std::string& defines, const std::string& identifier)
    {
        setCustomTexts(defines, name);
        buildIdentifier(identifier);
    }
};

GLint currentProgram()
{
    // A failing glGetIntegerv leaves the variable untouched. Starting from 0 would then look like
    // "no program bound", while -5 equals neither 0 nor the name of a real program.
    GLint program = -5;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// A manager reading the description "lib.xml" of the materials "base",
// "customTint" and "depth" (its own shader files), plus "noTechnique" and a
// non-GLSL material, all from memory.
class ManagedShaders {
public:
    // The files must be in place before the last call, which reads the description and the
    // sources. The shader path has to precede it too: materials say "Generic/base.vert", and the
    // file is stored as "sh/Generic/base.vert".
    ManagedShaders()
    {
        files.set("sh/Generic/base.vert", kManagedVertex);
        files.set("sh/Generic/base.frag", kManagedFragment);
        files.set("sh/Generic/depth.frag", "#version 130\nvoid main() { gl_FragColor = vec4(0.5); }\n");
        // The guard lets a variant win. With "#define COLOUR vec4(0.0, 1.0, 0.0, 1.0)" ahead of
        // the include, this definition is skipped and the output is green instead of red.
        files.set("sh/Common/colour.inc", "#ifndef COLOUR\n#define COLOUR vec4(1.0, 0.0, 0.0, 1.0)\n#endif\n");
        // Left with a single "dx9" technique that is given no passes. The file names "a" and "b"
        // match nothing in the file set, so neither this material nor the HLSL one could be built
        // by accident.
        ox::oxMaterialInfo::Material other = ox::test::oxTestShaderFiles::glslMaterial("noTechnique", "a", "b");
        other.techniques.clear();
        other.techniques["dx9"].name = "dx9";
        ox::oxMaterialInfo::Material hlsl = ox::test::oxTestShaderFiles::glslMaterial("hlsl", "a", "b");
        // The technique stays and only the type of its first pass changes, so this material is
        // passed over for a different reason than the one above.
        hlsl.techniques["geForce7600_GL"].passes.front().typeShader = "HLSL";
        // "base" and "customTint" share both files, while "depth" shares just the vertex file. The
        // reload test depends on this overlap, and FROM_PASS marks "base" alone.
        files.setMaterials(
            "lib.xml",
            {ox::test::oxTestShaderFiles::glslMaterial("base", "Generic/base.vert", "Generic/base.frag", {"FROM_PASS"}),
             ox::test::oxTestShaderFiles::glslMaterial("customTint", "Generic/base.vert", "Generic/base.frag"),
             ox::test::oxTestShaderFiles::glslMaterial("depth", "Generic/base.vert", "Generic/depth.frag"), other,
             hlsl});
        manager.setShaderPath("sh/");
        manager.setGLSLCompilationCheckFlags(true, true, false);
        manager.parseAndAnalyzeXML("lib.xml");
    }

    // Members are destroyed in reverse order, so the manager goes first, while the files and the
    // log capture still exist. Keep it last.
    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    ox::oxShaderMgr manager;
};

} // namespace

TEST(ShaderManagerText, VersionLinesAreTakenOffTheTop)
{
    // A version line counts only at offset 0: an earlier line or a single leading space keeps it
    // in the text. The returned line ends in a newline even where the text had none, as in the
    // second row, which leaves an empty rest.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"#version 130\nbody", "#version 130\n", "body"},
        {"#version 330 compatibility", "#version 330 compatibility\n", ""},
        {"body\n#version 130\n", "", "body\n#version 130\n"},
        {" #version 130\n", "", " #version 130\n"},
    };
    for (const auto& [text, line, rest] : rows) {
        std::string copy = text;
        EXPECT_EQ(ox::oxShaderMgr::manageVersion(copy), line) << text;
        EXPECT_EQ(copy, rest) << text;
    }
    // This is a plain TEST without the GL fixture, so these calls have to work without a context.
    // Registering a name tells whether it was new, and asking for a pass of an unknown shader
    // yields the marker kNoPassShader instead of a usable handle.
    ox::oxShaderMgr manager;
    EXPECT_TRUE(manager.registerItemShaderName("gbuffer"));
    EXPECT_FALSE(manager.registerItemShaderName("gbuffer"));
    EXPECT_EQ(manager.getItemShaderNames().size(), 1u);
    EXPECT_EQ(manager.getCurrent(), manager.getDefaultShader());
    EXPECT_EQ(manager.registerItemBasedPassShader("nothing"), ox::oxShaderMgr::kNoPassShader);
    EXPECT_EQ(manager.getItemBasedPassShader(0, nullptr), nullptr);
}

using GLShaderManager = ox::test::oxTestGL;

TEST_F(GLShaderManager, DescriptionBuildsTheBaseShadersOfItsGlslMaterials)
{
    ManagedShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    std::vector<std::string> names;
    for (const auto& [name, shader] : manager.getShaderMap())
        names.push_back(name);
    // Five materials went in and three shaders came out: the one without a usable technique and
    // the HLSL one leave no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"base", "customTint", "depth"}));
    const ox::oxShader* base = manager.get("base");
    ASSERT_NE(base, nullptr);
    EXPECT_NE(base->getProgId(), 0xFFFFFFFFu);
    EXPECT_EQ(base->getVertexName(), "sh/Generic/base.vert");
    EXPECT_NE(base->getVertexData().find("#define FROM_PASS"), std::string::npos);
    // Include names are kept as the directive writes them, without "sh/", whereas the vertex name
    // two lines up carries the path.
    EXPECT_EQ(base->getIncludeFiles(), (std::set<std::string>{"Common/colour.inc"}));

    // The same material from a second description is refused.
    shaders.files.setMaterials(
        "more.xml", {ox::test::oxTestShaderFiles::glslMaterial("base", "Generic/base.vert", "Generic/depth.frag")});
    // The refusal is written to standard output, so it is captured there and compared whole,
    // newline included. The second description pairs "base" with depth.frag; the unchanged pointer
    // afterwards shows that the first shader object is still the registered one.
    testing::internal::CaptureStdout();
    manager.parseAndAnalyzeXML("more.xml");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in shaders, registering multiple times the same shader base\n");
    EXPECT_EQ(manager.get("base"), base);
}

TEST_F(GLShaderManager, ActivationBindsTheCurrentProgramOrNone)
{
    ManagedShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    const ox::oxShader* base = manager.get("base");
    const ox::oxShader* depth = manager.get("depth");
    // Selecting and binding are two steps: use chooses the shader, activateCurrent binds its
    // program. The GL state is therefore read after the second call.
    EXPECT_TRUE(manager.use("base"));
    manager.activateCurrent();
    EXPECT_EQ(currentProgram(), GLint(base->getProgId()));
    EXPECT_TRUE(manager.use("depth"));
    manager.activateCurrent();
    EXPECT_EQ(currentProgram(), GLint(depth->getProgId()));
    // Activating again with no new selection must leave the same program bound.
    manager.activateCurrent();
    EXPECT_EQ(currentProgram(), GLint(depth->getProgId()));

    // A failed use does not keep the earlier selection. The default shader becomes current, and
    // activating it binds program 0.
    EXPECT_FALSE(manager.use("missing"));
    EXPECT_EQ(manager.getCurrent(), manager.getDefaultShader());
    EXPECT_EQ(shaders.log.count("missing is missing"), 1);
    manager.activateCurrent();
    EXPECT_EQ(currentProgram(), 0) << "no draw may use the previous program";
    EXPECT_EQ(ox::test::takeGLErrors(), "");

    manager.use("base");
    manager.activateCurrent();
    // Deactivating is not the same as falling back: the current shader is now null, not the
    // default one, so a caller of getCurrent has to expect null after this.
    manager.desactivateCurrent();
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(manager.getCurrent(), nullptr);
}

TEST_F(GLShaderManager, DerivedShadersCarryDefinesVersionAndParent)
{
    ManagedShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    // Version 330 takes the place of the 130 that the source files open with. The define is passed
    // without a newline and stored with one, which keeps it on a line of its own in the generated
    // texts.
    ox::oxShader* green = manager.createShader("baseGreen", "base", "#define COLOUR vec4(0.0, 1.0, 0.0, 1.0)", 330);
    ASSERT_NE(green, nullptr);
    // Had the text "ignored" been compiled, the build would have failed and returned null; getting
    // the existing object back shows that it was not used.
    EXPECT_EQ(manager.createShader("baseGreen", "base", "ignored", 0), green) << "a taken name derives nothing";
    EXPECT_EQ(green->getParentName(), "base");
    EXPECT_EQ(green->getVertexName(), "baseGreen_autogen_vert");
    EXPECT_EQ(green->getFragmentName(), "baseGreen_autogen_frag");
    EXPECT_EQ(green->getAdditionalInfo(), "#define COLOUR vec4(0.0, 1.0, 0.0, 1.0)\n");
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with the version line. GLSL allows nothing but comments and white space before #version,
    // hence the define has to follow it.
    EXPECT_EQ(green->getVertexData().rfind("#version 330\n", 0), 0u) << green->getVertexData();
    EXPECT_NE(green->getVertexData().find("\n#define COLOUR vec4(0.0, 1.0, 0.0, 1.0)\n"), std::string::npos);
    EXPECT_EQ(green->getFragmentData().rfind("#version 330\n", 0), 0u);

    // The derived program really draws with its define.
    ox::test::oxTestFramebuffer target(4, 4);
    target.clear(0, 0, 0, 0);
    manager.use(green);
    manager.activateCurrent();
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    manager.desactivateCurrent();
    // The quad spans -1 to 1 on both axes and covers the whole 4x4 target, so the first pixel is
    // enough. The green define gives red 0 and green 255; the plain base shader would give 255 and
    // 0, and a draw that did nothing would leave green at the cleared 0.
    const std::vector<uint8_t> pixels = target.readPixels();
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[1], 255);

    EXPECT_EQ(manager.createShader("orphan", "absent", "", 0), nullptr);
    testing::internal::CaptureStderr();
    // createShader looks the parent up by name and returns null for an unknown one, whereas create
    // is handed the null parent directly and also writes to standard error. The expected message
    // starts with a newline and ends without one.
    EXPECT_EQ(manager.create("orphan", "", nullptr, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\noxShaderMgr::create : cannot create shader because parent has not been created");

    // A variant that does not compile is not registered.
    EXPECT_EQ(manager.createShader("baseBroken", "base", "this is not GLSL", 0), nullptr);
    EXPECT_EQ(manager.get("baseBroken"), nullptr);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderManager, ItemAndPassVariantsAreCachedAndMetadataPicksItemShaders)
{
    ManagedShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    ox::oxPointer<DescribedLeaf> blue(
        new DescribedLeaf("Blue", "#define COLOUR vec4(0.0, 0.0, 1.0, 1.0)", "item blue"));
    ox::oxPointer<DescribedLeaf> broken(new DescribedLeaf("Broken", "not GLSL at all", "item broken"));

    // The variant's name is the shader name, the leaf's name and the suffix joined: "base" +
    // "Blue" + "X". Asking again with the same parts returns the same object.
    ox::oxShader* item = manager.getItemBasedShader("base", blue.get(), "X", "");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getShaderName(), "baseBlueX");
    EXPECT_EQ(manager.getItemBasedShader("base", blue.get(), "X", ""), item);
    EXPECT_EQ(manager.getItemBasedShader("absent", blue.get(), "", ""), nullptr);

    // The handle stands for a shader name, so registering "depth" twice gives the same value. The
    // handle pass + 1 was not given out and yields null further down.
    const uint32_t pass = manager.registerItemBasedPassShader("depth");
    EXPECT_EQ(manager.registerItemBasedPassShader("depth"), pass);
    ox::oxShader* passVariant = manager.getItemBasedPassShader(pass, blue.get());
    ASSERT_NE(passVariant, nullptr);
    EXPECT_EQ(passVariant->getShaderName(), "depthBlue");
    EXPECT_EQ(manager.getItemBasedPassShader(pass, blue.get()), passVariant);
    EXPECT_EQ(manager.getItemBasedPassShader(pass + 1, blue.get()), nullptr);

    // A failed variant is cached as null: it is not compiled again.
    EXPECT_EQ(manager.getItemBasedPassShader(pass, broken.get()), nullptr);
    // A repeated compile would report its failure again, so the number of log records shows
    // whether one took place.
    const std::size_t warnings = shaders.log.records().size();
    EXPECT_EQ(manager.getItemBasedPassShader(pass, broken.get()), nullptr);
    EXPECT_EQ(shaders.log.records().size(), warnings);

    manager.registerItemShaderName("base");
    manager.registerItemShaderName("depth");
    // Combines the registered names with the items passed in. "base" and Blue give "baseBlue", a
    // different shader from "baseBlueX", whose name carries the suffix.
    manager.initializeTriMeshShaderMap({blue.get()});
    EXPECT_NE(manager.get("baseBlue"), nullptr);

    ox::oxPointer<ox::oxShaderMetadata> metadata(new ox::oxShaderMetadata);
    metadata->registerShader("base", "baseBlueX");
    metadata->registerShader("depth", "notRegistered");
    blue->setMetadata(metadata.get());
    // The metadata is asked first: "base" maps to "baseBlueX", which exists. "depth" maps to a
    // name that is not registered and falls back to the plain shader, as does a leaf without
    // metadata. If the plain name is unknown as well, the result is null.
    EXPECT_EQ(manager.get("base", blue.get()), item);
    EXPECT_EQ(manager.get("depth", blue.get()), manager.get("depth"));
    EXPECT_EQ(manager.get("base", broken.get()), manager.get("base"));
    EXPECT_EQ(manager.get("absent", blue.get()), nullptr);
}

TEST_F(GLShaderManager, UpdatedShaderCodeRebuildsItsDependants)
{
    ManagedShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    ox::oxShader* green = manager.createShader("baseGreen", "base", "#define COLOUR vec4(0.0, 1.0, 0.0, 1.0)", 0);
    ASSERT_NE(green, nullptr);
    // Program ids are noted before the change, because the shader objects stay the same and a new
    // id is what reveals a rebuild.
    const uint32_t baseProgram = manager.get("base")->getProgId();
    const uint32_t depthProgram = manager.get("depth")->getProgId();
    const uint32_t greenProgram = green->getProgId();

    // The new uniform has to contribute to the output. A linker may drop an unused one, and
    // getUniformLocation would then return -1 although the reload had worked.
    shaders.files.set("sh/Generic/base.frag", "#version 130\n#include \"Common/colour.inc\"\n"
                                              "uniform float fresh;\nvoid main() { gl_FragColor = COLOUR * fresh; }\n");
    // The update names "customTint" but spreads through its files: "base" uses both of them,
    // "depth" the vertex file, and "baseGreen" follows as a variant of "base".
    manager.updateShaderCode("customTint");
    EXPECT_NE(manager.get("base")->getProgId(), baseProgram);
    EXPECT_NE(manager.get("depth")->getProgId(), depthProgram) << "depth shares the vertex file";
    EXPECT_NE(green->getProgId(), greenProgram);
    EXPECT_NE(green->getFragmentData().find("fresh"), std::string::npos);
    EXPECT_NE(green->getUniformLocation("fresh"), -1);
    EXPECT_NE(manager.get("base")->getMaterialInfo(), nullptr) << "a reload keeps the shader's pass";

    // Debug mode and its defines are set on shaders that are already built, so the test recompiles
    // them to get programs that include the prefix.
    manager.setDebugMode(true);
    manager.addDebugDefine("#define OX_DEBUG_OVERLIGHTING\n");
    const uint32_t before = manager.get("depth")->getProgId();
    manager.recompileAllShaders();
    EXPECT_NE(manager.get("depth")->getProgId(), before);
    EXPECT_EQ(manager.get("depth")->getVertexData().find("OX_DEBUG_MODE"), std::string::npos)
        << "the stored texts stay without the prefix";
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderManager, NothingPointsAtRemovedShadersOrDescriptions)
{
    ManagedShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    ox::oxPointer<DescribedLeaf> leaf(new DescribedLeaf("Leaf", "", "leaf"));
    // The three names pin down the match: "custom" counts anywhere in a name and in any mix of
    // upper and lower case, so the first two go, while "cus_tom" is interrupted by the underscore
    // and stays.
    manager.createShader("mixedCustomCASE", "base", "", 0);
    manager.createShader("keepCusTomless", "base", "", 0);
    manager.createShader("cus_tom", "base", "", 0);
    const uint32_t pass = manager.registerItemBasedPassShader("customTint");
    ASSERT_NE(manager.getItemBasedPassShader(pass, leaf.get()), nullptr);
    // Two selections in a row, both of shaders about to be removed, so neither the current shader
    // nor the one chosen before it may survive as a pointer.
    manager.use("customTint");
    manager.use("mixedCustomCASE");

    manager.cleanCustomMap(true);
    std::vector<std::string> names;
    for (const auto& [name, shader] : manager.getShaderMap())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"base", "cus_tom", "depth"}));
    EXPECT_EQ(manager.getCurrent(), manager.getDefaultShader());
    // The variant handed out for this pass before the cleanup is gone, and so is its parent
    // "customTint". A cached pointer would dangle here, so the pass has to answer null.
    EXPECT_EQ(manager.getItemBasedPassShader(pass, leaf.get()), nullptr);
    manager.activateCurrent();
    EXPECT_EQ(currentProgram(), 0);

    // Replacing the description takes its passes from the shaders built with it.
    manager.use("base");
    manager.parseXML("lib.xml");
    EXPECT_EQ(manager.get("base")->getMaterialInfo(), nullptr);
    // The load returns false although both source files are still in the file set; the shader no
    // longer has a pass to be built from.
    EXPECT_FALSE(manager.get("base")->loadFromFiles("sh/Generic/base.vert", "", "sh/Generic/base.frag", "", &manager,
                                                    true, true, false, "sh/", nullptr));
    testing::internal::CaptureStdout();
    // Whatever the repeated analysis prints is captured and dropped, since the checks below
    // concern only the state after destroyShaderMap.
    manager.analyseMaterialInfos();
    testing::internal::GetCapturedStdout();

    manager.destroyShaderMap();
    // getShaderMap builds whatever is still waiting, so an empty map also means that
    // destroyShaderMap left no name waiting.
    EXPECT_TRUE(manager.getShaderMap().empty());
    EXPECT_EQ(manager.getCurrent(), manager.getDefaultShader());
    manager.activateCurrent();
    EXPECT_EQ(currentProgram(), 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

namespace {

// The description the renderer's start analyses: "base", "customTint",
// "depth" and "broken" (a fragment stage that does not compile).
class WaitingShaders {
public:
    // Same order as in ManagedShaders, files first and then the path, but parsing and analysis are
    // separate calls. Nothing is compiled here, so "broken" does no harm until a test asks for it.
    WaitingShaders()
    {
        files.set("sh/Generic/base.vert", kManagedVertex);
        files.set("sh/Generic/base.frag", kManagedFragment);
        files.set("sh/Generic/depth.frag", "#version 130\nvoid main() { gl_FragColor = vec4(0.5); }\n");
        files.set("sh/Generic/broken.frag", "#version 130\nvoid main() { gl_FragColor = missing; }\n");
        // No #ifndef guard this time: a variant defining COLOUR itself would meet a second
        // definition here. The tests using this class pass no such define.
        files.set("sh/Common/colour.inc", "#define COLOUR vec4(1.0, 0.0, 0.0, 1.0)\n");
        ox::oxMaterialInfo::Material hlsl = ox::test::oxTestShaderFiles::glslMaterial("hlsl", "a", "b");
        hlsl.techniques["geForce7600_GL"].passes.front().typeShader = "HLSL";
        files.setMaterials(
            "start.xml",
            {ox::test::oxTestShaderFiles::glslMaterial("base", "Generic/base.vert", "Generic/base.frag"),
             ox::test::oxTestShaderFiles::glslMaterial("customTint", "Generic/base.vert", "Generic/base.frag"),
             ox::test::oxTestShaderFiles::glslMaterial("depth", "Generic/base.vert", "Generic/depth.frag"),
             ox::test::oxTestShaderFiles::glslMaterial("broken", "Generic/base.vert", "Generic/broken.frag"), hlsl});
        manager.setShaderPath("sh/");
        manager.setGLSLCompilationCheckFlags(true, true, true);
        manager.parseXML("start.xml");
        manager.analyseMaterialInfos();
    }

    // Counts records of type WARNING alone, because the log also receives other types. The
    // comparison adds 1 for a match and 0 otherwise.
    int warnings() const
    {
        int count = 0;
        for (const ox::test::oxTestLogCapture::Record& record : log.records())
            count += record.type == ox::oxLogType::WARNING;
        return count;
    }

    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    ox::oxShaderMgr manager;
};

} // namespace

TEST_F(GLShaderManager, StartAnalysisBuildsEachBaseShaderAtItsFirstUse)
{
    WaitingShaders shaders;
    ox::oxShaderMgr& manager = shaders.manager;
    // The names come back sorted, not in the order of the description, where "broken" is the last
    // GLSL material.
    EXPECT_EQ(manager.getPendingShaderNames(), (std::vector<std::string>{"base", "broken", "customTint", "depth"}));
    EXPECT_EQ(shaders.warnings(), 0) << "nothing is compiled before it is asked for";

    // Asked for with no context current, a program waits rather than fail.
    ox::test::oxTestGLContext::release();
    EXPECT_EQ(manager.get("base"), nullptr);
    std::string error;
    // Must succeed before going on, since the steps below compile programs. All four names still
    // wait: the request made without a context neither used one up nor logged a warning.
    ASSERT_TRUE(ox::test::oxTestGLContext::makeCurrent(error)) << error;
    EXPECT_EQ(manager.getPendingShaderNames().size(), 4u);
    EXPECT_EQ(shaders.warnings(), 0);

    // Built in the middle of a pass, it leaves the pass's program bound.
    ASSERT_TRUE(manager.use("depth"));
    manager.activateCurrent();
    const GLint depth = GLint(manager.get("depth")->getProgId());
    const ox::oxShader* base = manager.get("base");
    ASSERT_NE(base, nullptr);
    EXPECT_NE(base->getProgId(), 0xFFFFFFFFu);
    EXPECT_EQ(currentProgram(), depth);
    EXPECT_EQ(manager.getPendingShaderNames(), (std::vector<std::string>{"broken", "customTint"}));

    // A program that does not compile is reported when first needed, once.
    EXPECT_EQ(manager.get("broken"), nullptr);
    EXPECT_EQ(shaders.warnings(), 1);
    EXPECT_FALSE(manager.use("broken"));
    EXPECT_EQ(manager.createShader("brokenRed", "broken", "", 0), nullptr);
    EXPECT_EQ(shaders.warnings(), 1);
    EXPECT_EQ(shaders.log.count("broken is missing"), 1);

    // Dropping the custom shaders drops the waiting ones too.
    manager.cleanCustomMap(false);
    EXPECT_TRUE(manager.getPendingShaderNames().empty());
    EXPECT_EQ(manager.get("customTint"), nullptr);
    // The program of "depth" has been bound since the middle of the test; it is released before
    // the manager goes away.
    manager.desactivateCurrent();
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderManager, WaitingBaseShadersMeetTheRegistryAsAnEagerBuildWould)
{
    // The map is the whole registry: what waits is built for it.
    {
        // The inner scope ends this manager and its log capture before the second set is created,
        // so the warnings counted here belong to this run alone.
        WaitingShaders shaders;
        std::vector<std::string> names;
        // The call builds the four waiting shaders before the loop starts. "broken" fails at that
        // point, which explains three names and one warning.
        for (const auto& [name, shader] : shaders.manager.getShaderMap())
            names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"base", "customTint", "depth"}));
        EXPECT_TRUE(shaders.manager.getPendingShaderNames().empty());
        EXPECT_EQ(shaders.warnings(), 1);
    }

    // A second description naming "base" again: the first one stays, and the
    // refusal is reported when the name is first used.
    WaitingShaders shaders;
    shaders.files.setMaterials(
        "more.xml", {ox::test::oxTestShaderFiles::glslMaterial("base", "Generic/base.vert", "Generic/depth.frag")});
    ox::oxShaderMgr manager;
    manager.setShaderPath("sh/");
    manager.parseXML("start.xml");
    manager.parseXML("more.xml");
    manager.analyseMaterialInfos();
    testing::internal::CaptureStdout();
    const ox::oxShader* base = manager.get("base");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error in shaders, registering multiple times the same shader base\n");
    ASSERT_NE(base, nullptr);
    // base.frag mentions COLOUR and depth.frag does not, so finding it shows that the material of
    // the first description was built.
    EXPECT_NE(base->getFragmentData().find("COLOUR"), std::string::npos);

    // Replacing a description builds what still waits on it before its
    // passes go, and the rebuilt shaders keep no pointer to them.
    manager.parseXML("start.xml");
    EXPECT_TRUE(manager.getPendingShaderNames().empty());
    // "depth" had not been asked for until now, so finding it here after the replacement means
    // parseXML built it while the old passes still existed.
    ASSERT_NE(manager.get("depth"), nullptr);
    EXPECT_EQ(manager.get("depth")->getMaterialInfo(), nullptr);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}
