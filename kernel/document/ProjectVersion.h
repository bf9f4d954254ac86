#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

#include <cstdint>

namespace kyd {

// The version of a project document, compared major first, then minor.
struct KYD_KERNEL_API ProjectVersion {
    ProjectVersion() = default;
    ProjectVersion(int32_t major, int32_t minor) : major(major), minor(minor) {}
    // "4.1" gives 4.1; the part after a second "." is ignored; a part that is
    // not a decimal number gives 0.
    explicit ProjectVersion(const QString& text);

    QString toString() const { return QString::number(major) + "." + QString::number(minor); }

    friend bool operator==(const ProjectVersion& a, const ProjectVersion& b)
    {
        return a.major == b.major && a.minor == b.minor;
    }
    friend bool operator!=(const ProjectVersion& a, const ProjectVersion& b) { return !(a == b); }
    friend bool operator<(const ProjectVersion& a, const ProjectVersion& b)
    {
        return a.major != b.major ? a.major < b.major : a.minor < b.minor;
    }
    friend bool operator>(const ProjectVersion& a, const ProjectVersion& b) { return b < a; }
    friend bool operator<=(const ProjectVersion& a, const ProjectVersion& b) { return !(b < a); }
    friend bool operator>=(const ProjectVersion& a, const ProjectVersion& b) { return !(a < b); }

    int32_t major = 0;
    int32_t minor = 0;
};

} // namespace kyd
