#pragma once

#include "system/oxSystemApi.h"

#include "system/oxVariant.h"

#include <string>

namespace ox {

// INI text files to and from variant maps. Sections become nested maps below
// their name; "General" stands for the top level. Values are typed on reading
// (BOOL, INTEGER, REAL, else STRING); a quoted value always reads as a STRING,
// which is how the writer keeps texts such as "123" or " padded" as they are.

// Adds the file's entries to map (not cleared first; keys already there keep
// their value and are reported as duplicated). False when the file cannot be
// opened or read, is not a regular file, or holds a line longer than 1 MiB
// (a CRITICAL record; the entries before it stay in the map).
[[nodiscard]] OX_SYSTEM_API bool LoadIniFile(const std::string& pathUtf8, oxVariant::oxVariantMapImpl& map);

// Writes the map (merged over the file's current content when merge is set).
// The file is replaced whole through a temporary file: a failure, including a
// value of a type INI cannot hold or a key the reader would not give back as
// it is (blanks at its ends, a leading ';' or '[', '=', a line break or NUL)
// or a line longer than the reader takes (1 MiB, escapes counted), leaves the
// old file as it was. A link is saved through to the file it
// names; that file keeps its mode and owner, a new one gets 0666 less the umask.
[[nodiscard]] OX_SYSTEM_API bool SaveIniFile(const std::string& pathUtf8, const oxVariant::oxVariantMapImpl& map,
                                             bool merge);

} // namespace ox
