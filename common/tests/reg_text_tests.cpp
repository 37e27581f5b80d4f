/*
 * Exercises the registry text format in both directions. FormatRegistryText turns a
 * RegistryDocument into export text, and ParseRegistryText reads it back or fills an error string
 * that names the line. The tests fix the exact output layout and require every value to survive a
 * format-then-parse round trip unchanged. They check that key and value names match without regard
 * to letter case and keep their first spelling, and that keys come out parents first with siblings
 * sorted by name. They also require loosely written input from other tools to be accepted, and any
 * malformed or truncated input to either parse or fail with a message.
 */
#include "common/reg_text.h"

#include <gtest/gtest.h>

namespace {

// Builds a string value whose bytes come from RegistryStringData, so tests compare against
// whatever byte form that helper produces instead of spelling the bytes out.
RegistryValue Text(std::string name, std::string_view text)
{
    return {std::move(name), kRegSz, RegistryStringData(text)};
}

// Formats and then parses, so any difference between the result and the input is a loss in one
// direction or the other. On a parse failure the expectation prints both the error and the text,
// and an empty document is returned so the caller's checks fail instead of dereferencing nothing.
RegistryDocument RoundTrip(const RegistryDocument& document)
{
    std::string error;
    const std::string text = FormatRegistryText(document);
    std::optional<RegistryDocument> parsed = ParseRegistryText(text, error);
    EXPECT_TRUE(parsed) << error << "\n" << text;
    return parsed.value_or(RegistryDocument());
}

TEST(RegistryTextTest, WritesTheExportFormat)
{
    RegistryDocument document;
    // Creating a deep key also creates each missing ancestor, which is why the expected output
    // lists Software and the two intermediate keys as empty sections ahead of it.
    RegistryKeyData& settings =
        document.CreateKey("HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\1");
    // The C++ literal holds C:\data\"out"; in the expected line each backslash and quote is
    // preceded by one more backslash.
    settings.SetValue(Text("ExtractPath", "C:\\data\\\"out\""));
    settings.SetValue({"AutoLOD1", kRegBinary, {0x00, 0x00, 0x80, 0xbf}});
    settings.SetValue({"DocumentCount", kRegDword, {0x04, 0x00, 0x00, 0x00}});
    // An empty name is the key's default value and is written as @ instead of a quoted name.
    settings.SetValue(Text("", "default"));

    // Binary is written as hex: followed by comma-separated lowercase byte pairs. A four-byte
    // dword is written as dword: with eight hex digits, most significant first, so bytes 04 00 00
    // 00 give 00000004. Values keep their insertion order, and every section ends with a blank
    // line.
    EXPECT_EQ(FormatRegistryText(document),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Velmar Games]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Velmar Games\\Kelvane2\\1]\n"
              "\"ExtractPath\"=\"C:\\\\data\\\\\\\"out\\\"\"\n"
              "\"AutoLOD1\"=hex:00,00,80,bf\n"
              "\"DocumentCount\"=dword:00000004\n"
              "@=\"default\"\n"
              "\n");
}

// Every value must come back exactly: type, bytes and name.
TEST(RegistryTextTest, AwkwardValuesSurviveARoundTrip)
{
    // Multiplying by 7 and truncating to a byte gives a varied pattern; for example, index 40
    // gives 280 - 256 = 24.
    std::vector<std::uint8_t> long_binary(300);
    for (std::size_t i = 0; i < long_binary.size(); ++i)
        long_binary[i] = static_cast<std::uint8_t>(i * 7);
    // Besides text full of characters the format uses as syntax and bytes above 127, the list
    // holds data that is not a well-formed string or dword: a two-byte dword, and string data with
    // a zero in the middle, with no final zero, or with no bytes at all. The test requires each to
    // come back with its exact type and bytes.
    const std::vector<RegistryValue> values = {
        Text("empty", ""),
        Text("backslashes", "\\\\server\\share\\"),
        Text("quotes", "\"\"say \"hi\"\""),
        Text("line ends", "one\ntwo\r\nthree\r"),
        Text("looks like syntax", "\"x\"=dword:1\n[HKEY_CURRENT_USER\\evil]\n;comment"),
        Text("high bytes", "caf\xe9 \xff\xfe"),
        Text("name with \"quote\" and \\", "v"),
        {"empty binary", kRegBinary, {}},
        {"long binary", kRegBinary, long_binary},
        {"dword max", kRegDword, {0xff, 0xff, 0xff, 0xff}},
        {"short dword", kRegDword, {0x01, 0x02}},
        {"text with zero inside", kRegSz, {'a', 0, 'b', 0}},
        {"text without zero", kRegSz, {'a', 'b'}},
        {"text with no bytes", kRegSz, {}},
        {"qword", kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"multi", kRegMultiSz, {'a', 0, 'b', 0, 0}},
    };
    RegistryDocument document;
    // Brackets and an equals sign in the key name must not be mistaken for section or value syntax
    // when the text is read back.
    RegistryKeyData& key = document.CreateKey("HKEY_CURRENT_USER\\Software\\Odd [name] = here");
    for (const RegistryValue& value : values)
        key.SetValue(value);

    const RegistryDocument back = RoundTrip(document);
    const RegistryKeyData* back_key = back.FindKey("HKEY_CURRENT_USER\\Software\\Odd [name] = here");
    ASSERT_NE(back_key, nullptr);
    for (const RegistryValue& value : values) {
        // Labels any failure inside this iteration with the value's name.
        SCOPED_TRACE(value.name);
        const RegistryValue* found = back_key->FindValue(value.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, value);
    }
    // Comparing the whole document also catches extra keys or values that the parse might have
    // added.
    EXPECT_EQ(back, document);
}

