/*
 * Parses the command line of tessaly-cli and runs one of five commands on a function file.
 * dispatch takes the command from the first argument and the file from the second; argument
 * mistakes anywhere below it are thrown as UsageError and turned by run_tessaly_cli into the
 * message, the usage text and status 2, while failures of the work itself are printed through fail
 * with status 1. sample and bake evaluate the curve through WorldCurve, and render only checks its
 * arguments before handing them to the RenderCommand callback, which is empty when drawing is not
 * built in.
 */
#include "cli/tessaly_cli.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/replace_file.h"
#include "common/number_text.h"
#include "core/curve.h"
#include "core/function_file.h"

namespace tessaly {
namespace {

// Exit statuses: 0 when done, 1 when the command failed, 2 when the arguments were wrong.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: tessaly-cli new FILE.func\n"
    "       tessaly-cli info FILE.func\n"
    "       tessaly-cli sample FILE.func X...\n"
    "       tessaly-cli bake FILE.func --from A --to B --count N [--csv]\n"
    "       tessaly-cli render FILE.func OUT.png|OUT.pdf [--size WxH]\n";

// Carries only the message; run_tessaly_cli is where it is caught.
struct UsageError {
    std::string message;
};

// %.17g gives enough digits for the printed text to read back as the same double; 0.1 prints as
// 0.10000000000000001.
std::string number_text(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// A whole argument as a finite decimal number (ParseDecimalNumber: '.' as decimal point, no
// blanks around it, no hexadecimal), or a usage error.
double parse_number(const std::string& text, const char* what) {
    const std::optional<double> value = ParseDecimalNumber(text);
    // A parsed value that is NaN or infinite is refused just like text that does not parse.
    if (!value || !std::isfinite(*value))
        throw UsageError{std::string(what) + " is not a finite number: \"" + text + "\""};
    return *value;
}

// At most this many samples (already gigabytes of text): more is no curve table anyone
// needs, and a count that strtoll cannot hold would print practically forever.
constexpr long long kMaxCount = 100'000'000;

long long parse_count(const std::string& text) {
    char* end = nullptr;
    // errno is cleared so that the ERANGE test below can only see a value set by this strtoll
    // call.
    errno = 0;
    // Blanks around the number are refused as they are for every number argument.
    const bool blank_first = !text.empty() && std::isspace(static_cast<unsigned char>(text[0]));
    // strtoll itself would skip leading blanks, hence the separate test; when it is not called end
    // stays null, and the condition below reads *end only after those cases have been ruled out.
    long long value = text.empty() || blank_first ? 0 : std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || blank_first || *end != '\0' || value < 2)  // also a negative count too large for strtoll
        throw UsageError{"--count must be a whole number of at least 2: \"" + text + "\""};
    // Worked: "99999999999999999999" makes strtoll return its maximum with ERANGE, so the message
    // names the upper limit; "1" and "12x" already failed the check above.
    if (errno == ERANGE || value > kMaxCount)
        throw UsageError{"--count must be at most " + std::to_string(kMaxCount) + ": \"" + text + "\""};
    return value;
}

// Escapes only quotes, backslashes and control bytes, e.g. a tab becomes \x09; bytes from 0x80 up
// pass unchanged, so titles in UTF-8 print as written.
std::string quoted_bytes(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string pair(double a, double b) { return "(" + number_text(a) + ", " + number_text(b) + ")"; }

bool is_finite(const PlaneTransform& t) {
    return std::isfinite(t.translate_x) && std::isfinite(t.translate_y) && std::isfinite(t.scale_x) &&
           std::isfinite(t.scale_y);
}

// Warns, one line each on `err`, about the points whose stored x or y is NaN or infinite and
// about transforms that are not finite (the camera only when `with_camera`): the values stay as
// stored and print as "nan" or "inf", so the reader is told which ones they are.
void warn_not_finite(const std::string& file, const CFunctionData& function, bool with_camera,
                     std::ostream& err) {
    constexpr std::size_t kNamed = 20;  // a damaged file may hold millions
    std::vector<std::size_t> named;
    std::size_t count = 0, index = 0;
    function.points.for_each([&](const FunctionPoint& point) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
            if (named.size() < kNamed) named.push_back(index);
            ++count;
        }
        ++index;
    });
    if (count > 0) {
        std::string list;
        for (std::size_t i : named) list += (list.empty() ? "" : ", ") + std::to_string(i);
        // Worked: 25 bad points print the first 20 indices followed by ", ... (25 in all)".
        if (count > named.size()) list += ", ... (" + std::to_string(count) + " in all)";
        err << "tessaly-cli: warning: " << file << ": " << (count == 1 ? "point " : "points ") << list
            << (count == 1 ? " is" : " are") << " not finite (NaN or infinite x or y)\n";
    }
    // The camera entry is null when with_camera is false, and the loop skips it.
    const std::pair<const PlaneTransform*, const char*> transforms[] = {
        {&function.function_transform, "function transform"},
        {&function.selection_transform, "selection transform"},
        {with_camera ? &function.camera : nullptr, "camera"},
    };
    for (const auto& [transform, name] : transforms)
        if (transform && !is_finite(*transform))
            err << "tessaly-cli: warning: " << file << ": the " << name << " is not finite\n";
}

int fail(std::ostream& err, const std::string& message) {
    err << "tessaly-cli: " << message << "\n";
    return kFailure;
}

// Creates the file in one step that fails if anything has the name, a symbolic link included
// (even one pointing nowhere, which a write would follow to create its target).
int command_new(const std::string& file, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    // A new file holds the default-constructed function.
    if (!serialize_function(CFunctionData{}, bytes, error)) return fail(err, file + ": " + error);
    const ReplaceResult created = CreateFileAtomically(file, bytes);
    // EEXIST at the replace step means the name was already taken and gets a plain message; any
    // other failure gets the step-by-step description.
    if (created.failed == ReplaceStep::kReplace && created.error_number == EEXIST)
        return fail(err, file + ": already exists; not overwritten");
    if (!created.ok()) return fail(err, created.Describe(file));
    return kSuccess;
}

// Warnings go to err before the listing, and the listing prints the stored values as they are,
// non-finite ones included.
int command_info(const std::string& file, std::ostream& out, std::ostream& err) {
    CFunctionData function;
    std::string error;
    if (!load_function_file(file, function, error)) return fail(err, error);
    warn_not_finite(file, function, true, err);
    const PlaneTransform& f = function.function_transform;
    const PlaneTransform& c = function.camera;
    const PlaneTransform& s = function.selection_transform;
    out << "file: " << file << "\n"
        << "spline interpolation: " << int{function.spline_interpolation}
        << (function.uses_spline() ? " (natural cubic spline)" : " (straight segments)") << "\n"
        << "x axis title: " << quoted_bytes(function.x_axis_title) << "\n"
        << "y axis title: " << quoted_bytes(function.y_axis_title) << "\n"
        << "function transform: translate " << pair(f.translate_x, f.translate_y) << " scale "
        << pair(f.scale_x, f.scale_y) << "\n"
        << "camera: centre " << pair(c.translate_x, c.translate_y) << " half-extent " << pair(c.scale_x, c.scale_y)
        << "\n"
        << "selection transform: translate " << pair(s.translate_x, s.translate_y) << " scale "
        << pair(s.scale_x, s.scale_y) << "\n"
        << "points: " << function.count() << "\n";
    std::size_t index = 0;
    function.points.for_each([&](const FunctionPoint& point) {
        out << "  " << index++ << ": x " << number_text(point.x) << ", y " << number_text(point.y) << ", "
            << (point.is_selected() ? "selected" : "not selected") << "\n";
    });
    return kSuccess;
}

// The curve as the editor draws it, in world coordinates.
class WorldCurve {
public:
    // status is written only on failure, together with an empty result, and the caller returns it
    // unchanged.
    static std::optional<WorldCurve> load(const std::string& file, std::ostream& err, int& status) {
        CFunctionData function;
        std::string error;
        if (!load_function_file(file, function, error)) {
            status = fail(err, error);
            return std::nullopt;
        }
        warn_not_finite(file, function, false, err);
        if (function.count() < 2) {
            status = fail(err, file + ": the function has " + std::to_string(function.count()) +
                                   " point(s); a curve needs at least 2");
            return std::nullopt;
        }
        const PlaneTransform& f = function.function_transform;
        // Written as !(scale_x != 0) so that zero fails here; NaN passes this test but fails the
        // isfinite one.
        if (!(f.scale_x != 0) || !std::isfinite(f.scale_x)) {
            status = fail(err, file + ": the function transform's X scale is " + number_text(f.scale_x) +
                                   "; world X cannot be mapped to the curve");
            return std::nullopt;
        }
        // The spline is prepared on the loaded data before the sampler is created from it.
        if (function.uses_spline()) prepare_spline(function);
        return WorldCurve(f, *CurveSampler::create(function));
    }

