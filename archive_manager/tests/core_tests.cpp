// The archive manager's window-free parts: cells, sorting, the filter, titles, the four-button
// question, the recent document list and the messages of a failed delete.
#include "core/member_rows.h"
#include "core/messages.h"
#include "core/recent_documents.h"
#include "core/scripted_prompter.h"
#include "core/window_settings.h"
#include "core/archive_session.h"
#include "core/yes_no_all.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kelvane2;

namespace {

// A compressed-file header (mix byte 0, so nothing is scrambled) claiming `uncompressed`
// bytes, padded to `length` bytes.
std::vector<std::uint8_t> CompressedStub(std::uint32_t uncompressed, std::size_t length) {
    // Byte 0 is the mix byte and the three signature letters follow; the claimed size is then
    // stored lowest byte first, so 200 becomes the bytes 200, 0, 0, 0.
    std::vector<std::uint8_t> bytes = {0, 'z', 'I', 'G', std::uint8_t(uncompressed), std::uint8_t(uncompressed >> 8),
                                       std::uint8_t(uncompressed >> 16), std::uint8_t(uncompressed >> 24)};
    // resize pads the stub to exactly `length` bytes with 0x55; a length under 8 would cut the
    // header instead of padding it.
    bytes.resize(length, 0x55);
    return bytes;
}

// Collects the text of every column, 0 to kColumnCount - 1, so that a whole row can be compared in
// one EXPECT_EQ.
std::vector<std::string> Cells(const MemberRow& row) {
    std::vector<std::string> cells;
    for (int c = 0; c < kColumnCount; ++c) cells.push_back(CellText(row, c));
    return cells;
}

TEST(MemberCells, FromEntryAndPakBytes) {
    // The fake PAK is three regions laid end to end, and the trailing comments give each region's
    // byte range; the entries below point into these ranges by offset and length.
    std::vector<std::uint8_t> pak = CompressedStub(200, 50);               // 0..49
    const std::vector<std::uint8_t> empty_claim = CompressedStub(0, 12);  // 50..61
    pak.insert(pak.end(), empty_claim.begin(), empty_claim.end());
    // This region is five bytes that start with the signature letters but have no mix byte in
    // front, so it is too short to be a header; short.x is expected as not compressed, with its
    // stored size as the decompressed size.
    pak.insert(pak.end(), {'z', 'I', 'G', 1, 2});                          // 62..66
    // Stored size comes from the entry, and the decompressed size from the header when one is
    // found, otherwise from the stored size. The ratio is stored over decompressed: 50 of 200
    // gives " 25", and a claim of 0 gives "---". outside.y runs from 60 past the 67-byte buffer
    // and counts as not compressed. "a.b\\noext" has no extension because its only dot lies in the
    // folder part.
    const struct {
        PakEntry entry;
        std::vector<std::string> cells;
    } cases[] = {
        {{"data\\car.tga", 0, 50}, {"data\\car.tga", "tga", "50", "Yes", "200", " 25"}},
        {{"empty.bin", 50, 12}, {"empty.bin", "bin", "12", "Yes", "0", "---"}},
        {{"short.x", 62, 5}, {"short.x", "x", "5", "No", "5", "100"}},
        {{"a.b\\noext", 0, 7}, {"a.b\\noext", "", "7", "No", "7", "100"}},  // header cut off
        {{"outside.y", 60, 50}, {"outside.y", "y", "50", "No", "50", "100"}},
        {{"big", 0, 4000000000u}, {"big", "", "4000000000", "No", "4000000000", "100"}},
    };
    for (const auto& c : cases) {
        // Tags any failure with the member name, so the failing case can be told apart.
        SCOPED_TRACE(c.entry.name);
        EXPECT_EQ(Cells(MakeMemberRow(c.entry, pak)), c.cells);
    }
    // Ratios come from 64-bit values: 3 GB stored from 4 GB.
    const MemberRow huge{"h", 0, 3000000000u, 4000000000u, true, 1};
    // 3000000000 * 100 does not fit in 32 bits, but the cell still shows 75 percent. It is padded
    // to three characters like " 25".
    EXPECT_EQ(CellText(huge, kRatioColumn), " 75");
}

// The labels are compared byte for byte, trailing blanks included; for example the name label is
// "File Name" followed by 75 spaces.
TEST(MemberCells, ColumnLabelsCarryTheirBlanks) {
    const auto& columns = Columns();
    EXPECT_EQ(std::string(columns[kNameColumn].label), "File Name" + std::string(75, ' '));
    EXPECT_EQ(std::string(columns[kExtColumn].label), "Ext  ");
    EXPECT_EQ(std::string(columns[kSizeColumn].label), "Size" + std::string(16, ' '));
    EXPECT_EQ(std::string(columns[kCompressedColumn].label), "Compressed");
    EXPECT_EQ(std::string(columns[kDecompressedColumn].label), "Decompressed Size   ");
    EXPECT_EQ(std::string(columns[kRatioColumn].label), "Compression %");
    EXPECT_FALSE(columns[kExtColumn].right_aligned);
    EXPECT_TRUE(columns[kCompressedColumn].right_aligned);
}

// Returns only the rows the table shows now, after filter and sort, in display order.
std::vector<std::string> VisibleNames(const MemberTable& table) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < table.visible_count(); ++i) names.push_back(table.VisibleRow(i).name);
    return names;
}

