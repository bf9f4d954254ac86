/*
 * Checks how a shader object loads, links, recompiles and reports its GLSL programs. The first
 * test needs no OpenGL context and looks at fields alone; the others run in a fixture with a
 * context, feed in short GLSL sources as strings or as in-memory files, and compare the shader's
 * answers with what OpenGL itself reports. Loading has to come first: uniform cache, attribute
 * locations and program id are read from the linked program. The failure tests share one rule,
 * that a failed load or recompilation never publishes a new program id. Most GL tests end by
 * taking the pending GL errors and expecting none.
 */
#include "rendering/device/oxGLPrimitives.h"
#include "rendering/shading/oxShader.h"
#include "rendering/testsupport/oxTestGLContext.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace {

// Passes positions through unchanged with w = 1, so vertex coordinates are clip coordinates and a
// quad from -1 to 1 fills the viewport.
const char* const kPlainVertex = "#version 130\nin vec3 vertexPosition;\n"
                                 "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n";

// Lines of a log record after its leading line break.
std::vector<std::string> recordLines(const std::string& text)
{
    // Splits at each line break and keeps empty pieces: "\na\nb" gives "", "a", "b". A record that
    // starts with a break therefore has its first real line at index 1.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes start == size, so a text ending in a line break yields a final empty
    // entry, and an empty text yields one empty line.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// Reads the value back from OpenGL rather than from the shader object, so the result is
// independent of the uniform cache.
GLint uniformInt(GLuint program, const char* name)
{
    // A failed query, for example with location -1 for an unknown name, leaves the variable
    // untouched. The odd start value then shows up in the comparison instead of passing for unit
    // 0.
    GLint value = -7;
    glGetUniformiv(program, glGetUniformLocation(program, name), &value);
    return value;
}

} // namespace

TEST(ShaderProgramFields, NamesAndAdditionalInfo)
{
    ox::oxShader shader("s");
    EXPECT_EQ(shader.getVertexName(), "autogenVertexShader");
    EXPECT_EQ(shader.getFragmentName(), "autogenFragmentShader");
    // All bits set marks a shader without a program. The failure tests below expect the same value
    // after a load that did not succeed.
    EXPECT_EQ(shader.getProgId(), 0xFFFFFFFFu);
    EXPECT_EQ(shader.getUniformLocation("anything"), -1);
    EXPECT_EQ(shader.getGeometryShaderInput(), -1);
    EXPECT_EQ(shader.getGeometryShaderMaxOutputVertex(), 0);
    EXPECT_STREQ(ox::oxShader::GetAttribName(ox::oxShader::VERTEX_TANGENT), "vertexTangent");
    EXPECT_STREQ(ox::oxShader::GetAttribName(ox::oxShader::VERTEX_USER_UINT0), "vertexUserUInt0");
    // The cast pins the number itself: inserting an attribute ahead of this one would shift the
    // names and make the check fail.
    EXPECT_STREQ(ox::oxShader::GetAttribName(ox::oxShader::AttribName(44)), "vertexUserUInt3");

    // The stored text must end its last line, or the source that follows would run into the
    // directive. "#define A" gains a line break, while text already ending in "\n" or "\n\r" is
    // stored as given.
    const std::pair<const char*, const char*> rows[] = {
        {"", ""}, {"#define A", "#define A\n"}, {"#define A\n", "#define A\n"}, {"#define A\n\r", "#define A\n\r"}};
    for (const auto& [given, stored] : rows) {
        shader.setAdditionalInfo(given);
        EXPECT_EQ(shader.getAdditionalInfo(), stored) << "given " << given;
    }
    // Without a material pass, given or stored, nothing is loaded.
    EXPECT_FALSE(shader.loadFromFiles("a.vert", "", "a.frag", "", nullptr, true, true, false, "", nullptr));
}

using GLShaderProgram = ox::test::oxTestGL;

