#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/io/oxErrorMessage.h"

#include <QtCore/QString>

#include <string>
#include <vector>

namespace kyd {

// Turns a driver's coded messages into user texts, translated in the context
// "LoadThread": one text per distinct record, in record order.
using kydLoadTranslator = void (*)(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
// Whether a record tells of something the reader leaves out on purpose while
// the file's geometry is all there (an OBJ object name, an FBX camera or
// light): such a note is for the log, not for the user's error box.
using kydLoadNoteFilter = bool (*)(const ox::oxErrorMessage& record);

class KYD_KERNEL_API kydLoadMessages {
public:
    static void TranslateObj(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateVrml(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateFbx(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateGltf(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateSceneStream(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateCad(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    // The CAD kernel's "cannot read" (error 4) in words naming the file and
    // the format its extension claims; those records are taken out of the
    // list, the others stay for TranslateCad.
    static void NameUnreadableCadFile(const QString& file, std::vector<ox::oxErrorMessage>& records,
                                      std::vector<QString>& out);

    static bool IsObjNote(const ox::oxErrorMessage& record);
    static bool IsFbxNote(const ox::oxErrorMessage& record);
    // One text per kind of note (code and text): the first record's text,
    // with how many more records of that kind followed, so that a file
    // naming thousands of objects gives one log line.
    static void SummariseNotes(const std::vector<ox::oxErrorMessage>& notes, kydLoadTranslator translator,
                               std::vector<QString>& out);

    // Complaints about single lines the box shows of one file; the others
    // are counted in one more line.
    static constexpr size_t kMaxLineMessages = 5;
    // Characters of a reader's quote or reason the box shows: a reason's
    // sentence stays whole, a line of binary bytes does not fill the box.
    static constexpr size_t kMaxQuotedCharacters = 240;
    // A reader's quote of the file as the box shows it: valid UTF-8 that
    // prints as it is, every other byte as \xhh, cut to kMaxQuotedCharacters.
    static QString PrintableText(const std::string& text);

    // "(line %1)" for a line, empty for -1.
    static QString LineText(int64_t line);
    static QString TransparencyRemovedText();
};

} // namespace kyd
