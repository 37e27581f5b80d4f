// The archive manager's member list without a window: one row per member with its six cells,
// the columns' labels and sort kinds, sorting with each column's own direction, and a name
// filter.
//
//   MemberTable table;
//   table.Fill(pak.ListEntries(), pak.pak_bytes());   // rows in ascending name order
//   table.Sort(sort_state.Click(kSizeColumn));         // header click: ascending, then descending
//   table.SetFilter("*.tga");                          // visible rows only
//   std::string cell = CellText(table.VisibleRow(0), kRatioColumn);
//
// Sizes are unsigned 32-bit as the archive stores them and are shown unsigned; ratios are
// computed in floating point from 64-bit values. A member whose compressed-file header claims
// 0 uncompressed bytes has no ratio: its cell reads "---" and it sorts before every ratio.
#pragma once

#include "archive/dir_tree.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane2 {

enum Column : int {
    kNameColumn = 0,
    kExtColumn,
    kSizeColumn,
    kCompressedColumn,
    kDecompressedColumn,
    kRatioColumn,
    kColumnCount,
};

enum class SortKind { kText, kInteger };

struct ColumnSpec {
    const char* label;  // as stored: its trailing blanks set the column's width
    bool right_aligned;
    SortKind sort_kind;
};

const std::array<ColumnSpec, kColumnCount>& Columns();

struct MemberRow {
    std::string name;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;        // bytes stored in the PAK
    std::uint32_t uncompressed = 0;  // from the compressed-file header, else `length`
    bool compressed = false;
    std::uint16_t extension = 0;     // where the extension starts in `name` (its size: none)
};

// The row of `entry`; `pak` is the whole PAK (empty when it could not be read: the row is then
// taken as not compressed). A member shorter than 8 bytes, or lying outside `pak`, is never
// compressed.
MemberRow MakeMemberRow(const PakEntry& entry, std::span<const std::uint8_t> pak);

// The extension of a member name without its dot, from the last dot of the last `\` part;
// empty when there is none.
std::string_view MemberExtension(std::string_view name);

// Compression %: 100 for a member stored as it is, length / uncompressed * 100 truncated for a
// compressed one, -1 when the header claims 0 uncompressed bytes.
std::int64_t CompressionPercent(const MemberRow& row);

std::string CellText(const MemberRow& row, int column);

// Which column the rows are sorted by and in which direction.
struct SortOrder {
    int column = kNameColumn;
    bool descending = false;
};

// Each column keeps the direction its next header click applies; all start ascending and
// flip with every click. Current() is the order last applied, which the re-sort after a
// command keeps, so the rows stay in the order the user sees.
class SortState {
public:
    SortOrder Click(int column);
    SortOrder Current() const { return current_; }

private:
    std::array<bool, kColumnCount> next_descending_{};
    SortOrder current_;
};

// Negative, zero or positive as `a` sorts before, with or after `b`, letters A-Z folded to
// lower case (as member lookups do, the same in every locale), other bytes compared unsigned.
int CompareIgnoringCase(std::string_view a, std::string_view b);

// Negative, zero or positive as `a` sorts before, with or after `b` in `column`, ascending.
int CompareRows(const MemberRow& a, const MemberRow& b, int column);

// The rows of one archive, and those of them the filter lets through, in display order.
class MemberTable {
public:
    // Replaces every row by the members of `entries`, in ascending name order.
    void Fill(std::span<const PakEntry> entries, std::span<const std::uint8_t> pak);
    void Clear();
    // Stable: rows that compare equal keep their order.
    void Sort(SortOrder order);

    // Keeps the rows whose names match `pattern` (Windows wildcards, letter case ignored); a
    // pattern without `*` or `?` matches names that contain it. Empty shows every row.
    void SetFilter(std::string pattern);
    const std::string& filter() const { return filter_; }

    std::size_t size() const { return rows_.size(); }
    std::size_t visible_count() const { return visible_.size(); }
    const MemberRow& VisibleRow(std::size_t index) const { return rows_[visible_[index]]; }
    // Which row is shown at `index`: stays with the row through sorts and filters.
    std::uint32_t VisibleRowId(std::size_t index) const { return visible_[index]; }

private:
    void ApplyFilter();

    // Rows stay where Fill put them; sorting orders indices, so no row moves.
    std::vector<MemberRow> rows_;
    std::vector<std::uint32_t> order_;    // indices into rows_, in display order
    std::vector<std::uint32_t> visible_;  // the indices of order_ that the filter lets through
    std::string filter_;
};

}  // namespace kelvane2
