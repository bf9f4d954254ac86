#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/io/oxErrorMessage.h"

#include <QtCore/QString>

#include <vector>

namespace kyd {

// Turns a driver's coded messages into user texts, translated in the context
// "LoadThread": one text per distinct record, in record order.
using kydLoadTranslator = void (*)(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);

class KYD_KERNEL_API kydLoadMessages {
public:
    static void TranslateObj(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateVrml(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateFbx(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateGltf(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);
    static void TranslateCad(const std::vector<ox::oxErrorMessage>& records, std::vector<QString>& out);

    // "(line %1)" for a line, empty for -1.
    static QString LineText(int64_t line);
    static QString TransparencyRemovedText();
};

} // namespace kyd
