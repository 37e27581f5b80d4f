#include <algorithm>
#include <mutex>
#include <vector>

#include "host/sdk/plugin.h"

namespace host {
namespace {

std::mutex modules_lock;
std::vector<ModuleHandle>& PreparedModules() {
    static std::vector<ModuleHandle> modules;
    return modules;
}

}  // namespace

int InitCustomControls(ModuleHandle module) {
    std::lock_guard lock(modules_lock);
    auto& modules = PreparedModules();
    if (std::find(modules.begin(), modules.end(), module) == modules.end()) modules.push_back(module);
    return int(modules.size());
}

bool CustomControlsReady(ModuleHandle module) {
    std::lock_guard lock(modules_lock);
    const auto& modules = PreparedModules();
    return std::find(modules.begin(), modules.end(), module) != modules.end();
}

}  // namespace host
