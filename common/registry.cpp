// [SECTION] Store file: path, lock, read, atomic write, damaged files
// [SECTION] Keys
#include "common/registry.h"

#include "common/posix_io.h"
#include "common/replace_file.h"
#include "common/user_folders.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

// ---------------------------------------------------------------------------------------------
// [SECTION] Store file: path, lock, read, atomic write, damaged files
// ---------------------------------------------------------------------------------------------

namespace {

// An empty variable counts as unset, so RegistryFilePath moves on to the next source.
const char* NonEmptyEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string Problem(const std::filesystem::path& file, const std::string& what, int error_number)
{
    std::string text = "Settings store " + file.string() + ": " + what;
    // 0 means no system error applies, as for an invalid key path.
    if (error_number != 0)
        text += std::string(": ") + std::strerror(error_number);
    return text;
}

// The store as its file holds it now; a missing file is an empty store. Nothing when the file
// cannot be read (`error` says why) or does not parse (`damage` holds the parser's line).
std::optional<RegistryDocument> ReadStoreFile(const std::filesystem::path& file, std::string& error,
                                              std::string& damage)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.valid() || !ReadAll(fd.get(), text)) {
        const int failure = errno;
        // Only a missing file at open reads as an empty store; any other open error, or a failed
        // read of an opened file, is reported.
        if (!fd.valid() && failure == ENOENT)
            return RegistryDocument();
        error = Problem(file, "cannot read it", failure);
        return std::nullopt;
    }
    // A parse failure returns nothing with error untouched and damage set, which is how callers
    // tell damage from a read failure.
    return ParseRegistryText(text, damage);
}

// "<store>.damaged-YYYYMMDD-HHMMSS", with "-2", "-3"... when that name is taken.
std::filesystem::path SetAsideName(const std::filesystem::path& file)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = file.string() + ".damaged-" + stamp;
    std::filesystem::path candidate = base;
    // Counting up from 2 until exists finds no file keeps an earlier set-aside copy from the same
    // second from being replaced by the rename.
    for (int n = 2; std::filesystem::exists(candidate); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

}  // namespace

std::filesystem::path RegistryFilePath(std::string& error)
{
    // Sources in order: a variable naming the store file itself, then XDG_CONFIG_HOME, then HOME's
    // .config, then a private temporary folder. The first one that is set wins.
    if (const char* file = NonEmptyEnv("VELMAR_REGISTRY"))
        return FromStartFolder(file);
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME"))
        return FromStartFolder(xdg) / "velmar-games" / "registry.reg";
    if (const char* home = NonEmptyEnv("HOME"))
        return FromStartFolder(home) / ".config" / "velmar-games" / "registry.reg";
    if (std::optional<std::filesystem::path> private_folder = PrivateTempFolder(error))
        return *private_folder / "registry.reg";
    // An empty path makes Load and Update fail with the error the default constructor kept in
    // unusable_.
    return {};
}

RegistryStore::RegistryStore() { file_ = RegistryFilePath(unusable_); }

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<RegistryDocument> RegistryStore::Load(std::string& error) const
{
    if (file_.empty()) {
        error = unusable_;
        return std::nullopt;
    }
    std::string damage;
    // This first read takes no lock. A read failure returns nothing with error set, and only
    // damage continues below.
    if (auto document = ReadStoreFile(file_, error, damage); document || damage.empty())
        return document;
    // Damaged: setting it aside needs the lock, and another program may have mended it.
    std::optional<RegistryDocument> mended;
    // Update reads the file again under the lock, where ReadLocked sets a still-damaged file aside
    // and starts empty. The change copies what it finds and returns false, so nothing is written.
    // If Update fails, mended stays empty and error says why.
    Update(
        [&](RegistryDocument& current) {
            mended = current;
            return false;
        },
        error);
    return mended;
}

