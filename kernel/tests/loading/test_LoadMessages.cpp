#include "kernel/loading/kydLoadMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd::test {
namespace {

using Records = std::vector<ox::oxErrorMessage>;

std::vector<std::string> run(kydLoadTranslator translator, const Records& records)
{
    std::vector<QString> texts;
    translator(records, texts);
    std::vector<std::string> out;
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

TEST(LoadMessages, EachDistinctRecordGivesOneTextFromItsDriversTable)
{
    const struct {
        const char* name;
        kydLoadTranslator translator;
        Records records;
        std::vector<std::string> texts;
    } rows[] = {
        {"identical records give one text", &kydLoadMessages::TranslateObj,
         {{9, 5, ""}, {9, 5, ""}},
         {"Face could not be parsed, line is discarded (line 5)"}},
        {"records differing only in line give two", &kydLoadMessages::TranslateObj,
         {{9, 5, ""}, {9, 6, ""}},
         {"Face could not be parsed, line is discarded (line 5)",
          "Face could not be parsed, line is discarded (line 6)"}},
        {"text then line", &kydLoadMessages::TranslateObj,
         {{2, 57, "zz"}},
         {"Unknown token zz, line is discarded (line 57)"}},
        {"no line leaves the blank before it", &kydLoadMessages::TranslateObj,
         {{9, -1, ""}},
         {"Face could not be parsed, line is discarded "}},
        {"an unassigned OBJ code", &kydLoadMessages::TranslateObj,
         {{14, 3, "what"}},
         {"An unknown error occurred what (line 3)"}},
        {"an OBJ code without placeholder", &kydLoadMessages::TranslateObj, {{13, 1, "x"}}, {"Empty obj file"}},
        {"VRML syntax errors name the bare line", &kydLoadMessages::TranslateVrml,
         {{4, 12, "ignored"}},
         {"Syntax error on line 12"}},
        {"VRML unknown code", &kydLoadMessages::TranslateVrml,
         {{99, -1, "n"}},
         {"An unknown error occurred n "}},
        {"FBX never uses the line", &kydLoadMessages::TranslateFbx,
         {{2, 40, "tex.png"}, {8, 41, "odd"}},
         {"The image tex.png could not be loaded", "An unknown error occurred odd"}},
        {"an OBJ texture image that does not load", &kydLoadMessages::TranslateObj,
         {{38, -1, "maps/wood.png"}},
         {"The image maps/wood.png could not be loaded"}},
        {"glTF refusals and drops carry the driver's reason", &kydLoadMessages::TranslateGltf,
         {{0, 0, "The file has no scene"}, {1, 0, "2 triangle(s) that use an index past the vertices"}},
         {"The glTF file could not be read: The file has no scene",
          "Part of the glTF file was dropped: 2 triangle(s) that use an index past the vertices"}},
        {"CAD texts keep their double blank", &kydLoadMessages::TranslateCad,
         {{2, 1, "a.prt"}, {0, -1, "z"}},
         {"CT Failed to load  a.prt (line 1)", "An unknown error occurred z "}},
        {"no records, no texts", &kydLoadMessages::TranslateCad, {}, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(run(row.translator, row.records), row.texts) << "case " << row.name;
}

} // namespace
} // namespace kyd::test