TEST(RegistryTextTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    RegistryDocument document;
    document.CreateKey("HKEY_CURRENT_USER\\Software\\Velmar Games");
    bool created = false;
    // Each path component is matched ignoring case. Existing ancestors keep their stored spelling,
    // and only the new last component takes the spelling given here. The created flag reports
    // whether a new key was made.
    RegistryKeyData& key = document.CreateKey("hkey_current_user\\SOFTWARE\\velmar games\\App", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(key.path, "HKEY_CURRENT_USER\\Software\\Velmar Games\\App");

    created = false;
    // The existing Software key is found despite the different case, so no key is created and the
    // flag stays false.
    document.CreateKey("HKEY_CURRENT_USER\\software", &created);
    EXPECT_FALSE(created);

    key.SetValue(Text("ExtractPath", "a"));
    // A name equal to an existing one apart from case replaces that value's data but keeps the
    // first spelling, so one value remains, named ExtractPath, with data b.
    key.SetValue(Text("EXTRACTPATH", "b"));
    ASSERT_EQ(key.values.size(), 1u);
    EXPECT_EQ(key.values[0], Text("ExtractPath", "b"));
    EXPECT_NE(document.FindKey("HKEY_CURRENT_USER\\SOFTWARE\\VELMAR GAMES\\APP"), nullptr);
    // DeleteValue returns true only when a value was actually removed, so the second call reports
    // false.
    EXPECT_TRUE(key.DeleteValue("extractpath"));
    EXPECT_FALSE(key.DeleteValue("extractpath"));
}

TEST(RegistryTextTest, KeysComeParentsFirstThenSiblingsByName)
{
    RegistryDocument document;
    document.CreateKey("HKEY_CURRENT_USER\\Software\\b");
    document.CreateKey("HKEY_CURRENT_USER\\Software\\A b");
    document.CreateKey("HKEY_CURRENT_USER\\Software\\a\\z");
    std::vector<std::string> order;
    // The order is a tree walk: a\z comes before "A b" even though a whole-string comparison would
    // put the space (32) ahead of the backslash (92). Siblings compare ignoring case, giving a,
    // then A b, then b.
    for (const RegistryKeyData* key : document.Keys())
        order.push_back(key->path);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "HKEY_CURRENT_USER\\Software",
                         "HKEY_CURRENT_USER\\Software\\a",
                         "HKEY_CURRENT_USER\\Software\\a\\z",
                         "HKEY_CURRENT_USER\\Software\\A b",
                         "HKEY_CURRENT_USER\\Software\\b",
                     }));

    // Deletion matches case-insensitively and takes the key's subkeys with it. It matches only a
    // whole path component, so "A b" survives even though it starts with A.
    EXPECT_TRUE(document.DeleteKey("hkey_current_user\\software\\A"));
    EXPECT_EQ(document.FindKey("HKEY_CURRENT_USER\\Software\\a\\z"), nullptr);
    EXPECT_NE(document.FindKey("HKEY_CURRENT_USER\\Software\\A b"), nullptr);
}

