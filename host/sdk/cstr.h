// The host's owned text. Host operations that hand text to a plug-in fill a CStr that the
// plug-in owns, so the text's life is the plug-in's business. An empty CStr holds "".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

class CStr {
public:
    CStr() = default;
    CStr(const char* text) : text_(text ? text : "") {}
    CStr(std::string_view text) : text_(text) {}

    const char* data() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    std::size_t Length() const { return text_.size(); }

    CStr& operator=(const char* text) {
        text_ = text ? text : "";
        return *this;
    }
    CStr& operator=(std::string_view text) {
        text_ = text;
        return *this;
    }

private:
    std::string text_;
};

}  // namespace host
