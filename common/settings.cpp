/*
 * Keeps one process-wide set of open keys for an application's settings and turns each read or
 * write into a call on its "1" key, all under one mutex. SettingsOpen must come first: it creates
 * the keys from "Software" downward and installs them only when every one succeeds, and
 * SettingsClose empties them again. Writes go through WriteValue and end in the fatal check on any
 * failure. Reads go through ReadValue, which filters by type, and then a copy helper fills the
 * caller's buffer under the header's length rules.
 */
#include "common/settings.h"

#include "common/error.h"
#include "common/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// The keys of the open store: company, application and "1", as the registry would hold them.
struct OpenSettings {
    // Reads and writes use only `values`; `company` and `application` are held open beside it.
    std::optional<RegistryKey> company;
    std::optional<RegistryKey> application;
    std::optional<RegistryKey> values;
};

// Every function touching g_settings takes this first, so no call sees a half-installed store.
std::mutex g_settings_lock;
OpenSettings g_settings;

std::optional<RegistryKey> CreateKey(const std::string& path)
{
    std::string error;
    std::optional<RegistryKey> key = RegistryKey::Create(path, error);
    if (!key)
        std::fprintf(stderr, "%s\n", error.c_str());
    return key;
}

// Returns only on success; a closed store and a failed Write both end with the reason on standard
// error, the name in Trace, then the fatal check.
void WriteValue(const char* name, RegistryValue value)
{
    std::lock_guard<std::mutex> hold(g_settings_lock);
    std::string error;
    if (!g_settings.values)
        error = "Settings store: no store is open";
    else if (g_settings.values->Write(std::move(value), error))
        return;
    std::fprintf(stderr, "%s\n", error.c_str());
    Trace("Couldn't write registry value %s!\n", name);
    FatalCheckFailed("REG", __LINE__);
}

std::optional<RegistryValue> ReadValue(const char* name, std::uint32_t type)
{
    std::lock_guard<std::mutex> hold(g_settings_lock);
    // Unlike writes, a null name or a closed store just reads as missing.
    if (!g_settings.values || name == nullptr)
        return std::nullopt;
    std::optional<RegistryValue> value = g_settings.values->Read(name);
    if (!value || value->type != type)
        return std::nullopt;
    return value;
}

bool CopyOut(const std::optional<RegistryValue>& value, void* buffer, std::uint32_t& size)
{
    if (!value)
        return false;
    // Capacity is saved before `size` is overwritten, so `size` reports the real length even on
    // failure: a 10-byte value with `size` 4 sets `size` to 10, returns false and leaves the
    // buffer untouched.
    const std::uint32_t capacity = size;
    size = static_cast<std::uint32_t>(value->data.size());
    if (buffer == nullptr)
        return true;
    if (value->data.size() > capacity)
        return false;
    if (!value->data.empty())
        std::memcpy(buffer, value->data.data(), value->data.size());
    return true;
}

// A text as the caller gets it: always with its terminating zero. A stored text without one
// (written by another tool) gets it here, counted in `size`, so callers never read past it.
bool CopyOutText(const std::optional<RegistryValue>& value, char* buffer, std::uint32_t& size)
{
    if (!value)
        return false;
    const std::vector<std::uint8_t>& data = value->data;
    const bool terminated = !data.empty() && data.back() == 0;
    // For example, "ab" stored without a zero needs 3: with capacity 3, two bytes are copied and
    // buffer[2] becomes zero. An empty value needs 1 and yields "".
    const std::size_t needed = data.size() + (terminated ? 0 : 1);
    const std::uint32_t capacity = size;
    size = static_cast<std::uint32_t>(needed);
    if (buffer == nullptr)
        return true;
    if (needed > capacity)
        return false;
    if (!data.empty())
        std::memcpy(buffer, data.data(), data.size());
    buffer[needed - 1] = '\0';
    return true;
}

}  // namespace

void SettingsOpen(const char* application)
{
    std::lock_guard<std::mutex> hold(g_settings_lock);
    // Cleared first, so that if a check below throws, no earlier store stays open.
    g_settings = {};
    const std::string software = "HKEY_CURRENT_USER\\Software";
    const std::string company = software + "\\Velmar Games";
    if (application == nullptr || *application == '\0' || std::strchr(application, '\\') != nullptr)
        FatalCheckFailed("REG", __LINE__);
    const std::string app = company + "\\" + application;
    // "Software" is only ensured to exist, not kept.
    if (!CreateKey(software))
        FatalCheckFailed("REG", __LINE__);
    OpenSettings opened;
    if (!(opened.company = CreateKey(company)))
        FatalCheckFailed("REG", __LINE__);
    if (!(opened.application = CreateKey(app)))
        FatalCheckFailed("REG", __LINE__);
    if (!(opened.values = CreateKey(app + "\\1")))
        FatalCheckFailed("REG", __LINE__);
    // Installed only after all four keys opened.
    g_settings = std::move(opened);
}

void SettingsClose()
{
    std::lock_guard<std::mutex> hold(g_settings_lock);
    // Since closing empties `values`, a second close lands here.
    if (!g_settings.values)
        FatalCheckFailed("REG", __LINE__);
    g_settings = {};
}

void SettingsWriteString(const char* name, const char* text)
{
    if (name == nullptr || text == nullptr) {
        Trace("Couldn't write registry value %s!\n", name != nullptr ? name : "(null)");
        FatalCheckFailed("REG", __LINE__);
    }
    WriteValue(name, {name, kRegSz, RegistryStringData(text)});
}

void SettingsWriteBinary(const char* name, const void* bytes, std::uint32_t length)
{
    // A null pointer is accepted only with length 0, which stores an empty value.
    if (name == nullptr || (bytes == nullptr && length != 0)) {
        Trace("Couldn't write registry value %s!\n", name != nullptr ? name : "(null)");
        FatalCheckFailed("REG", __LINE__);
    }
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    WriteValue(name, {name, kRegBinary, std::vector<std::uint8_t>(first, first + length)});
}

bool SettingsReadString(const char* name, char* buffer, std::uint32_t& size)
{
    return CopyOutText(ReadValue(name, kRegSz), buffer, size);
}

bool SettingsReadBinary(const char* name, void* buffer, std::uint32_t& size)
{
    return CopyOut(ReadValue(name, kRegBinary), buffer, size);
}

std::optional<std::string> SettingsReadString(const char* name)
{
    const std::optional<RegistryValue> value = ReadValue(name, kRegSz);
    if (!value)
        return std::nullopt;
    const auto& data = value->data;
    // Cuts at the first zero; a stored text with no zero is kept whole.
    return std::string(data.begin(), std::find(data.begin(), data.end(), 0));
}

std::optional<std::vector<std::uint8_t>> SettingsReadBinary(const char* name)
{
    std::optional<RegistryValue> value = ReadValue(name, kRegBinary);
    if (!value)
        return std::nullopt;
    return std::move(value->data);
}
