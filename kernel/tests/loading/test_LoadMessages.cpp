/*
 * Checks how kydLoadMessages turns the error records of the file readers into the texts a user
 * sees after a load. A record holds a code, a line counted from 0 with -1 for none, and a quoted
 * text; each translator has its own table of codes. The tests go from single records to whole
 * lists: repeats are merged, long runs of line complaints are cut and counted, and quoted bytes
 * are made printable. The last two cover steps beside plain translation, namely naming an
 * unreadable CAD file and separating notes from real losses.
 */
#include "kernel/loading/kydLoadMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyd::test {
namespace {

using Records = std::vector<ox::oxErrorMessage>;

// Gives the texts of one call in order, as std::string so that they can be compared with literals
// and a failed comparison prints them readably. The output starts empty on each call, so nothing
// is carried from one row to the next.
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
         {"Face could not be parsed, line is discarded (line 6)"}},
        {"records differing only in line give two", &kydLoadMessages::TranslateObj,
         {{9, 5, ""}, {9, 6, ""}},
         {"Face could not be parsed, line is discarded (line 6)",
          "Face could not be parsed, line is discarded (line 7)"}},
        {"text then the line, counted from 1", &kydLoadMessages::TranslateObj,
         {{2, 57, "zz"}},
         {"Unknown token zz, line is discarded (line 58)"}},
        {"no line leaves the blank before it", &kydLoadMessages::TranslateObj,
         {{9, -1, ""}},
         {"Face could not be parsed, line is discarded "}},
        {"an unassigned OBJ code", &kydLoadMessages::TranslateObj,
         {{99, 3, "what"}},
         {"An unknown error occurred what (line 4)"}},
        {"an OBJ code without placeholder", &kydLoadMessages::TranslateObj, {{13, 1, "x"}}, {"Empty obj file"}},
        {"VRML syntax errors name the bare line", &kydLoadMessages::TranslateVrml,
         {{4, 12, "ignored"}},
         {"Syntax error on line 12"}},
        {"a VRML file refused whole carries the driver's reason", &kydLoadMessages::TranslateVrml,
         {{5, 2, "nodes nest 5000 levels deep, more than 4000"}},
         {"The VRML file could not be read: nodes nest 5000 levels deep, more than 4000"}},
        {"VRML unknown code", &kydLoadMessages::TranslateVrml,
         {{99, -1, "n"}},
         {"An unknown error occurred n "}},
        {"FBX never uses the line", &kydLoadMessages::TranslateFbx,
         {{2, 40, "tex.png"}, {8, 41, "odd"}},
         {"The image tex.png could not be loaded", "An unknown error occurred odd"}},
        {"an FBX, 3DS or Collada file refused whole carries the importer's reason", &kydLoadMessages::TranslateFbx,
         {{-1, -1, "Fbx import error (7) nodes nest 6001 levels deep, more than 4000"}},
         {"The file could not be read: Fbx import error (7) nodes nest 6001 levels deep, more than 4000"}},
        {"an OBJ texture image that does not load", &kydLoadMessages::TranslateObj,
         {{38, -1, "maps/wood.png"}},
         {"The image maps/wood.png could not be loaded"}},
        {"glTF refusals and drops carry the driver's reason", &kydLoadMessages::TranslateGltf,
         {{0, 0, "The file has no scene"}, {1, 0, "2 triangle(s) that use an index past the vertices"}},
         {"The glTF file could not be read: The file has no scene",
          "Part of the glTF file was dropped: 2 triangle(s) that use an index past the vertices"}},
        {"a scene stream refused whole carries the stream's reason", &kydLoadMessages::TranslateSceneStream,
         {{0, -1, "nodes nest 5000 levels deep, more than 4000"}},
         {"The scene stream could not be read: nodes nest 5000 levels deep, more than 4000"}},
        {"CAD texts keep their double blank", &kydLoadMessages::TranslateCad,
         {{2, 1, "a.prt"}, {0, -1, "z"}},
         {"CT Failed to load  a.prt (line 1)", "An unknown error occurred z "}},
        {"CAD faces left without triangles are told as the driver words them", &kydLoadMessages::TranslateCad,
         {{6, -1, "6 faces of part.step could not be triangulated"}},
         {"6 faces of part.step could not be triangulated"}},
        {"no records, no texts", &kydLoadMessages::TranslateCad, {}, {}},
        {"an OBJ file refused whole carries the reader's reason", &kydLoadMessages::TranslateObj,
         {{39, -1, "it is not text: it holds the byte 0x00 at offset 3"}},
         {"The OBJ file could not be read: it is not text: it holds the byte 0x00 at offset 3"}},
        {"an OBJ face or data the reader could not store", &kydLoadMessages::TranslateObj,
         {{14, 3, ""}, {15, -1, "no private folder for the page files"}},
         {"Face could not be stored, face is discarded (line 4)",
          "The data read could not be stored no private folder for the page files "}},
    };
    // Compares whole lists, so a missing, extra or reordered text fails as well as a wrong one.
    // The row without records shows that a translator adds nothing of its own.
    for (const auto& row : rows)
        EXPECT_EQ(run(row.translator, row.records), row.texts) << "case " << row.name;
}