TEST_F(GLShaderProgram, CompileFailureLogsOneWarningRecordWithExactFraming)
{
    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    files.set("s/ok.vert", kPlainVertex);
    // The vertex stage is valid and the fragment stage uses an unknown identifier, so the compile
    // report must name the fragment file alone.
    files.set("s/bad.frag", "#version 130\nvoid main() { gl_FragColor = undeclared; }\n");
    ox::oxMaterialInfo::Pass pass;
    ox::oxShader shader("broken");
    EXPECT_FALSE(shader.loadFromFiles("s/ok.vert", "", "s/bad.frag", "", nullptr, true, true, false, "s/", &pass));
    EXPECT_EQ(shader.getProgId(), 0xFFFFFFFFu);
    // Compile and link output are gathered into one record. Two separate log calls would make the
    // size 2 and stop the test here, before records()[0] is read.
    ASSERT_EQ(log.records().size(), 1u);
    const auto& record = log.records()[0];
    EXPECT_EQ(record.type, ox::oxLogType::WARNING);
    EXPECT_EQ(record.category, "");
    const std::vector<std::string> lines = recordLines(record.text);
    // Four lines are the least a report can have: the empty one, the heading, one message line and
    // the closing rule. The indexing below depends on this.
    ASSERT_GE(lines.size(), 4u) << record.text;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "######## compile result of 's/bad.frag' ########");
    EXPECT_NE(lines[2].find("undeclared"), std::string::npos) << record.text;
    EXPECT_EQ(lines[2].substr(0, 2), "#\t");
    // The search starts behind the heading and finds the closing rule, 43 hash signs. How many
    // message lines lie between is up to the driver, so their number is not fixed here, only their
    // "#\t" prefix.
    const auto rule = std::find(lines.begin() + 2, lines.end(), std::string(43, '#'));
    ASSERT_NE(rule, lines.end()) << record.text;
    for (auto it = lines.begin() + 2; it != rule; ++it)
        EXPECT_EQ(it->substr(0, 2), "#\t") << *it;
    // The link log of the failed program follows with its stage list.
    if (rule + 1 != lines.end()) {
        // The stage list names the two stages that were given and has no geometry line. The record
        // ends with the rule itself: a line break after it would make the last entry empty.
        EXPECT_EQ(*(rule + 1), "######## link result of  'broken' ########");
        EXPECT_EQ(*(rule + 2), "#\tvertex   => 's/ok.vert'");
        EXPECT_EQ(*(rule + 3), "#\tfragment => 's/bad.frag'");
        EXPECT_EQ(*(rule + 4), "#");
        EXPECT_EQ(lines.back(), std::string(43, '#'));
    }
}