bool RegistryStore::Update(const std::function<bool(RegistryDocument&)>& change,
                           std::string& error) const
{
    if (file_.empty()) {
        error = unusable_;
        return false;
    }
    std::error_code folder_error;
    // A bare file name has no parent folder, so the current folder is created instead, which is a
    // no-op.
    std::filesystem::create_directories(file_.parent_path().empty() ? "." : file_.parent_path(),
                                        folder_error);
    if (folder_error) {
        error = Problem(file_, "cannot create its folder", folder_error.value());
        return false;
    }
    const std::string lock_path = file_.string() + ".lock";
    // The lock is held on a separate ".lock" file beside the store, created when missing, and
    // every Update on the same path takes it before reading.
    FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (lock.get() < 0) {
        const int failure = errno;
        error = Problem(file_, "cannot open the lock file " + lock_path, failure);
        return false;
    }
    // flock waits until other holders let go. An interrupted wait is retried, and any other
    // failure ends the update; the lock is released when lock closes at return.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        const int failure = errno;
        if (failure != EINTR) {
            error = Problem(file_, "cannot lock " + lock_path, failure);
            return false;
        }
    }
    std::optional<RegistryDocument> document = ReadLocked(error);
    if (!document)
        return false;
    // A false from change means nothing changed, so the file is not rewritten and the update still
    // counts as success.
    if (!change(*document))
        return true;
    // Reading, changing and writing all happen under the one lock, so each update through this
    // function starts from the previous one's written result.
    return WriteLocked(*document, error);
}

std::optional<RegistryDocument> RegistryStore::ReadLocked(std::string& error) const
{
    std::string damage;
    if (auto document = ReadStoreFile(file_, error, damage); document || damage.empty())
        return document;
    const std::filesystem::path aside = SetAsideName(file_);
    // The rename keeps the damaged text for inspection. The new store begins empty and is written
    // only if the caller's change then changes something.
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
        const int failure = errno;
        error = Problem(file_, "is damaged (" + damage + ") and cannot be set aside", failure);
        return std::nullopt;
    }
    std::fprintf(stderr, "Settings store %s is damaged (%s); it was set aside as %s and a new store begins\n",
                 file_.c_str(), damage.c_str(), aside.c_str());
    return RegistryDocument();
}