// A reader quotes the bytes it did not understand, which in a file of another
// kind are any bytes at all: the box shows each that is no character by its
// value, and no quote longer than a name.
TEST(LoadMessages, AQuoteShowsWhatIsNoPrintableCharacterByItsValue)
{
    // The limit counts characters of the quote itself. The ellipsis that marks a cut comes on top,
    // so a quote one character too long is shown as kLongest characters and the ellipsis.
    const size_t kLongest = kydLoadMessages::kMaxQuotedCharacters;
    // Strings with a zero byte are built with an explicit length, since a plain literal would end
    // there. The UTF-8 literals are split before "ce" because a hex escape would otherwise swallow
    // those letters as further digits. In the invalid sequences each byte is shown on its own: C0
    // AF is a two-byte form of the one-byte character 2F, and ED A0 80 would be the surrogate
    // D800.
    const struct {
        const char* name;
        std::string quote;
        std::string shown;
    } rows[] = {
        {"plain text stays", "usemtl", "usemtl"},
        {"UTF-8 stays", "pi\xC3\xA8" "ce", "pi\xC3\xA8" "ce"},
        {"control bytes", std::string("a\0b\x01\x7F", 5), "a\\x00b\\x01\\x7f"},
        {"a lead byte without its continuation", "\xC3z", "\\xc3z"},
        {"a continuation byte alone", "\x80", "\\x80"},
        {"an overlong form", "\xC0\xAF", "\\xc0\\xaf"},
        {"a surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"cut after the longest quote", std::string(kLongest + 1, 'x'), std::string(kLongest, 'x') + "\xE2\x80\xA6"},
        {"a quote of just the longest length stays whole", std::string(kLongest, 'x'), std::string(kLongest, 'x')},
    };
    for (const auto& row : rows)
        EXPECT_EQ(kydLoadMessages::PrintableText(row.quote).toStdString(), row.shown) << "case " << row.name;
    std::vector<QString> texts;
    // Goes through a translator to show that it makes the quote printable itself: the bytes 89 and
    // 1A appear as escapes, and PNG between them stays as it is.
    kydLoadMessages::TranslateObj({{2, 0, std::string("\x89PNG\x1A", 5)}}, texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].toStdString(), "Unknown token \\x89PNG\\x1a, line is discarded (line 1)");
}

// A file that is not what its name says makes a complaint of every line: the
// box shows the first few and counts the rest, and the reason given for the
// whole file stays after them.
TEST(LoadMessages, PastAFewLineComplaintsTheRestAreCounted)
{
    Records records;
    // Text and line differ in each of the 12 records, so none is merged as a repeat and only the
    // limit can shorten the list. The limit has to be below 12 for this test to work.
    for (int64_t line = 0; line < 12; ++line)
        records.push_back({2, line, "t" + std::to_string(line)});
    // A record without a line concerns the whole file. It neither uses up a place among the line
    // complaints nor is counted with the rest, and its text comes after the counting line.
    records.push_back({13, -1, ""});
    const std::vector<std::string> texts = run(&kydLoadMessages::TranslateObj, records);
    std::vector<std::string> expected;
    for (size_t line = 0; line < kydLoadMessages::kMaxLineMessages; ++line)
        expected.push_back("Unknown token t" + std::to_string(line) + ", line is discarded (line " +
                           std::to_string(line + 1) + ")");
    // With a limit of 5, for example, this would read "and 7 more messages about other lines",
    // after five texts and before the closing one.
    expected.push_back("\xE2\x80\xA6 and " + std::to_string(12 - kydLoadMessages::kMaxLineMessages) +
                       " more messages about other lines");
    expected.push_back("Empty obj file");
    EXPECT_EQ(texts, expected);
    // As many as are shown: nothing is counted.
    records.erase(records.begin() + std::ptrdiff_t(kydLoadMessages::kMaxLineMessages), records.end() - 1);
    // The erase keeps the first kMaxLineMessages records and the closing one. Each gives one text,
    // hence the limit plus 1; a counting line that appeared too early would make it one more.
    EXPECT_EQ(run(&kydLoadMessages::TranslateObj, records).size(), kydLoadMessages::kMaxLineMessages + 1);
}