// Each entry starts at offset 0 and Fill gets no PAK bytes, so no row can find a compressed header
// and the sizes are 100, 20, 3 and 20.
class Sorting : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<PakEntry> entries = {
            {"b.TGA", 0, 100}, {"A.txt", 0, 20}, {"c.tga", 0, 3}, {"a2.bin", 0, 20}};
        table.Fill(entries, {});
    }
    MemberTable table;
    // SortState keeps the last clicked column and its direction, and Click returns the order that
    // Sort applies.
    SortState state;
};

TEST_F(Sorting, FillIsByNameAndEachColumnFlipsOnItsOwn) {
    // Fill sorts by name ascending without regard to case, so "A.txt" comes before "a2.bin".
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"A.txt", "a2.bin", "b.TGA", "c.tga"}));
    // The first click on Size sorts ascending: 3, 20, 20, 100. A.txt and a2.bin tie at 20 and keep
    // their name order, so the sort is stable.
    table.Sort(state.Click(kSizeColumn));  // numerically: 100 after 20; ties keep their order
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"c.tga", "A.txt", "a2.bin", "b.TGA"}));
    // A second click on the same column flips it to descending: 100, then the two 20s still in
    // their earlier order, then 3.
    table.Sort(state.Click(kSizeColumn));
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"b.TGA", "A.txt", "a2.bin", "c.tga"}));
    // Another column starts ascending; letter case is ignored.
    table.Sort(state.Click(kExtColumn));
    // Extensions ascending without regard to case: bin, TGA, tga, txt. b.TGA and c.tga tie and
    // keep the order they had before.
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"a2.bin", "b.TGA", "c.tga", "A.txt"}));
    // A re-sort after a command keeps the order last applied.
    EXPECT_EQ(state.Current().column, kExtColumn);
    EXPECT_FALSE(state.Current().descending);
    table.Sort(state.Click(kSizeColumn));  // the Size column's third click: ascending again
    EXPECT_FALSE(state.Current().descending);
}

TEST_F(Sorting, FilterMatchesWildcardsOrPartsOfNames) {
    // A pattern with a wildcard must match the whole name, without regard to case, so "*.tga"
    // keeps both TGA rows.
    table.SetFilter("*.tga");
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"b.TGA", "c.tga"}));
    // Text without a wildcard matches any part of a name, ignoring case, so "A" keeps all four
    // rows.
    table.SetFilter("A");
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"A.txt", "a2.bin", "b.TGA", "c.tga"}));
    // "?" stands for exactly one character, so "?2*" needs '2' as the second letter.
    table.SetFilter("?2*");
    EXPECT_EQ(VisibleNames(table), (std::vector<std::string>{"a2.bin"}));
    table.Sort(state.Click(kNameColumn));  // sorting keeps the filter
    // visible_count counts the filtered rows and size counts every filled row.
    EXPECT_EQ(table.visible_count(), 1u);
    EXPECT_EQ(table.size(), 4u);
}

