// The function file (".func"): a CFunctionData written field by field, little-endian, with
// no signature, version or padding between fields:
//
//   spline flag (1 byte) | L1 (int32) | X title (L1 bytes) | L2 (int32) | Y title (L2 bytes)
//   | function transform, camera, selection transform (4 doubles each: tx, ty, sx, sy)
//   | N (int32) | N FunctionPoint records of 32 bytes
//
// so a file is exactly 109 + L1 + L2 + 32 x N bytes; a new function gives 121 bytes.
// Selection flags, second derivatives and the selection transform are stored as they are.
//
// Reading never trusts the file: a negative or oversized title length or point count, or a
// file that ends early, is refused with a one-line reason, and the destination is left
// exactly as it was. Reading stops after the stated number of points: bytes after the last
// point are ignored (the editor has always opened such files). The 7 padding bytes of each
// record are ignored on reading and written as 0. Points keep file order; nothing is sorted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/function_data.h"

namespace tessaly {

// Fails only when a title or the point count does not fit the file's int32 fields.
bool serialize_function(const CFunctionData& function, std::vector<std::uint8_t>& bytes,
                        std::string& error);

// On success replaces `function` and returns true; on failure returns false with the
// problem in `error` and `function` untouched.
bool parse_function(std::span<const std::uint8_t> bytes, CFunctionData& function, std::string& error);

// File wrappers; `error` names the file ("<path>: <problem>"). Saving writes a temporary
// file beside the target and renames it over the target.
bool load_function_file(const std::filesystem::path& path, CFunctionData& function, std::string& error);
bool save_function_file(const std::filesystem::path& path, const CFunctionData& function,
                        std::string& error);

}  // namespace tessaly
