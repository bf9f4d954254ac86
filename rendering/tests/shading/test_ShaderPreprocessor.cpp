/*
 * Pins the exact text that oxShader::preprocess leaves behind when it gathers the version line and
 * defines at the top, expands includes and applies replacements. The text is changed in place, and
 * the included names are recorded in the shader and, if given, in a target shader. Failures share
 * one rule: an unreadable include, a cycle or an oversized result leaves the text as it was
 * passed. A malformed directive is milder, for its line stays and the rest is processed.
 */
#include "rendering/shading/oxShader.h"
#include "rendering/testsupport/oxTestShaderFiles.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <string>
#include <utility>

namespace {

// One case of the table: the defines are given without "#define", and includes holds the names
// expected in the shader's set, without the base path.
struct PreprocessRow {
    const char* name;
    std::list<std::string> defines;
    std::string text;
    std::string expected;
    std::set<std::string> includes;
};

} // namespace

TEST(ShaderPreprocessor, TextsComeOutExactly)
{
    ox::test::oxTestShaderFiles files;
    files.set(":/Common/x.inc", "uniform float TEMPLATE_amount;\n");
    files.set(":/a.inc", "A1\n#include \"b.inc\"\n");
    files.set(":/b.inc", "B1\n");
    files.set(":/t.inc", "TEMPLATE_x TEMPLATE\n");
    files.set(":/fallback.inc", "FALLBACK\n");
    files.set(":/twice.inc", "T\n");
    // The newlines follow from three rules. A text without a version line starts with an empty
    // line; a line that is moved or consumed leaves its newline behind; an included file brings
    // its own. So "a.inc" before "main" ends in three newlines: one from b.inc, one from the
    // include line in a.inc and one from the outer include line. REPLACE pieces apply in the order
    // written: TEMPLATE first would turn "TEMPLATE_x" into "B_x" and the A piece would find
    // nothing.
    const PreprocessRow rows[] = {
        {"the documented example",
         {"A", "B 2"},
         "#version 150\n#include \"Common/x.inc\" REPLACE(TEMPLATE,BUMP)\nvoid main() {}",
         "#version 150\n#define B 2\n#define A\n\nuniform float BUMP_amount;\n\nvoid main() {}",
         {"Common/x.inc"}},
        {"defines come out in reverse order", {"X", "Y", "Z 3"}, "body", "\n#define Z 3\n#define Y\n#define X\nbody", {}},
        {"a version line in the middle moves up", {}, "a\n#version 330 compatibility\nb",
         "#version 330 compatibility\na\n\nb", {}},
        {"nested includes expand in the next pass", {}, "#include \"a.inc\"\nmain", "\nA1\nB1\n\n\nmain",
         {"a.inc", "b.inc"}},
        {"REPLACE reaches only the included text", {}, "TEMPLATE\n#include \"t.inc\" REPLACE(TEMPLATE, BUMP)\n",
         "\nTEMPLATE\nBUMP_x BUMP\n\n", {"t.inc"}},
        {"two REPLACE pieces", {}, "#include \"t.inc\" REPLACE(TEMPLATE_x,A) REPLACE(TEMPLATE,B)", "\nA B\n",
         {"t.inc"}},
        {"DEFAULTSHADER reads the substitute under the include's name", {},
         "#include \"missing.inc\" DEFAULTSHADER(\"fallback.inc\")\nend", "\nFALLBACK\n\nend", {"missing.inc"}},
        {"backslashes become slashes", {}, "#include \"Common\\x.inc\"", "\nuniform float TEMPLATE_amount;\n",
         {"Common/x.inc"}},
        {"#replace after the use still replaces it", {}, "x = N;\n#replace(N, 5)\ny = N;", "\nx = 5;\n\ny = 5;",
         {}},
        {"identical include lines are both expanded", {}, "#include \"twice.inc\"\n#include \"twice.inc\"",
         "\nT\n\nT\n", {"twice.inc"}},
        {"an indented include is a directive", {}, "  #include \"b.inc\"", "\nB1\n", {"b.inc"}},
        {"a bare #replace is left in place", {}, "#replace", "\n#replace", {}},
    };
    for (const PreprocessRow& row : rows) {
        // A new shader for each row keeps the include names of one case out of the next.
        ox::oxShader shader("preprocessed");
        std::string text = row.text;
        shader.preprocess(text, &row.defines, ":/", nullptr);
        EXPECT_EQ(text, row.expected) << "case " << row.name;
        EXPECT_EQ(shader.getIncludeFiles(), row.includes) << "case " << row.name;
    }
}

