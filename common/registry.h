// The settings store: one registry document per user, kept in a text file (common/reg_text.h)
// at $VELMAR_REGISTRY, or else ${XDG_CONFIG_HOME:-$HOME/.config}/velmar-games/registry.reg, or
// else (no HOME either) registry.reg in this user's private temporary folder.
//
// Reading opens the file as it is now; a missing file is an empty store. Every change takes an
// exclusive lock (flock on "<store>.lock" beside it), re-reads the file, applies the change and
// replaces the file atomically (temporary file beside it, fsync, rename), so programs writing
// at the same time lose nothing. A file that does not parse is never overwritten: it is renamed
// to "<store>.damaged-<date>-<time>" with a message on standard error, and the store starts
// empty.
//
// Errors come back with the call: false (or nothing) and one line in `error` naming the store
// file and the problem.
#pragma once

#include "common/reg_text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The store file that the environment names now (the folder is not created here). A relative
// value is taken against the folder current at program start (common/user_folders.h). Empty,
// with the reason in `error`, when the private temporary folder is refused.
std::filesystem::path RegistryFilePath(std::string& error);

class RegistryStore {
public:
    // The store RegistryFilePath names now; when it names none, every call fails with its reason.
    RegistryStore();
    explicit RegistryStore(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    // The document as the file holds it now. Nothing when the file exists but cannot be read.
    std::optional<RegistryDocument> Load(std::string& error) const;

    // Applies `change` under the lock. `change` returns whether it changed the document; the
    // file is rewritten only then. False when the lock, the read or the write fails.
    bool Update(const std::function<bool(RegistryDocument&)>& change, std::string& error) const;

private:
    std::optional<RegistryDocument> ReadLocked(std::string& error) const;
    bool WriteLocked(const RegistryDocument& document, std::string& error) const;

    std::filesystem::path file_;
    std::string unusable_;  // why there is no store file, when file_ is empty
};

// An open key of the settings store, named by its full path, for example
// "HKEY_CURRENT_USER\Software\Velmar Games\Kelvane2\1". A key object holds only its path and its
// store; every read sees the file as it is now, every write is one locked change. Writing to a
// key that another program has deleted meanwhile creates it again, so no value is lost.
class RegistryKey {
public:
    // Opens an existing key; nothing when it (or the store) is missing or the path is invalid.
    static std::optional<RegistryKey> Open(std::string_view path, RegistryStore store = RegistryStore());
    // Opens the key, creating it and every key above it that is missing.
    static std::optional<RegistryKey> Create(std::string_view path, std::string& error,
                                             RegistryStore store = RegistryStore());

    const std::string& path() const { return path_; }

    // Reads of a missing value, or of a value of another type, give nothing.
    std::optional<RegistryValue> Read(std::string_view name) const;
    std::optional<std::string> ReadString(std::string_view name) const;  // REG_SZ, up to its zero
    std::optional<std::uint32_t> ReadDword(std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view name) const;
    std::vector<RegistryValue> Values() const;

    bool Write(RegistryValue value, std::string& error) const;
    // Stores the text up to its first zero, with its terminating zero (length strlen + 1).
    bool WriteString(std::string_view name, std::string_view text, std::string& error) const;
    bool WriteDword(std::string_view name, std::uint32_t number, std::string& error) const;
    bool WriteBinary(std::string_view name, std::span<const std::uint8_t> bytes,
                     std::string& error) const;
    // Deleting a value that does not exist is not an error.
    bool DeleteValue(std::string_view name, std::string& error) const;

private:
    RegistryKey(std::string path, RegistryStore store);
    std::optional<RegistryKeyData> Snapshot() const;

    std::string path_;
    RegistryStore store_;
};
