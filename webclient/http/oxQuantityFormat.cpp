#include "webclient/http/oxQuantityFormat.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace ox {

std::string formatQuantity(double value, bool binary)
{
    static const char kPrefixes[] = {'k', 'M', 'G', 'T', 'P'};
    const double base = binary ? 1024.0 : 1000.0;
    char letter = 0;
    double scale = std::pow(base, 5);
    for (int i = 4; i >= 0; --i, scale /= base) {
        if (value >= scale) {
            value /= scale;
            letter = kPrefixes[i];
            break;
        }
    }
    std::string text;
    if (value < 100.0) {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream.setf(std::ios::fixed);
        stream.precision(1);
        // Adding 0 turns the -0 that ceil gives for 0 into 0.
        stream << std::ceil(10.0 * value - 0.5) / 10.0 + 0.0;
        text = stream.str();
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && (text.back() == '.' || text.back() == ','))
            text.pop_back();
        if (text.empty())
            text = "0";
    } else {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream.setf(std::ios::fixed);
        stream.precision(0);
        stream << std::ceil(value - 0.5);
        text = stream.str();
    }
    if (letter)
        text += letter;
    return text;
}

std::string formatByteCount(uint64_t bytes)
{
    return formatQuantity(double(bytes), true);
}

} // namespace ox