TEST(Titles, Formats) {
    // The archive size is shown in whole kilobytes rounded down: 5000 / 1024 = 4, 1023 gives 0,
    // and 5000000000 / 1024 gives 4882812. The title ends with a blank after "kb".
    EXPECT_EQ(ArchiveTitle("/d/cars.pak", 3, 5000), "Kelvane2 - /d/cars.pak 3 files 4kb ");
    EXPECT_EQ(ArchiveTitle("/d/x.pak", 0, 1023), "Kelvane2 - /d/x.pak 0 files 0kb ");
    EXPECT_EQ(ArchiveTitle("/d/x.pak", 1, 5000000000ull), "Kelvane2 - /d/x.pak 1 files 4882812kb ");
    EXPECT_EQ(NewArchiveTitle("/d/new.pak"), "Kelvane2 - /d/new.pak");
}

TEST(YesNoAll, AnswersForAllLastForOneCommand) {
    // ScriptedPrompter hands out the scripted answers in order and records every prompt it shows
    // in `shown`.
    ScriptedPrompter prompter;
    prompter.yes_no_all = {YesNoAllAnswer::kNo, YesNoAllAnswer::kYesToAll, YesNoAllAnswer::kNoToAll,
                           YesNoAllAnswer::kYes};
    // Within one question object, kYesToAll and kNoToAll are kept and returned as kYes or kNo for
    // later Asks, without showing a prompt.
    YesNoAllQuestion first(prompter, "Compress Query");
    EXPECT_EQ(first.Ask("Compress a"), YesNoAllAnswer::kNo);
    // The second scripted answer, kYesToAll, comes back as kYes.
    EXPECT_EQ(first.Ask("Compress b"), YesNoAllAnswer::kYes);
    EXPECT_EQ(first.Ask("Compress c"), YesNoAllAnswer::kYes);  // not asked
    YesNoAllQuestion second(prompter, "Compress Query");      // the next command asks again
    // A new object forgets the earlier "all" answer and takes the next scripted one, kNoToAll,
    // which is reported as kNo.
    EXPECT_EQ(second.Ask("Compress d"), YesNoAllAnswer::kNo);
    EXPECT_EQ(second.Ask("Compress e"), YesNoAllAnswer::kNo);  // not asked
    YesNoAllQuestion third(prompter, "Overwrite Query");
    EXPECT_EQ(third.Ask("x"), YesNoAllAnswer::kYes);
    // Once the script is used up, the prompter reports the window as closed.
    EXPECT_EQ(third.Ask("y"), YesNoAllAnswer::kClosed);  // the script ran out: closed
    // Five prompts were shown, for a, b, d, x and y; c and e were answered from the kept answer,
    // so shown[2] is "Compress d".
    ASSERT_EQ(prompter.shown.size(), 5u);
    EXPECT_EQ(prompter.shown[2].text, "Compress d");
    EXPECT_EQ(prompter.shown[3].caption, "Overwrite Query");
}

class RecentList : public FolderTest {
protected:
    RegistryStore Store() const { return RegistryStore(root / "registry.reg"); }
    // The key is opened afresh on each call, so its reads show what the list last wrote to the
    // store.
    std::optional<RegistryKey> Key() const { return RegistryKey::Open(kRecentListKey, Store()); }
};

