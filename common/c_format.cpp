/*
 * Formats printf-style text into a std::string with the C locale in force on the calling thread,
 * so output such as the decimal point does not depend on the user's locale. FormatCV tries a
 * 256-byte stack buffer first and allocates only for longer results. FormatC is its variadic front
 * end.
 */
#include "common/c_format.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace {

locale_t CLocale() {
    // Created once and reused. newlocale returns null on failure, and then the scope below leaves
    // the thread's locale unchanged.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c_locale;
}

// Switches the thread to the C locale for its lifetime.
class CLocaleScope {
public:
    // uselocale returns the thread's previous locale, which the destructor restores.
    CLocaleScope() : previous_(CLocale() ? ::uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
    ~CLocaleScope() {
        if (previous_) ::uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string FormatCV(const char* format, std::va_list arguments) {
    CLocaleScope scope;
    char small[256];
    std::va_list copy;
    // vsnprintf consumes the argument list, so the first pass uses a copy and keeps the original
    // for a possible second pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
    // One extra byte for the terminator vsnprintf writes. A 300-character result gets 301 bytes
    // and is then trimmed back to 300.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string FormatC(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = FormatCV(format, arguments);
    va_end(arguments);
    return text;
}
