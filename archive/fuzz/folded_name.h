// A member name with A-Z folded to a-z, as the archive compares names: the key under which the
// archive fuzz targets' models keep members.
#pragma once

#include <string>
#include <string_view>

inline std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
