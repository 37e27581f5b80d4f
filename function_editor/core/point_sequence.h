// PointSequence: the ordered list of a function's points.
//
// Records live in blocks of up to 2 x kBlockRecords records, so inserting or erasing at
// any index moves at most one block's records plus one offset per block, and index access
// is a binary search over the block offsets. Appending fills blocks of kBlockRecords
// records (4096 bytes), as the function editor has always grouped its points.
//
// Copies share their blocks: copying a sequence copies one pointer per block, and a block is
// duplicated only when one of its holders changes it (copy on write). So the editor's 100 undo
// snapshots of a big function cost little more than the blocks that edits actually touched.
//
// generation(): a number that changes whenever the records may have changed (every change
// and every writable() access takes a fresh one) and that copies share; two sequences with
// the same generation hold the same records. Drawing uses it to keep work between redraws.
//
// Contract: indices must be < size() (insert: <= size()); breaking that is a caller bug
// caught by an assert. The sequence never sorts or checks the records it holds.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/function_point.h"

namespace tessaly {

class PointSequence {
public:
    static constexpr std::size_t kBlockRecords = 128;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const FunctionPoint& operator[](std::size_t index) const;
    // The record to change in place; its block stops being shared first. Reading goes through
    // operator[], which is const only, so that a read never costs a copy of a shared block.
    FunctionPoint& writable(std::size_t index);

    // Inserts `point` before position `index` (index == size() appends).
    void insert(std::size_t index, const FunctionPoint& point);
    void push_back(const FunctionPoint& point);
    // Removes every record for which `remove` is true, keeping the order of the rest.
    void erase_if(const std::function<bool(const FunctionPoint&)>& remove);
    void clear();

    // Calls `visit` on every record in order; cheaper than indexing in a loop.
    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (const auto& block : blocks_)
            for (const auto& point : *block) visit(point);
    }
    // From the last record to the first.
    template <typename Visit>
    void for_each_reverse(Visit&& visit) const {
        for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block)
            for (auto point = (*block)->rbegin(); point != (*block)->rend(); ++point) visit(*point);
    }
    // Calls `update` on a copy of every record in order and stores the copy back only where
    // `update` changed a byte of it, so blocks it leaves alone stay shared with the snapshots
    // (selecting ten points of a million copies one block, not all of them).
    template <typename Update>
    void update_each(Update&& update) {
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const Block* block = blocks_[b].get();
            for (std::size_t i = 0; i < block->size(); ++i) {
                FunctionPoint point = (*block)[i];
                update(point);
                if (std::memcmp(&point, &(*block)[i], sizeof point) == 0) continue;
                Block& own = writable_block(b);
                own[i] = point;
                block = &own;
            }
        }
    }

    std::uint64_t generation() const { return generation_; }

    std::vector<FunctionPoint> to_vector() const;

    friend bool operator==(const PointSequence& a, const PointSequence& b);

private:
    struct Location {
        std::size_t block;
        std::size_t offset;
    };
    using Block = std::vector<FunctionPoint>;
    Location locate(std::size_t index) const;
    void split_block(std::size_t block);
    void rebuild_starts(std::size_t from_block);
    // The block, unshared first when another sequence holds it too; takes a new generation.
    Block& writable_block(std::size_t block);
    void touch();

    std::vector<std::shared_ptr<Block>> blocks_;
    std::uint64_t generation_ = 0;
    std::vector<std::size_t> starts_;  // starts_[b]: index of the first record of block b
    std::size_t size_ = 0;
};

}  // namespace tessaly
