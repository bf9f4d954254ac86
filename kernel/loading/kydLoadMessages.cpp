/*
 * Turns the coded records of file readers into translated sentences for the user. Each per-format
 * function holds a static table from code to sentence and passes it, with a fallback entry, to one
 * shared routine that drops repeats, limits complaints about single lines and fills the
 * placeholders. The tables hold untranslated source strings; the lookup in the "LoadThread"
 * context happens when a text is built. For CAD files, the step that names an unreadable file has
 * to run before the CAD translation, because it takes its records out of the list. Note filters
 * pick out harmless records, and a summary folds repeated notes into one text per kind by calling
 * one of the same translators.
 */
#include "kernel/loading/kydLoadMessages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <map>
#include <set>

namespace kyd {

namespace {

// The same name is spelled out in each QT_TRANSLATE_NOOP, which needs a literal. The two must stay
// equal, or the lookup finds no translation and the English source is shown.
constexpr const char* kContext = "LoadThread";

// What fills a placeholder.
enum class Arg { Text, Line, LineNumber };

// The order of args must follow the numbering of the placeholders in source, as fill hands them
// over one by one.
struct Entry {
    const char* source;
    std::vector<Arg> args;
};

using Table = std::map<int64_t, Entry>;

QString fill(const Entry& entry, const ox::oxErrorMessage& record)
{
    QString text = QCoreApplication::translate(kContext, entry.source);
    for (Arg arg : entry.args) {
        switch (arg) {
        case Arg::Text:
            text = text.arg(kydLoadMessages::PrintableText(record.text));
            break;
        case Arg::Line:
            text = text.arg(kydLoadMessages::LineText(record.line));
            break;
        case Arg::LineNumber:
            // With no line the placeholder is still consumed, by an empty string, so that no raw
            // "%1" reaches the user.
            text = text.arg(record.line == -1 ? QString() : QString::number(record.line));
            break;
        }
    }
    return text;
}

// Appends to out and leaves what the caller already put there in front. A record with a line of 0
// or more counts against kMaxLineMessages; one with a negative line concerns the whole file and is
// not held back by that limit. With eight distinct line records followed by one file record, out
// gains five line texts, "… and 3 more messages about other lines", then the file's text.
void translate(const Table& table, const Entry& unknown, const std::vector<ox::oxErrorMessage>& records,
               std::vector<QString>& out)
{
    // A file that is not what its name says makes a complaint of nearly
    // every line: past the first few the box would hide the reason given for
    // the whole file, so the rest are only counted.
    std::set<ox::oxErrorMessage> handled;
    size_t lineTexts = 0;
    // An index rather than an iterator, since push_back may reallocate out. Later texts are only
    // appended, so the index stays right until the insert at the end.
    size_t afterLastLineText = out.size();
    uint64_t moreLines = 0;
    for (const ox::oxErrorMessage& record : records) {
        // The set compares whole records, and repeats are dropped before the limit is checked, so
        // a repeated record neither uses up one of the places nor raises the count of further
        // lines.
        if (!handled.insert(record).second)
            continue;
        const bool aboutALine = record.line >= 0;
        if (aboutALine && lineTexts >= kydLoadMessages::kMaxLineMessages) {
            ++moreLines;
            continue;
        }
        // A code without a table entry, such as 11 for OBJ, still gives a text through the
        // fallback, so that no new reader code passes unnoticed.
        const auto found = table.find(record.code);
        QString text = fill(found == table.end() ? unknown : found->second, record);
        if (text.isEmpty())
            continue;
        out.push_back(std::move(text));
        // Counted only once a text has really been added; a record whose text came out empty does
        // not use up a place.
        if (aboutALine) {
            ++lineTexts;
            afterLastLineText = out.size();
        }
    }
    // The counter rises only after the limit is reached, so afterLastLineText then points just
    // behind the last line text and the summary stays next to the complaints it continues.
    if (moreLines > 0)
        out.insert(out.begin() + std::ptrdiff_t(afterLastLineText),
                   QCoreApplication::translate(kContext, "\u2026 and %1 more messages about other lines")
                       .arg(qulonglong(moreLines)));
}

// Shared by the OBJ, VRML and CAD translators; the others use a fallback without a line.
const Entry kUnknownWithLine{QT_TRANSLATE_NOOP("LoadThread", "An unknown error occurred %1 %2"),
                             {Arg::Text, Arg::Line}};

} // namespace

void kydLoadMessages::NameUnreadableCadFile(const QString& file, std::vector<ox::oxErrorMessage>& records,
                                            std::vector<QString>& out)
{
    // The CAD driver's text for the kernel's read error.
    static const std::string kUnreadable = "Fail to load file (CT error code 4)";
    const auto unreadable = [](const ox::oxErrorMessage& record) {
        // Code 2 also covers other load failures, so the exact text has to match too; a code 2
        // record with another text stays in the list.
        return record.code == 2 && record.text == kUnreadable;
    };
    if (std::none_of(records.begin(), records.end(), unreadable))
        return;
    records.erase(std::remove_if(records.begin(), records.end(), unreadable), records.end());
    const QFileInfo info(file);
    // Lower case lets "STP" and "stp" match the same name; an extension not listed is put back in
    // upper case inside "a %1 file".
    const QString extension = info.suffix().toLower();
    const QString kind = extension == QLatin1String("stp") || extension == QLatin1String("step")
                             ? QCoreApplication::translate(kContext, "a STEP file")
                         : extension == QLatin1String("igs") || extension == QLatin1String("iges")
                             ? QCoreApplication::translate(kContext, "an IGES file")
                         : extension == QLatin1String("stl") ? QCoreApplication::translate(kContext, "an STL file")
                                                             : QCoreApplication::translate(kContext, "a %1 file")
                                                                   .arg(extension.toUpper());
    out.push_back(QCoreApplication::translate(kContext, "%1 could not be read: damaged, or not %2")
                      .arg(info.fileName(), kind));
}

// Walks the bytes one UTF-8 sequence at a time. The bytes 'a', 0xFF, 'b' give "a\xffb", while 0xC3
// 0xA9 stays as the one letter "é".
QString kydLoadMessages::PrintableText(const std::string& text)
{
    // A reader quotes what it could not make sense of, which may be any
    // bytes: those that are no printable character are shown by their value.
    QString shown;
    size_t characters = 0;
    for (size_t at = 0; at < text.size();) {
        // The test comes before the next character is read, so a text of exactly 240 characters
        // gets no ellipsis and the 241st is replaced by one. An escaped byte counts as one
        // character although it takes four on screen.
        if (characters++ == kMaxQuotedCharacters) {
            shown += QChar(0x2026);
            break;
        }
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The high bits of the first byte give the length of the sequence. A length of 0 marks a
        // byte that cannot start one, such as the continuation byte 0x80 or 0xFF.
        const size_t length = lead < 0x80 ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // The bound is checked before the continuation bytes are read, so a sequence cut off by
        // the end of the text is escaped and not read past the end.
        bool valid = length > 0 && at + length <= text.size();
        for (size_t i = 1; valid && i < length; ++i)
            valid = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
        if (valid) {
            const QString decoded = QString::fromUtf8(text.data() + at, int(length));
            // Counted in code points because a four-byte sequence becomes two QChars, a surrogate
            // pair, yet is one character.
            const QVector<uint> codes = decoded.toUcs4();
            // Overlong forms and surrogates decode to the replacement
            // character, which the file did not hold.
            if (codes.size() == 1 && codes[0] != 0xFFFD && QChar::isPrint(codes[0])) {
                shown += decoded;
                at += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(uint(lead), 2, 16, QLatin1Char('0'));
        // Only the first byte is passed over, so the rest gets another chance: 0xE2 followed by
        // "ab" gives "\xe2ab" and does not swallow the letters.
        ++at;
    }
    return shown;
}

QString kydLoadMessages::LineText(int64_t line)
{
    if (line == -1)
        return QString();
    return QCoreApplication::translate(kContext, "(line %1)").arg(line);
}

QString kydLoadMessages::TransparencyRemovedText()
{
    return QCoreApplication::translate(kContext, "Transparency removed from material(s).");
}

bool kydLoadMessages::IsObjNote(const ox::oxErrorMessage& record)
{
    // Statements that name, group or style what follows without holding a
    // point of geometry: the faces after them stay where they were read.
    static const std::set<std::string> kept{"o",        "mg",       "lod",        "bevel",     "c_interp",
                                            "d_interp", "usemap",   "maplib",     "shadow_obj", "trace_obj",
                                            "ctech",    "stech"};
    // The reader counts a kind's lines after its keyword: "o (12 times)".
    return record.code == 2 && kept.count(record.text.substr(0, record.text.find(' '))) != 0;
}

bool kydLoadMessages::IsFbxNote(const ox::oxErrorMessage& record)
{
    // Node kinds that carry no surface; a mesh below such a node that is
    // lost with it is reported on its own (code 1).
    static const std::set<std::string> kept{"Marker attribute",
                                            "Skeleton attribute",
                                            "Camera attribute",
                                            "Stereo Camera attribute",
                                            "Camera Switcher attribute",
                                            "Light attribute",
                                            "Optical Reference attribute",
                                            "Optical Marker attribute",
                                            "Cached effect attribute"};
    // The whole text is compared here, with no cutting at a space, so a text with anything added
    // is no note.
    return record.code == 3 && kept.count(record.text) != 0;
}

void kydLoadMessages::SummariseNotes(const std::vector<ox::oxErrorMessage>& notes, kydLoadTranslator translator,
                                     std::vector<QString>& out)
{
    if (!translator)
        return;
    std::map<std::pair<int64_t, std::string>, std::pair<ox::oxErrorMessage, size_t>> kinds;
    // The map sorts its keys, so the order in which kinds first appeared is kept apart to give the
    // texts in the order of the file's notes.
    std::vector<std::pair<int64_t, std::string>> order;
    for (const ox::oxErrorMessage& note : notes) {
        const auto key = std::make_pair(note.code, note.text);
        const auto found = kinds.find(key);
        if (found != kinds.end()) {
            ++found->second.second;
            continue;
        }
        // The count holds only the records after the first, so a kind met once stays at 0 and gets
        // no suffix.
        kinds.emplace(key, std::make_pair(note, size_t(0)));
        order.push_back(key);
    }
    for (const auto& key : order) {
        const auto& [first, more] = kinds.at(key);
        std::vector<QString> texts;
        // One record per call means that the limit on line messages starts afresh for each kind,
        // so no kind is folded into "more messages about other lines".
        translator({first}, texts);
        for (QString& text : texts) {
            if (more > 0)
                text = QCoreApplication::translate(kContext, "%1 (and %2 more like it)").arg(text).arg(qulonglong(more));
            out.push_back(std::move(text));
        }
    }
}

void kydLoadMessages::TranslateFbx(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out)
{
    // No entry here shows a line, yet a record that carries one still counts against the limit in
    // translate.
    static const Table table{
        {0, {QT_TRANSLATE_NOOP("LoadThread", "A triangle was discarded"), {}}},
        {1, {QT_TRANSLATE_NOOP("LoadThread", "A mesh could not be loaded"), {}}},
        {2, {QT_TRANSLATE_NOOP("LoadThread", "The image %1 could not be loaded"), {Arg::Text}}},
        {3, {QT_TRANSLATE_NOOP("LoadThread", "An unsupported attribute was found, discarding %1"), {Arg::Text}}},
        // The importer words its refusal of the whole file itself.
        {-1, {QT_TRANSLATE_NOOP("LoadThread", "The file could not be read: %1"), {Arg::Text}}},
    };
    static const Entry unknown{QT_TRANSLATE_NOOP("LoadThread", "An unknown error occurred %1"), {Arg::Text}};
    translate(table, unknown, records, out);
}

void kydLoadMessages::TranslateObj(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out)
{
    // Has to stand before the table, whose initialiser copies it.
    static const std::vector<Arg> line{Arg::Line};
    static const Table table{
        {0, {QT_TRANSLATE_NOOP("LoadThread", "A triangle was discarded, type mismatch %1"), line}},
        {1, {QT_TRANSLATE_NOOP("LoadThread", "Line is too large, line is discarded %1"), line}},
        {2, {QT_TRANSLATE_NOOP("LoadThread", "Unknown token %1, line is discarded %2"), {Arg::Text, Arg::Line}}},
        {3, {QT_TRANSLATE_NOOP("LoadThread", "Vertex format unknown, line is discarded %1"), line}},
        {4, {QT_TRANSLATE_NOOP("LoadThread", "Normal format unknown, line is discarded %1"), line}},
        {5, {QT_TRANSLATE_NOOP("LoadThread", "Texture Coordinate format unknown, line is discarded %1"), line}},
        {6, {QT_TRANSLATE_NOOP("LoadThread", "Material library (MtlLib) could not be parsed, line is discarded %1"),
             line}},
        {7,
         {QT_TRANSLATE_NOOP("LoadThread", "Material library use (UseMtl) could not be parsed, line is discarded %1"),
          line}},
        {8, {QT_TRANSLATE_NOOP("LoadThread", "Group could not be parsed, line is discarded %1"), line}},
        {9, {QT_TRANSLATE_NOOP("LoadThread", "Face could not be parsed, line is discarded %1"), line}},
        {10, {QT_TRANSLATE_NOOP("LoadThread", "Face contains too many elements, face is stripped to 4 vertices %1"),
              line}},
        {12, {QT_TRANSLATE_NOOP("LoadThread", "Read error"), {}}},
        {13, {QT_TRANSLATE_NOOP("LoadThread", "Empty obj file"), {}}},
        {14, {QT_TRANSLATE_NOOP("LoadThread", "Face could not be stored, face is discarded %1"), line}},
        {15, {QT_TRANSLATE_NOOP("LoadThread", "The data read could not be stored %1 %2"), {Arg::Text, Arg::Line}}},
        {16, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Line is too large, line is discarded %1"), line}},
        {17, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : could not open file %1"), {Arg::Text}}},
        {18, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Same texture type detected, texture %1 is discarded"),
              {Arg::Text}}},
        {19, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : unknown field %1 %2"), {Arg::Text, Arg::Line}}},
        {20, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : new material line discard %1"), line}},
        {21, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material ambient discarded %1"), line}},
        {22, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material diffuse discarded %1"), line}},
        {23, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material specular discarded %1"), line}},
        {24, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material emissive discarded %1"), line}},
        {25, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material specular level discarded %1"), line}},
        {26, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material alpha discarded %1"), line}},
        {27, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Material diffuse map discarded %1"), line}},
        {28, {QT_TRANSLATE_NOOP("LoadThread",
                                "Obj Material : Reflection type not supported, reverting to spherical reflection %1"),
              line}},
        {29, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Reflection type discarded %1"), line}},
        {30, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : Bump discarded %1"), line}},
        {31, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : opacity map discarded %1"), line}},
        {32, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : specular map discarded %1"), line}},
        {33, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : specular level map discarded %1"), line}},
        {34, {QT_TRANSLATE_NOOP("LoadThread", "Obj Material : emissive map discarded %1"), line}},
        {38, {QT_TRANSLATE_NOOP("LoadThread", "The image %1 could not be loaded"), {Arg::Text}}},
        // The reader words its refusal of the whole file itself.
        {39, {QT_TRANSLATE_NOOP("LoadThread", "The OBJ file could not be read: %1"), {Arg::Text}}},
    };
    // The reader counts lines from 0; the user finds them in an editor that
    // counts from 1.
    std::vector<ox::oxErrorMessage> counted(records);
    for (ox::oxErrorMessage& record : counted)
        if (record.line >= 0)
            ++record.line;
    translate(table, kUnknownWithLine, counted, out);
}

void kydLoadMessages::TranslateVrml(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out)
{
    static const Table table{
        {0, {QT_TRANSLATE_NOOP("LoadThread", "The vrml node %1 is not handled yet %2"), {Arg::Text, Arg::Line}}},
        {1, {QT_TRANSLATE_NOOP("LoadThread", "Some faces were discarded (only 3 or 4 indices are supported) %1"),
             {Arg::Line}}},
        {2, {QT_TRANSLATE_NOOP("LoadThread", "The definition for the object %1 could not be found %2"),
             {Arg::Text, Arg::Line}}},
        {3, {QT_TRANSLATE_NOOP("LoadThread", "The loading of the image %1 failed %2"), {Arg::Text, Arg::Line}}},
        {4, {QT_TRANSLATE_NOOP("LoadThread", "Syntax error on line %1"), {Arg::LineNumber}}},
        // The driver words a refusal of the whole file itself.
        {5, {QT_TRANSLATE_NOOP("LoadThread", "The VRML file could not be read: %1"), {Arg::Text}}},
    };
    // Line numbers go through as the driver gave them, without the shift done for OBJ.
    translate(table, kUnknownWithLine, records, out);
}

void kydLoadMessages::TranslateGltf(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out)
{
    // The driver words its reasons itself: a refusal (0) and what a load dropped (1).
    static const Table table{
        {0, {QT_TRANSLATE_NOOP("LoadThread", "The glTF file could not be read: %1"), {Arg::Text}}},
        {1, {QT_TRANSLATE_NOOP("LoadThread", "Part of the glTF file was dropped: %1"), {Arg::Text}}},
    };
    static const Entry unknown{QT_TRANSLATE_NOOP("LoadThread", "An unknown error occurred %1"), {Arg::Text}};
    translate(table, unknown, records, out);
}

void kydLoadMessages::TranslateSceneStream(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out)
{
    // The stream words its refusal of a whole file itself (0).
    static const Table table{
        {0, {QT_TRANSLATE_NOOP("LoadThread", "The scene stream could not be read: %1"), {Arg::Text}}},
    };
    static const Entry unknown{QT_TRANSLATE_NOOP("LoadThread", "An unknown error occurred %1"), {Arg::Text}};
    translate(table, unknown, records, out);
}

void kydLoadMessages::TranslateCad(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out)
{
    static const std::vector<Arg> both{Arg::Text, Arg::Line};
    static const Table table{
        {1, {QT_TRANSLATE_NOOP("LoadThread", "CT Interface not available %1 %2"), both}},
        {2, {QT_TRANSLATE_NOOP("LoadThread", "CT Failed to load  %1 %2"), both}},
        {3, {QT_TRANSLATE_NOOP("LoadThread", "CT Failed to set tessellation parameter %1 %2"), both}},
        {4, {QT_TRANSLATE_NOOP("LoadThread", "CT Failed to get object count %1 %2"), both}},
        {5, {QT_TRANSLATE_NOOP("LoadThread", "CT Failed to parse main object  %1 %2"), both}},
        // The driver's sentence names the count and the file: the model
        // loaded without those faces.
        {6, {QT_TRANSLATE_NOOP("LoadThread", "%1"), {Arg::Text}}},
    };
    // Read errors that NameUnreadableCadFile took out no longer arrive here; left in the list,
    // they would appear as "CT Failed to load".
    translate(table, kUnknownWithLine, records, out);
}

} // namespace kyd
