// A program's settings: the values of the key
// HKEY_CURRENT_USER\Software\Velmar Games\<application>\1 in the settings store
// (common/registry.h). Every use is short: SettingsOpen, a few reads and writes, SettingsClose.
//
// One store is open at a time per process. Opening, closing and writing are fatal when they
// fail: the reason goes to standard error, and the library's fatal check (common/error.h)
// logs "Abort at REG:<line>, ..." and throws ErrorException. Reads never are: a value that is
// missing, or stored with another type, reads as false.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Creates or opens, in turn, "Software", "Velmar Games", `application` and "1". Opening again
// while a store is open simply replaces it. An empty application name, or one holding "\", is
// fatal.
void SettingsOpen(const char* application);

// Closes the open store. Closing when no store is open is fatal, as closing a closed key is.
void SettingsClose();

// Stores `text` as REG_SZ with its terminating zero (length strlen + 1; "" stores 1 byte).
// Without an open store, or when the store cannot be written: fatal, after the detail
// "Couldn't write registry value <name>!\n" to Trace.
void SettingsWriteString(const char* name, const char* text);

// Stores `length` bytes as REG_BINARY; fatal as SettingsWriteString.
void SettingsWriteBinary(const char* name, const void* bytes, std::uint32_t length);

// Queries a value into `buffer`, whose size in bytes `size` holds on entry. True only when the
// value exists, has the expected type and fits; then `size` holds its length (for a text,
// including the terminating zero). A value that exists but does not fit gives false with
// `size` set to the length it needs, and leaves the buffer alone. With a null `buffer` only
// the size is queried. Missing values and values of another type give false.
// A text always comes back zero-terminated: a stored text that lacks its final zero gets one,
// counted in `size`, or gives false when the zero does not fit.
// A binary value shorter than the buffer reads true with the smaller `size`: callers that need
// an exact length check `size`.
bool SettingsReadString(const char* name, char* buffer, std::uint32_t& size);
bool SettingsReadBinary(const char* name, void* buffer, std::uint32_t& size);

// The same reads without a caller's buffer.
std::optional<std::string> SettingsReadString(const char* name);
std::optional<std::vector<std::uint8_t>> SettingsReadBinary(const char* name);