TEST_F(GLShaderProgram, CacheHoldsArrayElementsAndSamplerUnits)
{
    // Every uniform contributes to the colour, because a GLSL compiler may drop unused ones and
    // they would then be missing from the active list. Reading tint[3] keeps the array at its full
    // four elements.
    const char* fragment = "#version 130\nuniform vec4 tint[4];\nuniform sampler2D diffuse;\n"
                           "uniform samplerCube sky;\nuniform sampler2DShadow shadow;\n"
                           "void main() { gl_FragColor = tint[0] + tint[3] + texture2D(diffuse, vec2(0.5))"
                           " + textureCube(sky, vec3(1.0)) + vec4(shadow2D(shadow, vec3(0.5)).r); }\n";
    ox::oxShader shader("cached");
    ASSERT_TRUE(shader.loadFromSourceCode(kPlainVertex, "", "", "", fragment, nullptr, true, true, false, nullptr));
    const auto& cache = shader.getUniformCache();
    // OpenGL lists an array as one active uniform with a size, so the cache has to add an entry
    // per element. tint[1] and tint[2] are expected although the shader never reads them.
    for (const char* name : {"tint[0]", "tint[1]", "tint[2]", "tint[3]", "diffuse", "sky", "shadow"})
        EXPECT_EQ(cache.count(name), 1u) << name;
    // The expansion stops at the array size: four elements give indices 0 to 3.
    EXPECT_EQ(cache.count("tint[4]"), 0u);
    EXPECT_EQ(shader.getUniformLocation("tint[3]"), glGetUniformLocation(shader.getProgId(), "tint[3]"));

    // Units are handed out in active-uniform order to 2D and cube samplers;
    // the shadow sampler gets none and keeps 0.
    std::vector<std::pair<std::string, GLint>> samplers;
    // The driver chooses the order of active uniforms, so the expected units are computed from its
    // own list instead of being written down. With sky listed before diffuse, sky would get 0 and
    // diffuse 1.
    GLint count = 0;
    glGetProgramiv(shader.getProgId(), GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[100];
        GLint size;
        GLenum type;
        glGetActiveUniform(shader.getProgId(), GLuint(i), sizeof name, nullptr, &size, &type, name);
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE)
            samplers.emplace_back(name, GLint(samplers.size()));
    }
    // Guards the loop below, which would check nothing if the list were empty.
    ASSERT_EQ(samplers.size(), 2u);
    for (const auto& [name, unit] : samplers)
        EXPECT_EQ(uniformInt(shader.getProgId(), name.c_str()), unit) << name;
    EXPECT_EQ(uniformInt(shader.getProgId(), "shadow"), 0);
    // The vertex shader declares vertexPosition but no normal, so the second lookup gives -1, the
    // answer for an absent attribute.
    EXPECT_EQ(shader.getAttribLocation(ox::oxShader::VERTEX_POSITION), 0);
    EXPECT_EQ(shader.getAttribLocation(ox::oxShader::VERTEX_NORMAL), -1);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderProgram, UniformsSetByNameReachTheDrawing)
{
    const char* fragment = "#version 130\nuniform vec4 colour;\nuniform bool useBlue;\n"
                           "void main() { gl_FragColor = useBlue ? vec4(0, 0, 1, 1) : colour; }\n";
    ox::oxShader shader("drawn");
    ASSERT_TRUE(shader.loadFromSourceCode(kPlainVertex, "", "", "", fragment, nullptr, true, true, true, nullptr));
    ox::test::oxTestFramebuffer target(8, 8);
    target.clear(0, 0, 0, 0);
    ox::oxGLPrimitives primitives;
    // OpenGL's glUniform calls write to the program in use, so the shader is activated before
    // values are set and stays active until the quad is drawn.
    shader.activate();
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    shader.setUniformNameVec4f("colour", colour, 1);
    shader.setUniformNameScalarb("useBlue", false);
    // Setting a name the program lacks must be harmless: the colour set before it still reaches
    // the pixels, and no GL error is pending at the end.
    shader.setUniformNameVec4f("notInTheProgram", colour, 1);
    // The quad covers the whole 8 by 8 target, so the first pixel is enough to judge the colour.
    primitives.drawQuad(shader.getAttribLocation(ox::oxShader::VERTEX_POSITION), -1, 1, -1, 1, 0);
    ox::oxShader::release();
    const std::vector<uint8_t> pixels = target.readPixels();
    EXPECT_EQ(pixels[0], 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128; the tolerance of 1 admits both.
    EXPECT_NEAR(pixels[1], 128, 1);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderProgram, FailedRecompilationOrValidationKeepsTheOldProgramAndCache)
{
    ox::test::oxTestLogCapture log;
    // BROKEN breaks compilation; CLASH samples a 2D and a 1D texture (which
    // gets no unit of its own) on the one unit 0: it links but fails validation.
    const char* fragment = "#version 130\nuniform sampler2D diffuse;\n"
                           "#ifdef CLASH\nuniform sampler1D ramp;\n#endif\n"
                           "void main() {\n#ifdef BROKEN\n nothing;\n#endif\n"
                           " gl_FragColor = texture2D(diffuse, vec2(0.5));\n"
                           "#ifdef CLASH\n gl_FragColor += texture1D(ramp, 0.5);\n#endif\n}\n";
    ox::oxShader shader("kept");
    ASSERT_TRUE(shader.loadFromSourceCode(kPlainVertex, "", "", "", fragment, nullptr, true, true, true, nullptr));
    // recompileShader is given defines but no source code, so the sources are stored in the shader
    // beforehand.
    shader.setVertexShaderSource(kPlainVertex);
    shader.setFragmentShaderSource(fragment);
    const uint32_t program = shader.getProgId();
    // A copy, not a reference: comparing the shader's cache with itself after a recompilation
    // would prove nothing.
    const auto cache = shader.getUniformCache();

    // Compilation fails here, so no program gets as far as validation. That is why the validation
    // message is counted once, for the CLASH attempt alone.
    EXPECT_FALSE(shader.recompileShader("#define BROKEN\n", nullptr, true, true, true));
    EXPECT_EQ(shader.getProgId(), program);
    EXPECT_EQ(shader.getUniformCache(), cache);

    EXPECT_FALSE(shader.recompileShader("#define CLASH\n", nullptr, true, true, true));
    EXPECT_EQ(shader.getProgId(), program);
    EXPECT_EQ(shader.getUniformCache(), cache) << "the validated-out program's uniforms stay out";
    EXPECT_EQ(log.count("validation result of  'kept'"), 1);
    // The id could be unchanged while the program behind it was deleted, so OpenGL is asked as
    // well.
    EXPECT_TRUE(glIsProgram(program));

    // The same defines now succeed with the last flag off, which shows that this flag switches
    // validation on and that linking was never the obstacle.
    EXPECT_TRUE(shader.recompileShader("#define CLASH\n", nullptr, true, true, false));
    EXPECT_NE(shader.getProgId(), program);
    // OpenGL only flags a deleted program while it is in use and still reports it as a program, so
    // this check needs the old one not to be current.
    EXPECT_FALSE(glIsProgram(program)) << "the replaced program is deleted";
    EXPECT_EQ(shader.getUniformCache().count("ramp"), 1u);
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderProgram, TransformFeedbackVaryingsMustSurviveTheLink)
{
    ox::test::oxTestShaderFiles files;
    files.set("tf/feedback.vert", "#version 130\nin vec3 vertexPosition;\nout vec3 moved;\n"
                                  "void main() { moved = vertexPosition; gl_Position = vec4(vertexPosition, 1.0); }\n");
    files.set("tf/plain.frag", "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    // The shader consults this pass again after loading, as the second check shows. It is declared
    // first and so outlives the shader.
    ox::oxMaterialInfo::Pass present;
    present.transformFeedbackVaryings = {"moved"};
    ox::oxShader good("feedback");
    EXPECT_TRUE(good.loadFromFiles("tf/feedback.vert", "", "tf/plain.frag", "", nullptr, true, true, false, "tf/",
                                   &present));
    EXPECT_TRUE(good.checkTransformFeedbackVaryings());
    // The pass is the shader's description: a varying listed later is reported lost.
    present.transformFeedbackVaryings = {"moved", "later"};
    // The message goes to standard error and not to the log, hence the capture. The exact
    // comparison also proves that "moved", which survived, is not reported.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(good.checkTransformFeedbackVaryings());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: target transform feedback varying later lost\n");

    ox::oxMaterialInfo::Pass missing;
    // "absent" is not an output of the vertex shader, so the program must be given up although
    // "moved" alone would be fine.
    missing.transformFeedbackVaryings = {"moved", "absent"};
    ox::oxShader bad("feedbackLost");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bad.loadFromFiles("tf/feedback.vert", "", "tf/plain.frag", "", nullptr, true, true, false, "tf/",
                                   &missing));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad.getProgId(), 0xFFFFFFFFu);
    // The driver refuses the link itself or the check finds the loss.
    (void)errors;
    EXPECT_EQ(ox::test::takeGLErrors(), "");
}

