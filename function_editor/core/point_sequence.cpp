/*
 * Implements the blocked, copy-on-write point list: blocks_ holds shared vectors of records,
 * starts_ the index of each block's first record, size_ the total. Every change goes through
 * writable_block, which takes a fresh generation and unshares the block before it is written.
 * After block sizes change, rebuild_starts must run from the first changed block, because locate's
 * binary search over starts_ needs them exact.
 */
#include "core/point_sequence.h"

#include <algorithm>

namespace tessaly {

namespace {
// One counter for all sequences, so a generation is never handed out twice; copies share a value
// only because generation_ is copied with them.
std::uint64_t next_generation() {
    static std::uint64_t last = 0;  // the editor changes functions on one thread only
    return ++last;
}
}  // namespace

void PointSequence::touch() { generation_ = next_generation(); }

PointSequence::Block& PointSequence::writable_block(std::size_t block) {
    touch();
    // use_count above 1 means a snapshot holds this block too; copying it leaves the snapshot's
    // records untouched. The generation changes even when nothing had to be copied.
    std::shared_ptr<Block>& held = blocks_[block];
    // The copy is no larger than the records: a snapshot's unshared block costs its 4096
    // bytes, and the rare insert into it grows it then.
    if (held.use_count() > 1) held = std::make_shared<Block>(*held);
    return *held;
}

PointSequence::Location PointSequence::locate(std::size_t index) const {
    assert(index < size_);
    // The last block whose first record is at or before `index`.
    auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    std::size_t block = static_cast<std::size_t>(after - starts_.begin()) - 1;
    return {block, index - starts_[block]};
}

const FunctionPoint& PointSequence::operator[](std::size_t index) const {
    Location at = locate(index);
    return (*blocks_[at.block])[at.offset];
}

FunctionPoint& PointSequence::writable(std::size_t index) {
    Location at = locate(index);
    return writable_block(at.block)[at.offset];
}

// starts_ is resized first because blocks may just have been added or removed; from block 0 the
// count restarts at 0, otherwise it continues after the previous block.
void PointSequence::rebuild_starts(std::size_t from_block) {
    starts_.resize(blocks_.size());
    std::size_t next = from_block == 0 ? 0 : starts_[from_block - 1] + blocks_[from_block - 1]->size();
    for (std::size_t b = from_block; b < blocks_.size(); ++b) {
        starts_[b] = next;
        next += blocks_[b]->size();
    }
}

// A block of 256 records becomes two of 128, each reserved for 256 so the next inserts do not
// reallocate; the caller must rebuild starts_ afterwards.
void PointSequence::split_block(std::size_t block) {
    Block& full = writable_block(block);
    auto tail = std::make_shared<Block>(full.begin() + static_cast<std::ptrdiff_t>(kBlockRecords), full.end());
    full.resize(kBlockRecords);
    full.reserve(2 * kBlockRecords);
    tail->reserve(2 * kBlockRecords);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(tail));
}

void PointSequence::push_back(const FunctionPoint& point) {
    // A new last block begins at index size_, so its start is appended directly and no rebuild is
    // needed.
    if (blocks_.empty() || blocks_.back()->size() >= kBlockRecords) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->reserve(kBlockRecords);
        starts_.push_back(size_);
    }
    writable_block(blocks_.size() - 1).push_back(point);
    ++size_;
}

void PointSequence::insert(std::size_t index, const FunctionPoint& point) {
    assert(index <= size_);
    if (index == size_) {
        push_back(point);
        return;
    }
    Location at = locate(index);
    Block& block = writable_block(at.block);
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(at.offset), point);
    ++size_;
    // Splitting at 2 x kBlockRecords keeps every block at most 255 records after an insert.
    if (block.size() >= 2 * kBlockRecords) split_block(at.block);
    rebuild_starts(at.block);
}

void PointSequence::erase_if(const std::function<bool(const FunctionPoint&)>& remove) {
    std::size_t first_changed = blocks_.size();
    // The generation changes even when nothing matches. remove is called twice on records of
    // matching blocks, so it must give the same answer both times.
    touch();
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        // Blocks with no match are skipped before writable_block, so they stay shared with
        // snapshots.
        if (std::none_of(blocks_[b]->begin(), blocks_[b]->end(), remove)) continue;
        Block& block = writable_block(b);
        auto kept_end = std::remove_if(block.begin(), block.end(), remove);
        if (kept_end != block.end()) {
            size_ -= static_cast<std::size_t>(block.end() - kept_end);
            block.erase(kept_end, block.end());
            first_changed = std::min(first_changed, b);
        }
    }
    if (first_changed == blocks_.size()) return;
    // Repacks when the records fill less than a quarter of the block slots: 300 records in 10
    // blocks (1280 slots) give 1200 < 1280 and become 3 blocks, at the cost of sharing nothing
    // with snapshots.
    if (size_ * 4 < blocks_.size() * kBlockRecords) {
        // Mostly empty blocks would slow every lookup down: pack them full again.
        std::vector<FunctionPoint> all = to_vector();
        clear();
        for (const auto& point : all) push_back(point);
        return;
    }
    // Empty blocks are dropped so that no start repeats; first_changed is clamped since blocks_
    // may now be shorter.
    std::erase_if(blocks_, [](const auto& block) { return block->empty(); });
    rebuild_starts(std::min(first_changed, blocks_.size()));
}

void PointSequence::clear() {
    touch();
    blocks_.clear();
    starts_.clear();
    size_ = 0;
}

std::vector<FunctionPoint> PointSequence::to_vector() const {
    std::vector<FunctionPoint> all;
    all.reserve(size_);
    for_each([&](const FunctionPoint& point) { all.push_back(point); });
    return all;
}

bool operator==(const PointSequence& a, const PointSequence& b) {
    if (a.size_ != b.size_) return false;
    // An equal generation means the records were shared or copied unchanged, so no record
    // comparison is needed.
    if (a.generation_ == b.generation_) return true;
    // Block boundaries may differ between equal sequences; compare record by record.
    std::vector<FunctionPoint> left = a.to_vector();
    std::vector<FunctionPoint> right = b.to_vector();
    return left == right;
}

}  // namespace tessaly
