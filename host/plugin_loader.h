// Loads a plug-in library as the host does: privately (RTLD_LOCAL, so its symbols and its
// copies of the project's libraries stay its own), through its four exports, refusing a
// library whose version stamp is not the host's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host/sdk/plugin.h"

class LoadedPlugin {
public:
    ~LoadedPlugin();  // releases the library, which stays loaded until the process ends
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    // The library, or nothing with the reason (naming the file) in `error`.
    static std::unique_ptr<LoadedPlugin> Load(const std::filesystem::path& file, std::string& error);

    const std::filesystem::path& file() const { return file_; }
    const char* Description() const { return description_(); }
    int ClassCount() const { return number_classes_(); }
    host::ClassDescriptor* Descriptor(int i) const { return class_desc_(i); }
    std::uint32_t Version() const { return version_(); }
    // The first descriptor of a scene exporter, or null.
    host::ClassDescriptor* SceneExportDescriptor() const;

private:
    LoadedPlugin() = default;
    std::filesystem::path file_;
    void* handle_ = nullptr;
    host::LibDescriptionFunction description_ = nullptr;
    host::LibNumberClassesFunction number_classes_ = nullptr;
    host::LibClassDescFunction class_desc_ = nullptr;
    host::LibVersionFunction version_ = nullptr;
};

// Where the exporter plug-in is looked for: $DRAVEX_PLUGIN when set, else "dravex.so" beside
// the program, then in the installation's plug-in folder (../lib/<multiarch>/velmar or
// ../lib/velmar beside bin, as installed) and last in ../exporter (the build tree).
std::filesystem::path FindExporterPlugin(const std::filesystem::path& program);
