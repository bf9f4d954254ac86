#pragma once

#include <string>

namespace ox {

// major.minor.release.revision, compared component by component.
struct FourPartVersion {
    int major = 0;
    int minor = 0;
    int release = 0;
    int revision = 0;

    // "2, 4, 4380, 0" (the comma form) or "2.4.4380.0 2020-3" (dotted, the
    // revision ending at the first blank); a component without digits is 0.
    static FourPartVersion parse(const std::string& text);
    // "%d.%d.%d.%d".
    std::string normalForm() const;

    friend bool operator==(const FourPartVersion&, const FourPartVersion&) = default;
    friend auto operator<=>(const FourPartVersion&, const FourPartVersion&) = default;
};

// The version a program, library or installer carries as "FileVersion=a.b.c.d"
// somewhere in its bytes; empty for a missing file, a folder or a file
// without the marker.
std::string readFileVersion(const std::string& path);
// The same from a file already open for reading (left open).
std::string readFileVersion(int file);

} // namespace ox