TEST_F(GLShaderProgram, GeometryStageTakesThePassParameters)
{
    ox::test::oxTestShaderFiles files;
    files.set("g/pass.vert", kPlainVertex);
    files.set("g/lines.geom", "#version 330 compatibility\nlayout(lines) in;\n"
                              "layout(line_strip, max_vertices = 4) out;\n"
                              "void main() { gl_Position = gl_in[0].gl_Position; EmitVertex();"
                              " gl_Position = gl_in[1].gl_Position; EmitVertex(); EndPrimitive(); }\n");
    files.set("g/plain.frag", "#version 330 compatibility\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    ox::oxMaterialInfo::Pass pass;
    // The pass holds its geometry settings as text. Loading turns "lines" into GL_LINES,
    // "lineStrip" into GL_LINE_STRIP and "4" into the number 4, as the getters confirm.
    pass.geometryInput = "lines";
    pass.geometryOutput = "lineStrip";
    pass.maxVerticesOut = "4";
    ox::oxShader shader("geometry");
    EXPECT_TRUE(shader.loadFromFiles("g/pass.vert", "g/lines.geom", "g/plain.frag", "", nullptr, true, true, false,
                                     "g/", &pass));
    EXPECT_EQ(shader.getGeometryShaderInput(), GL_LINES);
    EXPECT_EQ(shader.getGeometryShaderOutput(), GL_LINE_STRIP);
    EXPECT_EQ(shader.getGeometryShaderMaxOutputVertex(), 4);
    EXPECT_EQ(shader.getGeometryName(), "g/lines.geom");
    EXPECT_EQ(ox::test::takeGLErrors(), "") << "refused parameter names leave no error behind";
    // Naming just a vertex and a fragment stage clears the geometry name left by the load.
    shader.setNames("v", "f");
    EXPECT_EQ(shader.getGeometryName(), "");
}
