/*
 * Runs Ambrel's --info and --set forms without a window; RunBatchCommand dispatches on the first
 * argument. Info and Set both load through Load, which writes any load error to err. Set parses
 * every KEY=VALUE before the file is read, so a bad argument ends with the usage exit and no file
 * is loaded. It then overwrites only the named fields of a copy of the physical block as read, and
 * hands that copy to SavePhysicalBlock. Fields are looked up by key in PhysicalFields, and each
 * field's value accessor yields an assignable reference into a block.
 */
#include "core/batch_commands.h"

#include <optional>
#include <ostream>
#include <vector>

#include "common/number_text.h"
#include "core/zoro_document.h"

namespace ambrel {
namespace {

struct Assignment {
    const PhysicalField* field;
    float value;
};

int Usage(std::ostream& err, const std::string& problem) {
    err << "ambrel: " << problem << "\n" << BatchUsage();
    return kExitUsage;
}

// A linear, exact comparison against each field's key; gives nullptr when no key matches.
const PhysicalField* FindField(std::string_view key) {
    for (const PhysicalField& field : PhysicalFields())
        if (key == field.key) return &field;
    return nullptr;
}

// Parses "KEY=VALUE"; nullopt with `problem` set when it is not one.
std::optional<Assignment> ParseAssignment(const std::string& text, std::string& problem) {
    // The split is at the first '=', so the value is everything after it, including any further
    // '='.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        problem = "expected KEY=VALUE, got '" + text + "'";
        return std::nullopt;
    }
    const PhysicalField* field = FindField(std::string_view(text).substr(0, equals));
    if (!field) {
        problem = "unknown key '" + text.substr(0, equals) + "'";
        return std::nullopt;
    }
    const std::optional<double> value = ParseDecimalNumber(std::string_view(text).substr(equals + 1));
    if (!value) {
        problem = "the value of '" + text + "' is not a number";
        return std::nullopt;
    }
    // The parsed double must also pass FiniteFloat before it is kept as the stored float; when it
    // does not, the problem names the 32-bit limit.
    const std::optional<float> stored = FiniteFloat(*value);
    if (!stored) {
        problem = "the value of '" + text + "' is not a finite 32-bit number";
        return std::nullopt;
    }
    return Assignment{field, *stored};
}

std::optional<ZoroDocument> Load(const std::string& path, std::ostream& err) {
    LoadResult loaded = LoadZoroDocument(path);
    if (!loaded.document) err << "ambrel: " << loaded.error << "\n";
    return std::move(loaded.document);
}

int Info(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 1) return Usage(err, "--info takes exactly one file");
    std::optional<ZoroDocument> document = Load(arguments[0], err);
    if (!document) return kExitFailure;

    out << InformationText(*document) << "\n";
    // The values are printed only when a physical block was read. The damage check comes
    // afterwards, so a damaged file still shows what was read before exiting 1.
    if (document->summary.physical) {
        zoro::PhysicalBlock block = *document->summary.physical;
        for (const PhysicalField& field : PhysicalFields())
            out << field.label << ": " << FormatValue(field.value(block)) << "\n";
    }
    if (!document->summary.IsWhole()) {
        err << "ambrel: " << document->path << " is damaged: " << document->summary.damage << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

int Set(std::span<const std::string> arguments, std::ostream& err) {
    // The last argument is the file and every one before it is an assignment, so one argument
    // alone is a usage error.
    if (arguments.size() < 2) return Usage(err, "--set takes at least one KEY=VALUE and a file");
    std::vector<Assignment> assignments;
    for (const std::string& text : arguments.first(arguments.size() - 1)) {
        std::string problem;
        const std::optional<Assignment> assignment = ParseAssignment(text, problem);
        if (!assignment) return Usage(err, problem);
        assignments.push_back(*assignment);
    }

    std::optional<ZoroDocument> document = Load(arguments.back(), err);
    if (!document) return kExitFailure;
    // CanSave is checked before any change; a file that passes it but is not whole only gets a
    // warning and is still rewritten.
    if (!document->CanSave()) {
        err << "ambrel: cannot rewrite " << document->path << ": " << document->summary.damage << "\n";
        return kExitFailure;
    }
    if (!document->summary.IsWhole())
        err << "ambrel: warning: " << document->path << " is damaged (" << document->summary.damage
            << "); only its physical block is rewritten\n";

    // Starting from the block as read keeps the unnamed fields. A later assignment to the same key
    // wins: mass=1 mass=2 stores 2.
    zoro::PhysicalBlock block = *document->summary.physical;
    for (const Assignment& assignment : assignments) assignment.field->value(block) = assignment.value;
    // SavePhysicalBlock reports success with an empty string.
    if (std::string problem = SavePhysicalBlock(*document, block); !problem.empty()) {
        err << "ambrel: cannot write " << document->path << ": " << problem << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

bool IsBatchCommand(std::span<const std::string> arguments) {
    // Only the first argument decides; what follows is checked by Info or Set.
    return !arguments.empty() && (arguments[0] == "--info" || arguments[0] == "--set");
}

int RunBatchCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    if (!IsBatchCommand(arguments)) return Usage(err, "expected --info or --set");
    if (arguments[0] == "--info") return Info(arguments.subspan(1), out, err);
    return Set(arguments.subspan(1), err);
}

std::string BatchUsage() {
    return "usage: ambrel FILE.zoro\n"
           "       ambrel --info FILE.zoro\n"
           "       ambrel --set KEY=VALUE... FILE.zoro\n"
           "       ambrel --help\n"
           "keys: mass inertia-x inertia-y inertia-z restitution com-x com-y com-z\n";
}

}  // namespace ambrel
