/*
 * Keeps the module handle and a table of fixed texts in file-level state. LoadPluginString answers
 * only once LibraryEntry has stored a handle, and it copies each text into one static buffer, so a
 * returned pointer holds until the next call.
 */
#include "exporter/plugin/plugin_module.h"

#include <cstdio>
#include <cstring>

namespace {

host::ModuleHandle g_module = nullptr;
bool g_controls_initialised = false;
char g_string_buffer[128];

struct StringEntry {
    int id;
    const char* text;
};
constexpr StringEntry kStrings[] = {
    {kClassNameString, "Dravex"},
    {kCategoryString, "Scene Export"},
    {kLibraryDescription, "Dravex DLL (Velmar Games)"},
    {kLongDescriptionString, "Velmar Games Grindel File"},
    {kShortDescriptionString, "KVR3000"},
    {kAuthorString, "Velmar Games"},
    {kLegalNoticeString, "Copyright (C) Velmar Games. All rights reserved."},
};

}  // namespace

void LibraryEntry(host::ModuleHandle module) {
    g_module = module;
    // A repeated entry updates the handle only; ResetPluginModule leaves this flag set, so
    // controls are initialised once per process.
    if (g_controls_initialised) return;
    g_controls_initialised = true;
    host::InitCustomControls(module);
}

host::ModuleHandle PluginModule() { return g_module; }
bool ControlsInitialised() { return g_controls_initialised; }
void ResetPluginModule() { g_module = nullptr; }

const char* LoadPluginString(int id) {
    if (!g_module) return nullptr;
    for (const StringEntry& entry : kStrings) {
        if (entry.id != id) continue;
        // snprintf always ends the text with a null, cutting anything beyond 127 characters.
        std::snprintf(g_string_buffer, sizeof g_string_buffer, "%s", entry.text);
        return g_string_buffer;
    }
    return nullptr;
}