TEST_F(RecentList, KeepsTheNewestAndCleansTheStore) {
    RecentDocumentList list(Store());
    list.Load();
    EXPECT_TRUE(list.MenuTexts().empty());
    // Without a stored count the list keeps four entries, newest first; each menu text gets an &
    // accelerator numbered from 1.
    for (const char* name : {"/a/1.pak", "/a/2.pak", "/a/3.pak", "/a/4.pak", "/a/5.pak"}) list.Add(name);
    EXPECT_EQ(list.MenuTexts(),
              (std::vector<std::string>{"&1 /a/5.pak", "&2 /a/4.pak", "&3 /a/3.pak", "&4 /a/2.pak"}));
    // Paths are compared without regard to case, so this one replaces "/a/3.pak" in place of
    // adding a fifth entry, and it keeps its new spelling.
    list.Add("/A/3.PAK");  // the same archive in other letters moves to the top
    EXPECT_EQ(*list.Entry(0), "/A/3.PAK");
    EXPECT_EQ(list.size(), 4u);

    auto key = Key();
    ASSERT_TRUE(key);
    // Entries are written as Document1 to DocumentN, newest first; /a/1.pak fell off the end, so
    // there is no Document5.
    EXPECT_EQ(key->ReadDword("DocumentCount"), 4u);
    EXPECT_EQ(key->ReadString("Document1"), "/A/3.PAK");
    EXPECT_EQ(key->ReadString("Document4"), "/a/2.pak");
    EXPECT_FALSE(key->ReadString("Document5"));

    // A second list loaded from the same store rebuilds the same menu.
    RecentDocumentList again(Store());
    again.Load();
    EXPECT_EQ(again.MenuTexts(), list.MenuTexts());
    // After Remove, the store is rewritten, and the freed last slot Document4 is deleted rather
    // than left behind.
    again.Remove("/a/5.pak");
    EXPECT_EQ(again.size(), 3u);
    EXPECT_FALSE(Key()->ReadString("Document4"));
}

TEST_F(RecentList, BoundsAndSpelling) {
    std::string error;
    // A hand-written DocumentCount of 1000 does not raise the maximum past kRecentCommandIds.
    auto key = RegistryKey::Create(kRecentListKey, error, Store());
    ASSERT_TRUE(key) << error;
    ASSERT_TRUE(key->WriteDword("DocumentCount", 1000, error));
    RecentDocumentList list(Store());
    list.Load();
    EXPECT_EQ(list.maximum(), kRecentCommandIds);

    // A path of 1 + 259 characters is refused and 1 + 258 is accepted: the limit leaves room for a
    // terminating zero.
    EXPECT_FALSE(list.Add("/" + std::string(259, 'x')));  // no room for its zero
    EXPECT_TRUE(list.Add("/" + std::string(258, 'x')));
    list.Add("/a/R&D.pak");
    // An ampersand in a path is doubled in the menu text, so it is shown as a letter instead of
    // marking an accelerator.
    EXPECT_EQ(list.MenuTexts()[0], "&1 /a/R&&D.pak");
    // Relative paths are stored absolute.
    list.Add("rel/x.pak");
    // A relative path is resolved against the current working directory before it is stored.
    EXPECT_EQ(*list.Entry(0), (std::filesystem::current_path() / "rel/x.pak").string());
    EXPECT_EQ(Key()->ReadDword("DocumentCount"), 16u);
}

