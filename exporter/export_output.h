// Output packaging: where an export's files go and how they reach the archive.
//
//   ExportModel& model = TheExportModel();
//   if (PrepareExport(model, "/data/cars/viper.pak")) {
//       // a writer makes its file in the private working folder ...
//       const std::filesystem::path zoro = WorkingPath(model, "viper_wheel.zoro");
//       WriteZoro(zoro);
//       StoreOutputFile(model, "viper_wheel.zoro", false);   // into the archive, loose file gone
//   }
//   try { ... walk ... } catch (...) { AbandonExport(model); throw; }
//   const bool ok = FinishExport(model);   // false: see the export log; old archive kept
//
// PrepareExport clears the export log, resets the model, derives the export folder and base
// name from the chosen file (folder up to its last `\` or `/`, name without its last four
// characters), makes a private working folder under the system's temporary folder, and opens
// a new, empty archive beside the old one under the hidden base name ".<base>.exporting". The
// old archive <base>.pak + <base>.dir is not touched until the export has finished well.
//
// Writers put their files (mesh file, collision files, textures) into the working folder,
// never into the export folder, so a user's file there is never overwritten or deleted. A
// stored file goes into the archive under its literal name (no pattern, no folder search).
//
// FinishExport writes the hierarchy file, the property files and the mesh file into the
// archive (exporter/hierarchy_writer.h) and closes it. When nothing failed, it switches the new
// pair in for the old one with the archive library's crash-safe switch (ReplaceArchiveWith,
// archive/rebuild.h) and writes the node header <base>.h beside it. When anything failed, the
// new pair is removed and the old archive stays as it was. Either way the working folder is
// removed. A cancelled export (options.cancelled) is finished like any other.
//
// Nothing here changes the current folder or ends the process; every path is absolute.
// Failures are "ERROR: ..." lines in the export log (ExportError) and make the export fail.
#pragma once

#include "exporter/export_model.h"

#include "archive/rebuild.h"

#include <cstdint>
#include <functional>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

class TextureOutputContext;

// Prepares an export to `chosen_file`. False when there is no archive to write into (the log
// says why: "Error in filename %s, no \ characters detected.\n" for a name without a folder,
// an "ERROR: ..." line otherwise); the export has then failed, and the caller skips the walk
// and calls FinishExport, which removes what was made.
bool PrepareExport(ExportModel& model, std::string_view chosen_file);

// `name` inside the working folder; empty when the export is not prepared, so nothing is
// written anywhere else by mistake.
std::filesystem::path WorkingPath(const ExportModel& model, std::string_view name);

// The mesh file's name: the export base name + ".mshs" (in the working folder).
std::string MeshFileName(const ExportModel& model);

// Stores the finished file `name` of the working folder: in compressed-file form when
// `compress` is asked, model.compress_outputs is set and it pays off; added under `name`
// unless the archive already holds a member of that name (letter case ignored); then the
// loose file is deleted either way. False (with an ERROR line; the export fails) when the file
// cannot be read, compressed, added or deleted.
bool StoreOutputFile(ExportModel& model, std::string_view name, bool compress);

// The same for bytes made in memory: `member` gets `bytes` unless it exists already.
bool StoreOutputBytes(ExportModel& model, std::string_view member, std::span<const std::uint8_t> bytes,
                      bool compress);

// The context for texture output (imaging/texture_output.h): files in the working folder,
// compressed when model.compress_outputs, stored with StoreOutputFile. Valid while prepared.
TextureOutputContext& TextureContext(ExportModel& model);

// Finishes the export; see above. True when the export succeeded: the new archive and header
// are in place and no error was reported.
bool FinishExport(ExportModel& model);

// Throws away an export in progress (after an exception): the new pair and the working folder
// are removed, the old archive stays. Does nothing when no export is in progress.
void AbandonExport(ExportModel& model);

// Failure injection for tests: called before each step of the archive switch; returning false
// makes that step fail, as RebuildOptions::before_step does.
void SetArchiveSwitchHook(std::function<bool(RebuildStep)> hook);