bool RegistryStore::WriteLocked(const RegistryDocument& document, std::string& error) const
{
    const std::string text = FormatRegistryText(document);
    const ReplaceResult replaced = ReplaceFileAtomically(
        file_.string(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (replaced.ok())
        return true;
    // Only a failure to create the temporary file gets its own message; every other failed step
    // reads as a failed write, with that step's errno.
    const bool no_temporary = replaced.failed == ReplaceStep::kCreateTemporary;
    error = Problem(file_, no_temporary ? "cannot create a temporary file beside it" : "cannot write it",
                    replaced.error_number);
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Keys
// ---------------------------------------------------------------------------------------------

RegistryKey::RegistryKey(std::string path, RegistryStore store)
    : path_(std::move(path)), store_(std::move(store))
{
}

std::optional<RegistryKey> RegistryKey::Open(std::string_view path, RegistryStore store)
{
    // Opening only reads: it loads the whole store once to check that the key exists and to take
    // its stored spelling.
    if (!IsValidKeyPath(path))
        return std::nullopt;
    std::string error;
    const std::optional<RegistryDocument> document = store.Load(error);
    if (!document) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return std::nullopt;
    }
    // A path without a separator names the root, which opens even when the store has no entry for
    // it.
    const bool is_root = path.find('\\') == std::string_view::npos;
    const RegistryKeyData* key = document->FindKey(path);
    if (key == nullptr && !is_root)
        return std::nullopt;
    // The stored spelling wins over the caller's, so "hkey_current_user\software" opens under the
    // spelling first written.
    return RegistryKey(key != nullptr ? key->path : std::string(path), std::move(store));
}

std::optional<RegistryKey> RegistryKey::Create(std::string_view path, std::string& error,
                                               RegistryStore store)
{
    if (!IsValidKeyPath(path)) {
        // Error number 0 leaves strerror out, and the path is checked before any file is touched.
        error = Problem(store.file(), "invalid key path \"" + std::string(path) + "\"", 0);
        return std::nullopt;
    }
    std::string spelled;
    const bool stored = store.Update(
        [&](RegistryDocument& document) {
            bool created = false;
            spelled = document.CreateKey(path, &created).path;
            // An existing key gives false, so Create on it writes nothing and still succeeds.
            return created;
        },
        error);
    if (!stored)
        return std::nullopt;
    return RegistryKey(std::move(spelled), std::move(store));
}

std::optional<RegistryKeyData> RegistryKey::Snapshot() const
{
    std::string error;
    // Each call loads and parses the whole store, so a snapshot reflects the latest write by any
    // program.
    const std::optional<RegistryDocument> document = store_.Load(error);
    if (!document) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return std::nullopt;
    }
    const RegistryKeyData* key = document->FindKey(path_);
    if (key == nullptr)
        return std::nullopt;
    return *key;
}

std::optional<RegistryValue> RegistryKey::Read(std::string_view name) const
{
    const std::optional<RegistryKeyData> key = Snapshot();
    if (!key)
        return std::nullopt;
    const RegistryValue* value = key->FindValue(name);
    if (value == nullptr)
        return std::nullopt;
    return *value;
}

std::optional<std::string> RegistryKey::ReadString(std::string_view name) const
{
    const std::optional<RegistryValue> value = Read(name);
    if (!value || value->type != kRegSz)
        return std::nullopt;
    const auto& data = value->data;
    // The text stops at the first zero, the terminator RegistryStringData appends; data with no
    // zero is taken whole.
    return std::string(data.begin(), std::find(data.begin(), data.end(), 0));
}

std::optional<std::uint32_t> RegistryKey::ReadDword(std::string_view name) const
{
    const std::optional<RegistryValue> value = Read(name);
    if (!value || value->type != kRegDword || value->data.size() != 4)
        return std::nullopt;
    const auto& d = value->data;
    // Little-endian: bytes 2a,00,00,00 give 42. The top byte is widened first so its shift stays
    // unsigned.
    return d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
}

std::optional<std::vector<std::uint8_t>> RegistryKey::ReadBinary(std::string_view name) const
{
    std::optional<RegistryValue> value = Read(name);
    if (!value || value->type != kRegBinary)
        return std::nullopt;
    // Only REG_BINARY qualifies; data stored under hex(2) or any other type returns nothing.
    return std::move(value->data);
}

std::vector<RegistryValue> RegistryKey::Values() const
{
    std::optional<RegistryKeyData> key = Snapshot();
    // Empty both for a missing key and for a store that could not be loaded.
    return key ? std::move(key->values) : std::vector<RegistryValue>();
}

bool RegistryKey::Write(RegistryValue value, std::string& error) const
{
    return store_.Update(
        [&](RegistryDocument& document) {
            // Writing a value creates the key and any missing parents.
            RegistryKeyData& key = document.CreateKey(path_);
            const RegistryValue* old = key.FindValue(value.name);
            // An identical value leaves the file untouched; a new type with equal bytes is still
            // rewritten.
            if (old != nullptr && old->type == value.type && old->data == value.data)
                return false;
            key.SetValue(std::move(value));
            return true;
        },
        error);
}

bool RegistryKey::WriteString(std::string_view name, std::string_view text, std::string& error) const
{
    // Text past an embedded zero is dropped: "ab\0cd" stores 'a','b',0, exactly what ReadString
    // then returns.
    const std::string_view up_to_zero = text.substr(0, text.find('\0'));
    return Write({std::string(name), kRegSz, RegistryStringData(up_to_zero)}, error);
}

bool RegistryKey::WriteDword(std::string_view name, std::uint32_t number, std::string& error) const
{
    // The same little-endian layout ReadDword decodes.
    std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                      static_cast<std::uint8_t>(number >> 16),
                                      static_cast<std::uint8_t>(number >> 24)};
    return Write({std::string(name), kRegDword, std::move(data)}, error);
}

bool RegistryKey::WriteBinary(std::string_view name, std::span<const std::uint8_t> bytes,
                              std::string& error) const
{
    return Write({std::string(name), kRegBinary, {bytes.begin(), bytes.end()}}, error);
}

bool RegistryKey::DeleteValue(std::string_view name, std::string& error) const
{
    return store_.Update(
        [&](RegistryDocument& document) {
            RegistryKeyData* key = document.FindKey(path_);
            // A missing key or value writes nothing, and since Update treats that as no change, it
            // returns true.
            return key != nullptr && key->DeleteValue(name);
        },
        error);
}
