// Fuzz target for editing a function document: the input is a function file followed by a
// program of commands (add a point, the panel's commands, typed transform fields, titles and
// sample locations, drags on each target, rectangle selections, undo), each chosen by the
// input's bytes. After every command the function writes and reads back to the same bytes;
// each undo restores exactly the state before the command that pushed it; a drag on the
// selection (positive factors; finite, moderate points and positive scales) never moves a
// selected point past an unselected neighbour, beyond the rounding of the transform itself;
// and the final document saves and loads back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/commands.h"
#include "core/function_file.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_scratch.h"

namespace tessaly {
namespace {

std::vector<std::uint8_t> Bytes(const CFunctionData& function) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!serialize_function(function, bytes, error)) std::abort();
    return bytes;
}

void CheckRoundTrip(const CFunctionData& function) {
    const std::vector<std::uint8_t> bytes = Bytes(function);
    CFunctionData again;
    std::string error;
    if (!parse_function(bytes, again, error) || Bytes(again) != bytes) std::abort();
}

// Whether every point and the two transforms that place it are finite and moderate, where the
// clamp's arithmetic is exact enough to keep the order (a file may hold anything).
bool Ordinary(const CFunctionData& f) {
    auto moderate = [](double v) { return std::isfinite(v) && std::abs(v) < 1e12; };
    for (std::size_t i = 0; i < f.count(); ++i)
        if (!moderate(f.points[i].x) || !moderate(f.effective_x(i))) return false;
    const PlaneTransform& s = f.selection_transform;
    const PlaneTransform& t = f.function_transform;
    return moderate(s.translate_x) && s.scale_x > 1e-6 && moderate(s.scale_x) && moderate(t.translate_x) &&
           t.scale_x > 1e-6 && moderate(t.scale_x);
}

// Whether each adjacent pair of one selected and one unselected point keeps its x order.
// `slack` allows the rounding of composing and applying the selection transform in double
// arithmetic (a billionth of its terms, where cancellation can lose many units in the last
// place): a point held at its neighbour's x lands exactly there only when the transform can
// express that x. A clamp that fails its bounds is off by far more.
std::vector<bool> NeighbourOrder(const CFunctionData& f, bool slack) {
    const PlaneTransform& t = f.selection_transform;
    std::vector<bool> ordered;
    for (std::size_t i = 0; i + 1 < f.count(); ++i) {
        const double selected_x = f.points[f.points[i].is_selected() ? i : i + 1].x;
        const double allowed = slack ? 1e-9 * (std::abs(t.scale_x * selected_x) + std::abs(t.translate_x)) : 0;
        ordered.push_back(f.points[i].is_selected() != f.points[i + 1].is_selected() &&
                          f.effective_x(i) <= f.effective_x(i + 1) + allowed);
    }
    return ordered;
}

void CheckNeighbours(const std::vector<bool>& before, const CFunctionData& after) {
    const std::vector<bool> now = NeighbourOrder(after, true);
    for (std::size_t i = 0; i < before.size() && i < now.size(); ++i)
        if (before[i] && !now[i]) {
            if (std::getenv("FUZZ_DEBUG")) {
                for (std::size_t k = 0; k < after.count(); ++k)
                    std::fprintf(stderr, "%zu: x %.17g eff %.17g sel %d\n", k, after.points[k].x, after.effective_x(k),
                                 after.points[k].is_selected());
                const PlaneTransform& t = after.selection_transform;
                std::fprintf(stderr, "sel t %.17g %.17g s %.17g %.17g; pair %zu\n", t.translate_x, t.translate_y, t.scale_x, t.scale_y, i);
            }
            std::abort();
        }
}

Target AnyTarget(FuzzInput& in) { return static_cast<Target>(in.Below(3)); }
Axis AnyAxis(FuzzInput& in) { return in.Byte() & 1 ? Axis::Y : Axis::X; }
// A scale factor as a gesture gives one: from 0.1 to 16.
double Factor(FuzzInput& in) { return 0.1 + in.Below(160) / 10.0; }

// Typed text: mostly numbers, sometimes anything.
std::string Typed(FuzzInput& in) {
    static const char* const kTexts[] = {"0", "1", "-2.5", "1e300", "1e-320", "nan", "inf", "abc", " 3", "0x10"};
    return in.Byte() & 1 ? in.Text(12) : kTexts[in.Below(std::size(kTexts))];
}

