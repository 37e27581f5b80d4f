// Small helpers shared by the function editor's tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>

#include "core/function_data.h"

namespace tessaly::testing {

struct P {
    double x, y;
    bool selected = false;
};

inline CFunctionData make_function(std::initializer_list<P> points) {
    CFunctionData function;
    for (const P& p : points) {
        FunctionPoint point;
        point.x = p.x;
        point.y = p.y;
        point.selected = p.selected ? 1 : 0;
        function.points.push_back(point);
    }
    return function;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace tessaly::testing