TEST(LoadMessages, TheCadKernelsReadErrorNamesTheFileAndItsFormat)
{
    // The words are the texts made from the file name, and left is the number of records that
    // remain for the translator. Only the kernel's error 4 is replaced by such a text; with error
    // 5 the record stays and no text is made. The article follows the format, "a STEP" but "an
    // STL".
    const struct {
        const char* name;
        const char* file;
        Records records;
        std::vector<std::string> words;
        size_t left;
    } rows[] = {
        {"STEP", "/m/garbage.step", {{2, -1, "Fail to load file (CT error code 4)"}},
         {"garbage.step could not be read: damaged, or not a STEP file"}, 0},
        {"STL, with another record kept", "/m/noise.STL",
         {{2, -1, "Fail to load file (CT error code 4)"}, {4, -1, "x"}},
         {"noise.STL could not be read: damaged, or not an STL file"}, 1},
        {"another kernel error stays a code", "/m/a.igs", {{2, -1, "Fail to load file (CT error code 5)"}}, {}, 1},
    };
    for (const auto& row : rows) {
        // A copy, because the call takes the records it has explained out of the list and the rows
        // are const.
        Records records = row.records;
        std::vector<QString> texts;
        kydLoadMessages::NameUnreadableCadFile(QString::fromLatin1(row.file), records, texts);
        std::vector<std::string> words;
        for (const QString& text : texts)
            words.push_back(text.toStdString());
        EXPECT_EQ(words, row.words) << "case " << row.name;
        EXPECT_EQ(records.size(), row.left) << "case " << row.name;
    }
}

// Left out on purpose: names and groupings of OBJ, FBX nodes without a
// surface. Lines, points, curves and surfaces are geometry the user loses.
TEST(LoadMessages, NotesAreWhatAReaderLeavesOutOnPurposeAndAreSummarisedByKind)
{
    // An OBJ note needs both code 2 and a known keyword as a whole word: "o" and "o (12 times)"
    // pass, "object" does not, nor does "o" under code 19. An FBX note depends on the kind of
    // attribute, so cameras, lights and skeletons pass but surfaces and LOD groups do not.
    const struct {
        const char* name;
        kydLoadNoteFilter filter;
        ox::oxErrorMessage record;
        bool note;
    } rows[] = {
        {"an OBJ object name", &kydLoadMessages::IsObjNote, {2, 4, "o"}, true},
        {"an OBJ merging group", &kydLoadMessages::IsObjNote, {2, 4, "mg"}, true},
        {"object names counted by the reader", &kydLoadMessages::IsObjNote, {2, 4, "o (12 times)"}, true},
        {"a keyword that only starts like one", &kydLoadMessages::IsObjNote, {2, 4, "object"}, false},
        {"OBJ lines are geometry", &kydLoadMessages::IsObjNote, {2, 4, "l"}, false},
        {"OBJ curves are geometry", &kydLoadMessages::IsObjNote, {2, 4, "curv"}, false},
        {"an unknown OBJ word", &kydLoadMessages::IsObjNote, {2, 4, "zz"}, false},
        {"another OBJ code with the text o", &kydLoadMessages::IsObjNote, {19, 4, "o"}, false},
        {"an FBX camera", &kydLoadMessages::IsFbxNote, {3, -1, "Camera attribute"}, true},
        {"an FBX light", &kydLoadMessages::IsFbxNote, {3, -1, "Light attribute"}, true},
        {"an FBX skeleton", &kydLoadMessages::IsFbxNote, {3, -1, "Skeleton attribute"}, true},
        {"FBX NURBS are geometry", &kydLoadMessages::IsFbxNote, {3, -1, "Nurbs surface attribute"}, false},
        {"an FBX LOD group holds meshes", &kydLoadMessages::IsFbxNote, {3, -1, "LOD group attribute"}, false},
        {"a lost FBX mesh", &kydLoadMessages::IsFbxNote, {1, -1, ""}, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.filter(row.record), row.note) << "case " << row.name;

    std::vector<QString> lines;
    kydLoadMessages::SummariseNotes({{2, 0, "o"}, {2, 7, "o"}, {2, 9, "mg"}, {2, 12, "o"}},
                                    &kydLoadMessages::TranslateObj, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].toStdString(), "Unknown token o, line is discarded (line 1) (and 2 more like it)");
    EXPECT_EQ(lines[1].toStdString(), "Unknown token mg, line is discarded (line 10)");
}

} // namespace
} // namespace kyd::test