struct Session {
    CTessalyDoc document;
    std::vector<std::vector<std::uint8_t>> pushed;  // the state saved by each push, newest last

    void WillPush() {
        pushed.push_back(Bytes(document.live()));
        if (pushed.size() > UndoRing::kSlots) pushed.erase(pushed.begin());
    }

    void Step(FuzzInput& in) {
        CFunctionData& live = document.live();
        switch (in.Below(10)) {
        case 0: {
            const std::vector<std::uint8_t> before = Bytes(live);
            const double x = in.SmallDouble(), y = in.SmallDouble();
            if (add_point_command(document, x, y)) {
                pushed.push_back(before);
                if (pushed.size() > UndoRing::kSlots) pushed.erase(pushed.begin());
            }
            break;
        }
        case 1:
            WillPush();
            panel_command(document, static_cast<PanelCommand>(in.Below(6)), AnyTarget(in));
            break;
        case 2:
            WillPush();
            transform_field_command(document, AnyTarget(in), static_cast<TransformField>(in.Below(4)), Typed(in));
            break;
        case 3:
            WillPush();
            axis_title_command(document, AnyAxis(in), in.Text(40));
            break;
        case 4:
            WillPush();
            sample_location_command(document, AnyAxis(in), Typed(in));
            break;
        case 5:
        case 6: {
            const Target target = AnyTarget(in);
            WillPush();
            begin_drag(document);
            const std::vector<bool> order = NeighbourOrder(live, false);
            // Checked from a start in which every selected point is at or inside its unselected
            // neighbours: one already a rounding past another skews the clamp's bounds.
            bool in_order = true;
            for (std::size_t i = 0; i + 1 < live.count(); ++i)
                if (live.points[i].is_selected() != live.points[i + 1].is_selected() && !order[i]) in_order = false;
            const bool ordinary = in_order && Ordinary(live);
            // One kind of gesture per drag, as the view's current operation gives.
            const bool translating = in.Byte() & 1;
            for (std::uint32_t moves = 1 + in.Below(3); moves > 0; --moves) {
                if (translating)
                    drag_translate(document, target, in.SmallDouble(), in.SmallDouble());
                else
                    drag_scale(document, target, Factor(in), Factor(in), in.SmallDouble(), in.SmallDouble());
            }
            if (target == Target::Selection && ordinary) CheckNeighbours(order, live);
            break;
        }
        case 7: {
            WillPush();
            begin_drag(document);
            double x0 = in.SmallDouble(), x1 = in.SmallDouble(), y0 = in.SmallDouble(), y1 = in.SmallDouble();
            if (x1 < x0) std::swap(x0, x1);
            if (y1 < y0) std::swap(y0, y1);
            finish_rectangle_selection(document, {x0, x1, y0, y1}, static_cast<SelectionMode>(in.Below(3)));
            break;
        }
        default: {
            const bool undone = document.undo();
            if (undone != !pushed.empty()) std::abort();
            if (undone) {
                if (Bytes(live) != pushed.back()) std::abort();
                pushed.pop_back();
            }
        }
        }
        if (document.undo_ring().undo_count() != pushed.size()) std::abort();
        CheckRoundTrip(live);
    }
};

}  // namespace
}  // namespace tessaly

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    FuzzInput in(data, size);
    Session session;
    // The start: a function file of the length the first two bytes say, or the default one.
    const std::size_t file_length = std::min<std::size_t>(in.U16(), in.remaining());
    std::vector<std::uint8_t> file(file_length);
    for (auto& byte : file) byte = in.Byte();
    std::string error;
    parse_function(file, session.document.live(), error);
    if (session.document.live().count() > 64) return 0;  // long files are the reader target's work

    for (int step = 0; step < 48 && !in.empty(); ++step) session.Step(in);

    const std::filesystem::path path = FuzzScratchFolder() / "edited.func";
    CTessalyDoc loaded;
    if (!session.document.save(path, error) || !loaded.load(path, error)) std::abort();
    if (Bytes(loaded.live()) != Bytes(session.document.live()) || loaded.undo_ring().undo_count() != 0) std::abort();
    return 0;
}
