/*
 * Implements the fixed ring of whole-function snapshots and the document's load and save, which
 * hand the live function to the function-file reader and writer.
 */
#include "core/document.h"

#include "core/function_file.h"

namespace tessaly {

UndoRing::UndoRing() : slots_(std::make_unique<std::array<CFunctionData, kSlots>>()) {}

void UndoRing::push(const CFunctionData& live) {
    (*slots_)[write_position_] = live;
    write_position_ = (write_position_ + 1) % kSlots;
    // The count stops at kSlots, while the write position keeps wrapping and overwrites the oldest
    // slot.
    if (undo_count_ < kSlots) ++undo_count_;
}

bool UndoRing::undo(CFunctionData& live) {
    if (undo_count_ == 0) return false;
    --undo_count_;
    // The write position names the next free slot, so it steps back first; from position 0 the
    // restored slot is 99.
    write_position_ = previous_slot();
    live = (*slots_)[write_position_];
    return true;
}

const CFunctionData& UndoRing::last_snapshot() const { return (*slots_)[previous_slot()]; }

bool CTessalyDoc::load(const std::filesystem::path& path, std::string& error) {
    if (!load_function_file(path, live_, error)) return false;
    undo_.forget_all();
    return true;
}

bool CTessalyDoc::save(const std::filesystem::path& path, std::string& error) const {
    return save_function_file(path, live_, error);
}

}  // namespace tessaly
