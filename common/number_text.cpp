/*
 * Both readers call strtod_l with one C locale, made once per process, so a user's decimal comma
 * never changes a result.
 */
#include "common/number_text.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <locale.h>

namespace {

locale_t CLocale() {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c_locale;
}

bool IsHexadecimal(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    // One sign is stripped first, so "-0x10" and "+0X1p3" are refused too; strtod would read them
    // as hexadecimal.
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

}  // namespace

std::optional<double> ParseDecimalNumber(std::string_view text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || IsHexadecimal(text))
        return std::nullopt;
    const std::string terminated(text);  // a NUL inside stops strtod early, so it is refused too
    char* end = nullptr;
    const double value = ::strtod_l(terminated.c_str(), &end, CLocale());
    // Anything left unread refuses the text: "1.5 " stops at the blank, and "2x" stops at the x.
    if (end != terminated.c_str() + terminated.size()) return std::nullopt;
    return value;
}

double ParseLeadingNumber(std::string_view text) {
    const std::string terminated(text);
    return ::strtod_l(terminated.c_str(), nullptr, CLocale());
}
