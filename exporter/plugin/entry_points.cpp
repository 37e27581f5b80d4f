// The library's four exports, and the entry point that runs when it is loaded. These are the
// only symbols the library exports (see exporter/plugin/exports.map).
#include <dlfcn.h>

#include "exporter/plugin/plugin_module.h"

namespace {

// Runs when the library is loaded, as a platform's library entry point would: the module handle
// is the base address the library was loaded at.
__attribute__((constructor)) void OnLoad() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OnLoad), &info) && info.dli_fbase) LibraryEntry(info.dli_fbase);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* LibDescription() {
    return LoadPluginString(kLibraryDescription);
}

__attribute__((visibility("default"))) int LibNumberClasses() { return 1; }

__attribute__((visibility("default"))) host::ClassDescriptor* LibClassDesc(int i) {
    return i == 0 ? &ExporterClassDescriptor() : nullptr;
}

__attribute__((visibility("default"))) std::uint32_t LibVersion() { return host::kVersionStamp; }

}  // extern "C"
