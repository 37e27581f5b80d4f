// CTessalyDoc: one open function, its undo ring and its file.
//
// The document owns the live function and 100 snapshot slots. Every edit pushes a
// snapshot of the whole function before it changes anything; undo restores the most
// recent one. There is no redo. The 101st push overwrites the oldest snapshot.
// A drag computes its result from last_snapshot(), the state saved by the latest push.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "core/function_data.h"

namespace tessaly {

class UndoRing {
public:
    static constexpr std::size_t kSlots = 100;

    UndoRing();
    // Copies `live` into the slot at the write position and advances it.
    void push(const CFunctionData& live);
    // Restores the latest snapshot into `live`; false (and `live` untouched) when none is left.
    bool undo(CFunctionData& live);
    // The slot just before the write position (slot 99 when it is 0).
    const CFunctionData& last_snapshot() const;
    void forget_all() { undo_count_ = 0; }

    std::size_t undo_count() const { return undo_count_; }
    std::size_t write_position() const { return write_position_; }

private:
    std::size_t previous_slot() const { return write_position_ == 0 ? kSlots - 1 : write_position_ - 1; }

    std::unique_ptr<std::array<CFunctionData, kSlots>> slots_;
    std::size_t write_position_ = 0;
    std::size_t undo_count_ = 0;
};

class CTessalyDoc {
public:
    CTessalyDoc() = default;  // a new document: the default function, nothing to undo

    CFunctionData& live() { return live_; }
    const CFunctionData& live() const { return live_; }

    void push_snapshot() { undo_.push(live_); }
    bool undo() { return undo_.undo(live_); }
    const CFunctionData& last_snapshot() const { return undo_.last_snapshot(); }
    const UndoRing& undo_ring() const { return undo_; }

    // Replaces the live function with the file's; on failure the document is unchanged and
    // `error` names the file and the problem. A successful load forgets every snapshot, so
    // undo never crosses a load.
    bool load(const std::filesystem::path& path, std::string& error);
    // Writes the live function through a temporary file renamed over `path`.
    bool save(const std::filesystem::path& path, std::string& error) const;

private:
    CFunctionData live_;
    UndoRing undo_;
};

}  // namespace tessaly
