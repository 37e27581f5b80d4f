// Fixtures shared by the collision editor's tests: a fresh temporary folder per test and
// small ZORO files whose values make mistakes visible.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zoro/zoro_file.h"

namespace ambrel_test {

// A folder of its own under the system's temporary folder, removed (write bits restored
// first) when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// One triangle (0,0,0) (1,0,0) (0,1,0) with its three edges; every physical value differs.
zoro::ZoroFile SingleTriangle();

// Two spheres, five vertices, a quadrilateral and a triangle, six edges: every section used.
zoro::ZoroFile EverySection();

}  // namespace ambrel_test
