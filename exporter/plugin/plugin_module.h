// The plug-in library's own identity and texts: its module handle (known once the library
// entry point has run), its string table, and the exporter classes the host sees.
#pragma once

#include <cstdint>

#include "host/sdk/plugin.h"

// String table ids.
enum PluginString : int {
    kClassNameString = 1,        // "Dravex"
    kCategoryString = 2,         // "Scene Export"
    kLibraryDescription = 3,     // "Dravex DLL (Velmar Games)"
    kLongDescriptionString = 4,  // "Velmar Games Grindel File"
    kShortDescriptionString = 5, // "KVR3000"
    kAuthorString = 6,
    kLegalNoticeString = 7,
};

// The library entry point: stores the module handle; on its first call only, initialises the
// host's custom controls for the module. The library calls it when it is loaded.
void LibraryEntry(host::ModuleHandle module);
host::ModuleHandle PluginModule();
bool ControlsInitialised();
// Forgets the module handle (as before the first LibraryEntry); for tests.
void ResetPluginModule();

// Loads string `id` into one 128-character buffer and returns it: each call overwrites the
// text of the one before. Null when the module handle is not known or there is no such string.
const char* LoadPluginString(int id);

// The exporter's class descriptor (one static object).
host::ClassDescriptor& ExporterClassDescriptor();

// The class identity.
inline constexpr host::Class_ID kExporterClassId{0x6CF800A1, 0x1A866865};
inline constexpr unsigned int kExporterVersion = 100;
