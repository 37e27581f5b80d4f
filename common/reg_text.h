// The settings store's document: registry keys with typed values, and its text form, the
// registry's export format:
//
//     Windows Registry Editor Version 5.00
//
//     [HKEY_CURRENT_USER\Software\Velmar Games\Kelvane2\1]
//     "ExtractPath"="C:\\data\\out"
//     "AutoLOD1"=hex:00,00,80,bf
//     "DocumentCount"=dword:00000004
//
// Text values (REG_SZ) are quoted with \ and " escaped; every other byte, line ends included,
// stands for itself. Values of other types, and texts that are not one zero-terminated string,
// are written as hex(<type>):<bytes>, so every value survives a round trip exactly.
//
// Key paths and value names compare without regard to ASCII letter case, as the registry's
// do; the spelling first written is kept. No function here touches a file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Registry value types, with the registry's own numbers.
enum RegistryType : std::uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

struct RegistryValue {
    std::string name;                // "" is the key's default value, "@" in the text
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;  // REG_SZ data ends with its terminating zero

    bool operator==(const RegistryValue&) const = default;
};

struct RegistryKeyData {
    std::string path;                   // full path, e.g. "HKEY_CURRENT_USER\Software"
    std::vector<RegistryValue> values;  // in the order they were first written

    const RegistryValue* FindValue(std::string_view name) const;
    // Replaces the value of the same name (keeping its place and first spelling) or appends it.
    void SetValue(RegistryValue value);
    // False when there was no such value.
    bool DeleteValue(std::string_view name);

    bool operator==(const RegistryKeyData&) const = default;
};

// True when `a` and `b` are equal without regard to ASCII letter case.
bool SameRegistryName(std::string_view a, std::string_view b);

// A key path is valid when it has no empty part (no leading, trailing or doubled "\"), no
// control characters and does not begin with '-'.
bool IsValidKeyPath(std::string_view path);

// Builds "<text>" followed by its terminating zero, the data of a REG_SZ value.
std::vector<std::uint8_t> RegistryStringData(std::string_view text);

class RegistryDocument {
public:
    const RegistryKeyData* FindKey(std::string_view path) const;
    RegistryKeyData* FindKey(std::string_view path);
    // Creates the key and every missing key above it; returns the key. `path` must be valid.
    // Sets `created` when anything was added.
    RegistryKeyData& CreateKey(std::string_view path, bool* created = nullptr);
    // Deletes the key and its subkeys; false when there was no such key.
    bool DeleteKey(std::string_view path);

    // Keys in document order: parents before children, siblings by name, case ignored.
    std::vector<const RegistryKeyData*> Keys() const;

    bool operator==(const RegistryDocument&) const = default;

private:
    RegistryKeyData& Ensure(std::string_view path, const std::string& spelled, bool* created);

    // Keyed by the folded path with "\" sorting first, which gives the document order.
    std::map<std::string, RegistryKeyData> keys_;
};

// Parses the text form. On damage returns nullopt and sets `error` to one line naming the
// line number and the problem. A section "[-path]" deletes that key and a value "name"=-
// deletes that value, as when such a file is imported. Accepts "\r\n" or "\n" line ends and a
// leading UTF-8 byte order mark.
std::optional<RegistryDocument> ParseRegistryText(std::string_view text, std::string& error);

// Writes the text form: the header line, then every key as a section followed by a blank line.
std::string FormatRegistryText(const RegistryDocument& document);
