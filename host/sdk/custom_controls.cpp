#include <algorithm>
#include <array>
#include <mutex>

#include "host/sdk/plugin.h"

namespace host {
namespace {

// A fixed table without heap storage: a plug-in's copy of it lives in static memory that is
// unloaded with the plug-in, so nothing can outlive the module.
constexpr std::size_t kMaxModules = 256;
std::mutex modules_lock;
std::array<ModuleHandle, kMaxModules> modules{};
std::size_t module_count = 0;

bool Known(ModuleHandle module) {
    return std::find(modules.begin(), modules.begin() + long(module_count), module) !=
           modules.begin() + long(module_count);
}

}  // namespace

int InitCustomControls(ModuleHandle module) {
    std::lock_guard lock(modules_lock);
    if (!Known(module) && module_count < kMaxModules) modules[module_count++] = module;
    return int(module_count);
}

bool CustomControlsReady(ModuleHandle module) {
    std::lock_guard lock(modules_lock);
    return Known(module);
}

}  // namespace host