    // World x is mapped back into the curve's own x, sampled there, and the result is mapped
    // forward to world y.
    double at(double world_x) const { return transform_.apply_y(sampler_(transform_.invert_x(world_x))); }

private:
    WorldCurve(const PlaneTransform& transform, CurveSampler sampler)
        : transform_(transform), sampler_(std::move(sampler)) {}
    PlaneTransform transform_;
    CurveSampler sampler_;
};

int command_sample(const std::string& file, std::span<const std::string> xs, std::ostream& out,
                   std::ostream& err) {
    std::vector<double> world_xs;
    // All X values are parsed before the file is read, so a bad X is a usage error whether or not
    // the file loads.
    for (const auto& text : xs) world_xs.push_back(parse_number(text, "X"));
    int status = kSuccess;
    auto curve = WorldCurve::load(file, err, status);
    if (!curve) return status;
    for (double x : world_xs) out << number_text(curve->at(x)) << "\n";
    return kSuccess;
}

int command_bake(const std::string& file, std::span<const std::string> options, std::ostream& out,
                 std::ostream& err) {
    std::optional<double> from, to;
    std::optional<long long> count;
    bool csv = false;
    // Options come in any order; a repeated one overrides the earlier value, and an option with no
    // following value is a usage error.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (option == "--csv") {
            csv = true;
            continue;
        }
        if (option != "--from" && option != "--to" && option != "--count")
            throw UsageError{"unknown option \"" + option + "\""};
        if (i + 1 == options.size()) throw UsageError{option + " needs a value"};
        const std::string& value = options[++i];
        if (option == "--from") from = parse_number(value, "--from");
        if (option == "--to") to = parse_number(value, "--to");
        if (option == "--count") count = parse_count(value);
    }
    if (!from || !to || !count) throw UsageError{"bake needs --from, --to and --count"};
    int status = kSuccess;
    auto curve = WorldCurve::load(file, err, status);
    if (!curve) return status;
    if (csv) out << "x,y\n";
    // parse_count guarantees at least 2, so last is at least 1 and the division never divides by
    // zero. Worked: --from 0 --to 1 --count 3 gives x 0, 0.5 and 1.
    const double last = static_cast<double>(*count - 1);
    for (long long k = 0; k < *count; ++k) {
        // Weighted this way the first sample is exactly A and the last exactly B.
        const double t = static_cast<double>(k) / last;
        const double x = k == *count - 1 ? *to : *from * (1 - t) + *to * t;
        out << number_text(x) << "," << number_text(curve->at(x)) << "\n";
    }
    return kSuccess;
}

