// Path splitting as the Windows path splitter does it, for paths with `\` or `/` and an
// optional drive (two characters, the second a colon):
//
//   C:\data\car.mesh.tga  ->  drive "C:", directory "\data\", name "car.mesh", extension ".tga"
//
// The directory runs up to and including the last `\` or `/`; the extension is the file
// name's last dot and what follows it. Nothing touches the file system.
#pragma once

#include <string>
#include <string_view>

struct PathParts {
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};

PathParts SplitPath(std::string_view path);

std::string GetExtension(std::string_view path);  // ".tga", or empty
std::string GetFileName(std::string_view path);   // "car.mesh.tga"
std::string GetBaseName(std::string_view path);   // "car.mesh"
std::string GetFolder(std::string_view path);     // "C:\data\", or empty for a bare name
