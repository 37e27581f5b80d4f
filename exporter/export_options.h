// The export options (ExportOptions, exporter/export_model.h) in the settings store, and the
// rules the options dialogs and the command line apply to them.
//
// The LOD choices persist under the application key "Dravex" as binary values: "UseLODPrefix"
// (1 byte, 0 or 1) and "AutoLOD1".."AutoLOD3" (4 bytes each, a little-endian IEEE single). The export
// type is never stored: every export starts with Car.
#pragma once

#include "exporter/export_model.h"
#include "exporter/option_text.h"

// Reads the LOD choices from the settings store. A value that is missing, not binary, of
// another size than its own, or (for the floats) not a finite number reads as its default
// (0, -1.0). Opening the store may be fatal (common/settings.h).
void LoadOptions(ExportOptions& options);
// Writes "AutoLOD1", "AutoLOD2", "AutoLOD3" and "UseLODPrefix", in this order. A failed write
// is fatal (common/settings.h).
void SaveOptions(const ExportOptions& options);