TEST_F(RecentList, WindowSettingsRoundTripBesideTheExtractFolder) {
    std::string error;
    // The window settings share a key with the extract path, and saving them must leave that value
    // in place (see the check further down).
    auto key = RegistryKey::Create(kSettingsKey, error, Store());
    ASSERT_TRUE(key) << error;
    ASSERT_TRUE(key->WriteString(kExtractPathValue, "/x", error));
    // With only the extract path in the key, no window size is loaded.
    EXPECT_FALSE(LoadWindowSettings(Store()).size);

    WindowSettings settings;
    settings.size = WindowSize{640, 400};
    // The widths are 50 to 55, one per column.
    for (int column = 0; column < kColumnCount; ++column) settings.column_widths[std::size_t(column)] = 50 + column;
    ASSERT_TRUE(SaveWindowSettings(Store(), settings, error)) << error;
    const WindowSettings read = LoadWindowSettings(Store());
    EXPECT_EQ(read.size, (WindowSize{640, 400}));
    EXPECT_EQ(read.column_widths, settings.column_widths);
    EXPECT_EQ(key->ReadString(kExtractPathValue), "/x");

    // Values edited by hand out of bounds, or of another type, are passed over one by one.
    const std::vector<std::uint8_t> widths = {0, 0, 0, 0, 60, 0, 0, 0, 0, 0, 1, 0, 70, 0, 0, 0, 80, 0, 0, 0, 90, 0, 0, 0};
    ASSERT_TRUE(key->WriteBinary("ColumnWidths", widths, error));
    // A width of 20 makes the loaded size absent as a whole.
    ASSERT_TRUE(key->WriteDword("WindowWidth", 20, error));
    WindowSettings edited = LoadWindowSettings(Store());
    EXPECT_FALSE(edited.size);
    EXPECT_EQ(edited.column_widths, (std::array<std::optional<int>, kColumnCount>{std::nullopt, 60, std::nullopt, 70, 80, 90}));
    // A string stored under ColumnWidths has the wrong type, so none of the widths is loaded.
    ASSERT_TRUE(key->WriteString("ColumnWidths", "wide", error));
    edited = LoadWindowSettings(Store());
    EXPECT_FALSE(edited.column_widths[1]);
}

// Sets only the failing step and the member; `committed` keeps its default, and the second loop
// below sets it.
RebuildResult Failed(RebuildStep step, std::string member = {}) {
    RebuildResult result;
    result.failed_step = step;
    result.member = std::move(member);
    return result;
}

TEST(DeleteMessages, FailuresBeforeTheSwitchKeepEverything) {
    const std::string pak = "/d/cars.pak", dir = "/d/cars.dir";
    const struct {
        RebuildResult result;
        const char* caption;
        std::string text;
    } cases[] = {
        {Failed(RebuildStep::kReadArchive), "Open Error", "Failed to open PAK file /d/cars.pak."},
        {Failed(RebuildStep::kCheckWritable), "Delete Error",
         "/d/cars.pak is a read only PAK file.\nCannot delete files."},
        {Failed(RebuildStep::kWriteNewPak, "sub\\a.tga"), "Delete Error",
         "Failed to add file sub\\a.tga to temporary PAK file!\nNo files will be deleted."},
        {Failed(RebuildStep::kWriteNewPak), "Delete Error",
         "Failed to open temporary PAK file (/d/cars.pak.rebuilt) for read!\nNo files will be deleted."},
        {Failed(RebuildStep::kWriteNewDir), "Delete Error",
         "Failed to open temporary DIR file (/d/cars.dir.rebuilt) for read!\nNo files will be deleted."},
        {Failed(RebuildStep::kCommit), "Delete Error",
         "Failed to open PAK file (/d/cars.pak) for write!\nNo files will be deleted."},
    };
    // Before the switch, each step has its own text. kReadArchive uses the "Open Error" caption.
    // kWriteNewPak names the member when one is set, and otherwise names the temporary PAK, which
    // is the archive path with ".rebuilt" appended.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MessageText message = DeleteFailureMessage(c.result, pak, dir);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_EQ(message.text, c.text);
    }
    // Once `committed` is true, every step listed here gives the same text, naming both ".rebuilt"
    // files to copy by hand.
    for (RebuildStep step : {RebuildStep::kCommit, RebuildStep::kReplacePak, RebuildStep::kReplaceDir,
                             RebuildStep::kFinish}) {
        RebuildResult committed = Failed(step);
        committed.committed = true;
        const MessageText message = DeleteFailureMessage(committed, pak, dir);
        EXPECT_EQ(message.text,
                  "Failed to open DIR file (/d/cars.dir) for write!\nThe new PAK and DIR files will have "
                  "to be copied manually\nThe files are /d/cars.pak.rebuilt and /d/cars.dir.rebuilt.");
    }
}

}  // namespace
