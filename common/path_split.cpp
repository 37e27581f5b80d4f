/*
 * Splits the path using views only, cutting off the drive, then the directory, then the extension
 * from the front or back of the remaining text.
 */
#include "common/path_split.h"

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    // Any first character counts, so "x:name" gets the drive "x:".
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    const std::size_t last_separator = path.find_last_of("\\/");
    if (last_separator != std::string_view::npos) {
        parts.directory = path.substr(0, last_separator + 1);
        path.remove_prefix(last_separator + 1);
    }
    // The dot is searched only after the directory was cut off, so a dot in a folder name is never
    // taken; ".profile" gives an empty name and the extension ".profile".
    const std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos) {
        parts.extension = path.substr(dot);
        path = path.substr(0, dot);
    }
    parts.name = path;
    return parts;
}

std::string GetExtension(std::string_view path) { return SplitPath(path).extension; }

std::string GetFileName(std::string_view path) {
    PathParts parts = SplitPath(path);
    return parts.name + parts.extension;
}

std::string GetBaseName(std::string_view path) { return SplitPath(path).name; }

std::string GetFolder(std::string_view path) {
    PathParts parts = SplitPath(path);
    return parts.drive + parts.directory;
}