TEST(ShaderPreprocessor, TargetShaderCollectsIncludesAcrossStages)
{
    ox::test::oxTestShaderFiles files;
    files.set("base/a.inc", "A\n#include \"b.inc\"\n");
    files.set("base/b.inc", "B\n");
    files.set("base/c.inc", "C\n");
    ox::oxShader target("parent");
    ox::oxShader derived("derived");
    std::string first = "#include \"a.inc\"";
    std::string second = "#include \"c.inc\"";
    // Both calls pass the same target, as the stages of one program would. The derived shader's
    // own set is replaced by the second call, while the target's set grows and also receives the
    // nested "b.inc".
    derived.preprocess(first, nullptr, "base/", &target);
    derived.preprocess(second, nullptr, "base/", &target);
    EXPECT_EQ(derived.getIncludeFiles(), (std::set<std::string>{"c.inc"})) << "the own set holds the last stage";
    EXPECT_EQ(target.getIncludeFiles(), (std::set<std::string>{"a.inc", "b.inc", "c.inc"}));

    // An empty text stays empty, without the leading newline that other texts get, and the include
    // set of the previous call survives.
    std::string empty;
    derived.preprocess(empty, nullptr, "base/", &target);
    EXPECT_EQ(empty, "");
    EXPECT_EQ(derived.getIncludeFiles(), (std::set<std::string>{"c.inc"})) << "an empty text touches nothing";
}

