// dravex-export: the stand-in host. Reads a scene file, loads the exporter plug-in and runs its
// export operation as a modelling application's export command would.
//
//   dravex-export SCENE OUT.pak [--type car|level|dingable] [--select NODE]... [--lod-prefix]
//                 [--lod A,B,C] [--batch]
//   dravex-export --check SCENE [--type ...] [--select NODE]... [--lod-prefix] [--lod A,B,C]
//   dravex-export --plugin-info
//
// Every export ends with a summary on standard output (host/export_summary.h); --report FILE
// writes it as JSON too. --check runs the export into a private temporary folder, with its own
// export log, lists every problem it reports and removes what it made: nothing of the user's
// is written. It exits 0 when there is no problem and 3 when there is any.
//
// Exit codes: 0 exported cleanly; 3 exported with errors (an error message, or a line with
// "ERROR" in the export log); 1 failed (scene unreadable, plug-in missing or refused, export
// abandoned or nothing written); 2 wrong usage.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct ExportCommand {
    bool plugin_info = false;
    std::string scene;
    std::string output;
    std::string type = "car";
    std::vector<std::string> select;
    bool lod_prefix = false;
    std::optional<std::string> lod;  // "A,B,C" as given
    bool batch = false;
    bool check = false;
    std::optional<std::string> report;  // --report FILE.json
};

inline constexpr int kExitClean = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWithErrors = 3;

// The command, or nothing with the reason in `error`.
std::optional<ExportCommand> ParseExportCommand(const std::vector<std::string>& arguments,
                                                std::string& error);
extern const char* const kExportUsage;

// Runs the command. `interactive` lets the plug-in show its dialogs (the caller has made the
// user-interface application); otherwise prompts are suppressed and the options come from the
// command line. Messages go to `err`, the plug-in information to `out`.
int RunExportCommand(const ExportCommand& command, const std::string& program, bool interactive,
                     std::ostream& out, std::ostream& err);