// The largest picture side: a 16384 x 16384 picture is already a gigabyte of pixels.
constexpr int kMaxRenderSide = 16384;

bool ends_with_extension(const std::string& name, const char* extension) {
    // Only the path's last extension counts, compared case-insensitively against a lowercase
    // extension: "OUT.PNG" matches ".png", while a name that is just ".png" has no extension and
    // fails.
    const std::string ext = std::filesystem::path(name).extension().string();
    if (ext.size() != std::char_traits<char>::length(extension)) return false;
    for (std::size_t k = 0; k < ext.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(ext[k])) != extension[k]) return false;
    return true;
}

int command_render(const std::string& file, std::span<const std::string> rest, std::ostream& err,
                   const RenderCommand& render) {
    if (rest.empty()) throw UsageError{"render needs the output file (.png or .pdf)"};
    RenderRequest request;
    request.function_file = file;
    request.output_file = rest[0];
    if (!ends_with_extension(request.output_file, ".png") && !ends_with_extension(request.output_file, ".pdf"))
        throw UsageError{"render writes .png or .pdf, not \"" + request.output_file + "\""};
    for (std::size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] != "--size") throw UsageError{"unknown option \"" + rest[i] + "\""};
        if (i + 1 == rest.size()) throw UsageError{"--size needs a value such as 800x600"};
        const std::string& size = rest[++i];
        int width = 0, height = 0;
        char x = 0, extra = 0;
        // The conversion count must be exactly 3, which rules out trailing text: "800x600" passes,
        // "800x600px" gives 4, and "800X600" gives 3 but fails on the separator.
        if (std::sscanf(size.c_str(), "%d%c%d%c", &width, &x, &height, &extra) != 3 || x != 'x' || width < 1 ||
            height < 1 || width > kMaxRenderSide || height > kMaxRenderSide)
            throw UsageError{"--size must be WxH with each side from 1 to " + std::to_string(kMaxRenderSide) + ": \"" +
                             size + "\""};
        // A repeated --size replaces the earlier one.
        request.width = width;
        request.height = height;
    }
    // The arguments are checked first, so a usage mistake is reported even when drawing is not
    // built in.
    if (!render) return fail(err, "render is not available: this tessaly-cli was built without the drawing");
    return render(request, err);
}

int dispatch(std::span<const std::string> args, std::ostream& out, std::ostream& err, const RenderCommand& render) {
    // Help is recognised only as the sole argument; in any other position it is read as a command
    // or file name.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsageText;
        return kSuccess;
    }
    if (args.size() < 2) throw UsageError{"missing command or file"};
    const std::string& command = args[0];
    const std::string& file = args[1];
    auto rest = args.subspan(2);
    if (command == "new" || command == "info") {
        if (!rest.empty()) throw UsageError{command + " takes only the file"};
        return command == "new" ? command_new(file, err) : command_info(file, out, err);
    }
    if (command == "sample") {
        if (rest.empty()) throw UsageError{"sample needs at least one X"};
        return command_sample(file, rest, out, err);
    }
    if (command == "bake") return command_bake(file, rest, out, err);
    if (command == "render") return command_render(file, rest, err, render);
    throw UsageError{"unknown command \"" + command + "\""};
}

}  // namespace

int run_tessaly_cli(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                    const RenderCommand& render) {
    try {
        return dispatch(args, out, err, render);
    } catch (const UsageError& usage) {
        err << "tessaly-cli: " << usage.message << "\n" << kUsageText;
        return kUsage;
    }
}

}  // namespace tessaly