TEST(ShaderPreprocessor, UnreadableIncludeLeavesTheTextAsPassed)
{
    ox::test::oxTestShaderFiles files;
    files.set(":/b.inc", "B\n");
    const std::list<std::string> defines{"A"};
    ox::oxShader shader("unreadable");
    // "b.inc" is readable and comes first, so the failure strikes after work has been done. The
    // unchanged text shows that neither that expansion nor the define is kept.
    const std::string original = "#version 130\n#include \"b.inc\"\n#include \"gone.inc\"\nmain";
    std::string text = original;
    testing::internal::CaptureStdout();
    shader.preprocess(text, &defines, ":/", nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // The message names the file as the directive does, without the ":/" prefix.
    EXPECT_NE(out.find("could not open gone.inc\n"), std::string::npos) << out;
    EXPECT_EQ(text, original);
}

TEST(ShaderPreprocessor, CyclesAndMalformedDirectivesEndWithARecordNamingTheFile)
{
    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    files.set("s/self.inc", "S\n#include \"self.inc\"\n");
    // Two lines naming the file itself would double with every pass; the cycle must still be
    // reported just once.
    files.set("s/double.inc", "#include \"double.inc\"\n#include \"double.inc\"\n");
    files.set("s/ping.inc", "#include \"pong.inc\"\n");
    files.set("s/pong.inc", "#include \"ping.inc\"\n");
    // A #replace that turns an include line brought in by a file into one
    // naming that file.
    files.set("s/renamed.inc", "#include \"step.inc\"\n#replace(NEXT, renamed)\n");
    files.set("s/step.inc", "#include \"NEXT.inc\"\n");
    const std::pair<const char*, const char*> cycles[] = {
        {"self.inc", "s/self.inc -> s/self.inc"},
        {"double.inc", "s/double.inc -> s/double.inc"},
        {"ping.inc", "s/ping.inc -> s/pong.inc -> s/ping.inc"},
        {"renamed.inc", "s/renamed.inc -> s/step.inc -> s/renamed.inc"},
    };
    for (const auto& [name, stack] : cycles) {
        ox::oxShader shader("cyclic");
        const std::string original = std::string("#include \"") + name + "\"\nmain";
        std::string text = original;
        // The last argument is the name used in log records. It does not affect the text.
        shader.preprocess(text, nullptr, "s/", nullptr, "stage.vert");
        EXPECT_EQ(text, original) << name;
        // A single record may mention the stage. The next check then shows that it is the cycle
        // report, with the chain of files written with their base path.
        EXPECT_EQ(log.count("stage.vert"), 1) << name;
        EXPECT_EQ(log.count(std::string("Shader include cycle in 'stage.vert': ") + stack), 1) << name;
        // The counts cover everything captured so far, so each case has to start from an empty
        // log.
        log.clear();
    }

    // Malformed lines stay in place, are reported once, and the rest is processed.
    ox::oxShader shader("malformed");
    // Four lines are malformed: no file name, angle brackets, a missing comma and missing
    // parentheses. N is therefore never replaced, while the valid #replace(M, 2) still turns the
    // last line into "2".
    std::string text = "#include\n#include <b.inc>\n#replace(N 5)\n#replace N, 5\nx = N;\n#replace(M, 2)\nM";
    shader.preprocess(text, nullptr, "s/", nullptr, "broken.frag");
    EXPECT_EQ(text, "\n#include\n#include <b.inc>\n#replace(N 5)\n#replace N, 5\nx = N;\n\n2");
    EXPECT_EQ(log.count("Malformed shader directive left in place in 'broken.frag'"), 4);
}

TEST(ShaderPreprocessor, OnlyTheExpandedSizeIsBoundedNotTheSizeOfLegitimateTexts)
{
    ox::test::oxTestLogCapture log;
    ox::test::oxTestShaderFiles files;
    // A table of 1.25 MiB, included from two files that one shader includes
    // both (the same file twice is no cycle), in a shader of 1.5 MiB.
    std::string table;
    while (table.size() < (std::size_t(5) << 18))
        table += "const float t" + std::to_string(table.size()) + " = 0.5;\n";
    files.set("big/table.inc", table);
    files.set("big/left.inc", "LEFT\n#include \"table.inc\"\n");
    files.set("big/right.inc", "RIGHT\n#include \"table.inc\"\n");
    std::string body;
    while (body.size() < (std::size_t(3) << 19))
        body += "// a long comment line of a generated shader, one of many\n";
    const std::list<std::string> defines{"LARGE 1"};
    ox::oxShader shader("large");
    // Expanded, this comes to about 4 MiB: twice 1.25 MiB for the table and 1.5 MiB of comments,
    // well below the limit of 16777216 bytes.
    std::string text = "#version 130\n#include \"left.inc\"\n#include \"right.inc\"\n" + body + "void main() {}\n";
    shader.preprocess(text, &defines, "big/", nullptr, "large.frag");
    // 29 is the length of the two expected lines, 13 characters for the version and 16 for the
    // define, newlines included.
    EXPECT_EQ(text.compare(0, 29, "#version 130\n#define LARGE 1\n"), 0) << text.substr(0, 60);
    EXPECT_NE(text.find("LEFT\n" + table), std::string::npos);
    EXPECT_NE(text.find("RIGHT\n" + table), std::string::npos);
    EXPECT_EQ(text.find("#include"), std::string::npos);
    EXPECT_EQ(shader.getIncludeFiles(), (std::set<std::string>{"left.inc", "right.inc", "table.inc"}));
    EXPECT_EQ(log.records().size(), 0u);

    // Each level includes the next twice: 64 KiB at the bottom of ten levels
    // would make 64 MiB.
    files.set("grow/l10.inc", std::string(std::size_t(1) << 16, 'x') + "\n");
    for (int level = 0; level < 10; ++level) {
        const std::string next = "l" + std::to_string(level + 1) + ".inc";
        // The two lines differ in their REPLACE piece, so they are not the same directive twice.
        // The bottom file is made of "x" and contains no "y", which keeps its size unchanged: ten
        // doublings give 1024 copies of 64 KiB, and 256 of them already fill the limit.
        files.set("grow/l" + std::to_string(level) + ".inc",
                  "#include \"" + next + "\" REPLACE(y, z)\n#include \"" + next + "\" REPLACE(y, w)\n");
    }
    const std::string original = "#include \"l0.inc\"\nmain";
    std::string growing = original;
    ox::oxShader grown("grown");
    grown.preprocess(growing, &defines, "grow/", nullptr, "grown.vert");
    EXPECT_EQ(growing, original);
    // One record for the whole text, however many branches are still unexpanded when the limit is
    // passed; ASSERT guards the indexing below.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].type, ox::oxLogType::CRITICAL);
    EXPECT_NE(log.records()[0].text.find("Shader text 'grown.vert' grows past 16777216 bytes"), std::string::npos)
        << log.records()[0].text;
}

TEST(ShaderPreprocessor, VersionCheckAloneMovesTheLine)
{
    // Called without a shader object, this does the version step alone. The line moves up and its
    // newline stays between "#define A" and "body"; with no version line the text merely gains a
    // newline in front.
    std::string text = "#define A\n#version 120\nbody";
    ox::oxShader::checkVersionString(text);
    EXPECT_EQ(text, "#version 120\n#define A\n\nbody");
    std::string none = "body";
    ox::oxShader::checkVersionString(none);
    EXPECT_EQ(none, "\nbody");
}
