/*
 * Builds the member list's rows from an archive's entries, formats their cells and keeps a sorted,
 * filtered view of them. Fill makes a MemberRow for each entry, reading any compressed-file header
 * from the PAK bytes, then sorts by name. Sort never moves a row: it stable-sorts the index vector
 * order_ with CompareRows. ApplyFilter then copies the matching indices into visible_. Because
 * rows_ stays put, an index names the same row through every sort and filter. Both Sort and
 * SetFilter end in ApplyFilter, so visible_ always follows order_.
 */
#include "core/member_rows.h"

#include "archive/compressed_file.h"
#include "common/wildcard_search.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>

namespace kelvane2 {

namespace {

// Folds A-Z only, as member lookups do, so the order is the same in every locale.
struct FoldTable {
    // Built once; only the bytes 'A' to 'Z' map to lower case, and every other byte, including
    // those above 127, maps to itself.
    std::array<unsigned char, 256> folded{};
    FoldTable() {
        for (int c = 0; c < 256; ++c)
            folded[std::size_t(c)] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
};
const FoldTable kFold;

// A three-way compare without subtraction, so unsigned sizes cannot wrap: 1 - 2 as uint32 would be
// huge, not negative.
template <typename T>
int CompareNumbers(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// Compares byte by byte through the fold table; when one name is a prefix of the other, the
// shorter sorts first, e.g. "car" before "car.tga".
int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = kFold.folded[static_cast<unsigned char>(a[i])];
        const unsigned char y = kFold.folded[static_cast<unsigned char>(b[i])];
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Built on first call, in the order of the Column enum, so Columns()[kSizeColumn] is the Size
// column.
const std::array<ColumnSpec, kColumnCount>& Columns() {
    static const std::array<ColumnSpec, kColumnCount> columns = {{
        {"File Name                                                                           ",
         false, SortKind::kText},
        {"Ext  ", false, SortKind::kText},
        {"Size                ", true, SortKind::kInteger},
        {"Compressed", true, SortKind::kText},
        {"Decompressed Size   ", true, SortKind::kInteger},
        {"Compression %", true, SortKind::kInteger},
    }};
    return columns;
}

MemberRow MakeMemberRow(const PakEntry& entry, std::span<const std::uint8_t> pak) {
    // Starts as a stored member: uncompressed equals length, so the Decompressed cell shows the
    // stored size until a header says otherwise.
    MemberRow row{entry.name, entry.offset, entry.length, entry.length, false, 0};
    const std::string_view extension = MemberExtension(row.name);
    // The extension's start is found as an offset of the view into row.name, and it is name.size()
    // when there is none, so the Ext sort compares an empty tail; "tex\\car.tga" gives 8.
    row.extension = static_cast<std::uint16_t>(extension.empty() ? row.name.size()
                                                                 : extension.data() - row.name.data());
    // Checked in 64 bits so that offset + length cannot wrap; a member outside the PAK, or any
    // member when pak is empty, stays uncompressed.
    if (std::uint64_t{entry.offset} + entry.length > pak.size()) return row;
    std::uint32_t uncompressed = 0;
    // Only a header that ParseCompressedHeader accepts marks the row compressed and supplies its
    // uncompressed size.
    if (ParseCompressedHeader(pak.subspan(entry.offset, entry.length), uncompressed)) {
        row.compressed = true;
        row.uncompressed = uncompressed;
    }
    return row;
}

std::string_view MemberExtension(std::string_view name) {
    // Only the part after the last backslash counts, so a dot in a folder name gives no extension:
    // "v1.2\\readme" yields an empty view.
    const std::size_t part = name.find_last_of('\\');
    const std::string_view last = part == std::string_view::npos ? name : name.substr(part + 1);
    const std::size_t dot = last.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

// 300 stored bytes of 1200 give 25; the double result is truncated toward zero, so 2 of 3 gives
// 66.
std::int64_t CompressionPercent(const MemberRow& row) {
    if (!row.compressed) return 100;
    if (row.uncompressed == 0) return -1;
    return static_cast<std::int64_t>(static_cast<double>(row.length) /
                                     static_cast<double>(row.uncompressed) * 100.0);
}

std::string CellText(const MemberRow& row, int column) {
    // 32 bytes hold any uint32 or int64 in decimal with its terminator.
    char text[32];
    switch (column) {
        case kNameColumn:
            return row.name;
        case kExtColumn:
            return std::string(MemberExtension(row.name));
        case kSizeColumn:
            std::snprintf(text, sizeof text, "%" PRIu32, row.length);
            return text;
        case kCompressedColumn:
            return row.compressed ? "Yes" : "No";
        case kDecompressedColumn:
            std::snprintf(text, sizeof text, "%" PRIu32, row.uncompressed);
            return text;
        case kRatioColumn: {
            const std::int64_t percent = CompressionPercent(row);
            // -1 comes only from a header that claims zero uncompressed bytes.
            if (percent < 0) return "---";
            // The width 3 pads short numbers with blanks, so 7 becomes "  7".
            std::snprintf(text, sizeof text, "%3" PRId64, percent);
            return text;
        }
        default:
            return {};
    }
}

// An out-of-range column changes nothing. Otherwise the column's stored direction is applied and
// then flipped, so repeated clicks on Size give ascending, descending, ascending. Each column
// keeps its own flag.
SortOrder SortState::Click(int column) {
    if (column < 0 || column >= kColumnCount) return current_;
    current_ = {column, next_descending_[column]};
    next_descending_[column] = !next_descending_[column];
    return current_;
}

int CompareRows(const MemberRow& a, const MemberRow& b, int column) {
    switch (column) {
        case kNameColumn:
            return CompareIgnoringCase(a.name, b.name);
        case kExtColumn:
            // Compares only the tail that starts at the stored extension offset; the min keeps an
            // offset past the end from reaching substr.
            return CompareIgnoringCase(std::string_view(a.name).substr(std::min<std::size_t>(a.extension, a.name.size())),
                                       std::string_view(b.name).substr(std::min<std::size_t>(b.extension, b.name.size())));
        case kSizeColumn:
            return CompareNumbers(a.length, b.length);
        case kCompressedColumn:
            // Compares the shown texts, so in ascending order "No" sorts before "Yes".
            return CompareIgnoringCase(a.compressed ? "Yes" : "No", b.compressed ? "Yes" : "No");
        case kDecompressedColumn:
            return CompareNumbers(a.uncompressed, b.uncompressed);
        case kRatioColumn:
            // A ratio of -1 sorts before every real percentage in ascending order.
            return CompareNumbers(CompressionPercent(a), CompressionPercent(b));
        default:
            return 0;
    }
}

void MemberTable::Fill(std::span<const PakEntry> entries, std::span<const std::uint8_t> pak) {
    // Clear also empties order_, so Sort below rebuilds the identity order 0..n-1 for the new
    // rows.
    Clear();
    rows_.reserve(entries.size());
    for (const PakEntry& entry : entries) rows_.push_back(MakeMemberRow(entry, pak));
    Sort({kNameColumn, false});
}

void MemberTable::Clear() {
    rows_.clear();
    order_.clear();
    visible_.clear();
}

void MemberTable::Sort(SortOrder order) {
    // order_ is reset only when the row count differs. Otherwise the stable sort starts from the
    // previous order, so rows that compare equal keep their order from the last sort.
    if (order_.size() != rows_.size()) {
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), 0u);
    }
    const int column = order.column;
    const std::vector<MemberRow>& rows = rows_;
    // Descending uses > rather than reversing the result, so equal rows keep the same relative
    // order in both directions.
    if (order.descending)
        std::stable_sort(order_.begin(), order_.end(), [&rows, column](std::uint32_t a, std::uint32_t b) {
            return CompareRows(rows[a], rows[b], column) > 0;
        });
    else
        std::stable_sort(order_.begin(), order_.end(), [&rows, column](std::uint32_t a, std::uint32_t b) {
            return CompareRows(rows[a], rows[b], column) < 0;
        });
    // visible_ holds copies of order_'s indices, so it is rebuilt after every reorder.
    ApplyFilter();
}

void MemberTable::SetFilter(std::string pattern) {
    filter_ = std::move(pattern);
    ApplyFilter();
}

void MemberTable::ApplyFilter() {
    visible_.clear();
    if (filter_.empty()) {
        visible_ = order_;
        return;
    }
    // A filter without * or ? is wrapped as *text*, so "car" matches "data\\car.tga"; with a
    // wildcard the pattern is used as given, so "*.tga" must match the whole name.
    const bool wild = filter_.find_first_of("*?") != std::string::npos;
    const std::string pattern = wild ? filter_ : "*" + filter_ + "*";
    for (std::uint32_t i : order_)
        if (WildcardMatch(pattern, rows_[i].name)) visible_.push_back(i);
}

}  // namespace kelvane2
