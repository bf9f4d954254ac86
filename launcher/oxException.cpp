/*
 * Joins both texts at construction, so what() only returns a pointer; an empty text omits the
 * separator.
 */
#include "launcher/oxException.h"

namespace ox {

Exception::Exception(const std::string& text, const char* systemText) : mMessage(text)
{
    if (!mMessage.empty())
        mMessage += ": ";
    if (systemText)
        mMessage += systemText;
}

Exception::~Exception() = default;

} // namespace ox
