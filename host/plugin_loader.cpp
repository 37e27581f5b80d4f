#include "host/plugin_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

// The plug-in folder of an installation, relative to the folder of the installed programs
// (host/CMakeLists.txt derives it from the install layout).
#ifndef VELMAR_PLUGIN_DIR
#define VELMAR_PLUGIN_DIR "../lib/velmar"
#endif

namespace fs = std::filesystem;

LoadedPlugin::~LoadedPlugin() {
    if (handle_) dlclose(handle_);
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::Load(const fs::path& file, std::string& error) {
    std::unique_ptr<LoadedPlugin> plugin(new LoadedPlugin());
    plugin->file_ = file;
    // Loaded once for the life of the process, as hosts keep their plug-ins: the libraries it
    // brings (the user-interface toolkit) keep their process-wide state until the end.
    plugin->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!plugin->handle_) {
        const char* reason = dlerror();
        error = file.string() + ": cannot load the plug-in: " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    const auto find = [&](const char* name) -> void* {
        void* symbol = dlsym(plugin->handle_, name);
        if (!symbol && error.empty()) error = file.string() + ": not a plug-in: it has no " + name;
        return symbol;
    };
    plugin->description_ = reinterpret_cast<host::LibDescriptionFunction>(find("LibDescription"));
    plugin->number_classes_ = reinterpret_cast<host::LibNumberClassesFunction>(find("LibNumberClasses"));
    plugin->class_desc_ = reinterpret_cast<host::LibClassDescFunction>(find("LibClassDesc"));
    plugin->version_ = reinterpret_cast<host::LibVersionFunction>(find("LibVersion"));
    if (!error.empty()) return nullptr;
    if (const std::uint32_t stamp = plugin->version_(); stamp != host::kVersionStamp) {
        char text[160];
        std::snprintf(text, sizeof text,
                      ": refused: the plug-in was built for version stamp 0x%08X, this host is 0x%08X",
                      unsigned(stamp), unsigned(host::kVersionStamp));
        error = file.string() + text;
        return nullptr;
    }
    return plugin;
}

host::ClassDescriptor* LoadedPlugin::SceneExportDescriptor() const {
    const int count = ClassCount();
    for (int i = 0; i < count; ++i)
        if (host::ClassDescriptor* descriptor = Descriptor(i))
            if (descriptor->SuperClass() == host::kSceneExportSuperClass) return descriptor;
    return nullptr;
}

fs::path FindExporterPlugin(const fs::path& program) {
    if (const char* named = std::getenv("DRAVEX_PLUGIN"); named && *named) return named;
    std::error_code error;
    fs::path folder = fs::canonical("/proc/self/exe", error).parent_path();
    if (error) folder = fs::absolute(program).parent_path();
    // The installed place comes before the build tree's, so an installed program never loads a
    // plug-in from a build folder.
    for (const fs::path& candidate : {folder / "dravex.so", folder / VELMAR_PLUGIN_DIR / "dravex.so",
                                      folder / "../exporter/dravex.so"})
        if (fs::exists(candidate, error)) return candidate.lexically_normal();
    return folder / "dravex.so";
}