TEST(RegistryTextTest, ReadsWhatPeopleAndOtherToolsWrite)
{
    // This input has a byte order mark, CRLF line ends, a comment line, spaces around = and after
    // commas, and backslash continuations ending in both CRLF and LF. It also has uppercase hex, a
    // dword shorter than eight digits, hex(2) typed data, "=-" deleting a value, and "[-key]"
    // deleting a key together with its values.
    const std::string text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; written by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\Gone]\r\n"
        "\"x\"=dword:1\r\n"
        "[HKEY_CURRENT_USER\\Software\\Kept]\r\n"
        "\"Bytes\" = hex:01, 02,\\\r\n"
        "   03,\\\n"
        "  0A\r\n"
        "\"Small\"=dword:1F\n"
        "\"Type\"=hex(2):41,00\n"
        "\"Dropped\"=\"soon\"\n"
        "\"dropped\"=-\n"
        "[-HKEY_CURRENT_USER\\Software\\Gone]\n";
    std::string error;
    const std::optional<RegistryDocument> document = ParseRegistryText(text, error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(document->FindKey("HKEY_CURRENT_USER\\Software\\Gone"), nullptr);
    const RegistryKeyData* kept = document->FindKey("HKEY_CURRENT_USER\\Software\\Kept");
    ASSERT_NE(kept, nullptr);
    // "dropped"=- removes Dropped because names ignore case. hex(2) gives kRegExpandSz, and
    // dword:1F is stored low byte first as 1f 00 00 00.
    EXPECT_EQ(kept->values, (std::vector<RegistryValue>{
                                {"Bytes", kRegBinary, {1, 2, 3, 10}},
                                {"Small", kRegDword, {0x1f, 0, 0, 0}},
                                {"Type", kRegExpandSz, {'A', 0}},
                            }));

    // Input holding nothing but blank space or line ends parses to an empty document without
    // needing the header line.
    for (const char* blank : {"", "\n\n", "  \r\n"}) {
        const std::optional<RegistryDocument> empty = ParseRegistryText(blank, error);
        ASSERT_TRUE(empty) << error;
        EXPECT_TRUE(empty->Keys().empty());
    }
}

TEST(RegistryTextTest, DamageIsReportedWithItsLine)
{
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"REGEDIT4\n", "line 1: the first line is not"},
        {"\x01garbage", "line 1: the first line is not"},
        {header + "\"a\"=\"b\"\n", "line 3: a value outside any key"},
        {header + "[HKEY_CURRENT_USER\\A\n", "line 3: a key line must end with ']'"},
        {header + "[HKEY_CURRENT_USER\\\\A]\n", "line 3: invalid key path"},
        {header + "[]\n", "line 3: invalid key path"},
        {header + "[K]\n\"a\"=\"b\\n\"\n", "line 4: unknown escape"},
        {header + "[K]\n\"a\"=\"open\n\n", "line 6: a quoted text has no closing"},
        {header + "[K]\n\"a\"\"b\"\n", "line 4: expected '='"},
        {header + "[K]\n\"a\"=dword:123456789\n", "line 4: a dword has more than 8"},
        {header + "[K]\n\"a\"=dword:\n", "line 4: a dword needs hex digits"},
        {header + "[K]\n\"a\"=hex:0\n", "line 4: a hex byte needs two digits"},
        {header + "[K]\n\"a\"=hex:00,\\ x\n", "line 4: a '\\' continuation"},
        {header + "[K]\n\"a\"=hex(zz):00\n", "line 4: expected hex(<type>):"},
        {header + "[K]\n\"a\"=\"b\" c\n", "line 4: unexpected text after the value"},
        {header + "[K]\n\"a\"=str:x\n", "line 4: unknown value data"},
        {header + "[K]\nplain text\n", "line 4: expected a [key]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseRegistryText(c.text, error));
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

TEST(RegistryTextTest, EveryTruncationParsesOrFailsCleanly)
{
    RegistryDocument document;
    RegistryKeyData& key = document.CreateKey("HKEY_CURRENT_USER\\Software\\Velmar Games\\Dravex\\1");
    key.SetValue(Text("Path", "C:\\a \"b\"\nc"));
    key.SetValue({"Bytes", kRegBinary, std::vector<std::uint8_t>(40, 0xab)});
    key.SetValue({"Count", kRegDword, {4, 0, 0, 0}});
    key.SetValue({"Other", kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}});
    const std::string text = FormatRegistryText(document);
    // Every prefix length from 0 to the full size is tried, so cuts land inside the header, a key
    // line, an escape, a quoted text and a hex list. Each must yield either a document or a
    // non-empty error; a fresh error string per length keeps an earlier message from counting.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        std::string error;
        const std::optional<RegistryDocument> parsed =
            ParseRegistryText(std::string_view(text).substr(0, length), error);
        EXPECT_TRUE(parsed || !error.empty()) << length;
    }
}

}  // namespace
