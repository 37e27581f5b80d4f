/*
 * Tests the lexer. Tokens drives a Lexer with Kind, Text, Line and Advance up to kLexEnd, and each
 * case compares the full token list, covering comments, numbers, identifiers, strings, stray bytes
 * and white space. Further tests check the longest token allowed and the typed readers ReadReal
 * and ReadIdentifier, which consume the token they read. The remaining tests check the report each
 * lexical error raises and the detail lines it traces.
 */
#include "exporter/lexer.h"

#include "common/error.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One token as observed. The defaulted == lets whole token lists compare, and PrintTo, found by
// gtest in this namespace, prints failures readably.
struct Token {
    int kind;
    std::string text;
    int line;
    friend bool operator==(const Token&, const Token&) = default;
};

void PrintTo(const Token& t, std::ostream* out)
{
    *out << "{" << t.kind << ", \"" << t.text << "\", line " << t.line << "}";
}

Lexer MakeLexer(std::string_view text, bool hash_is_ordinary = false)
{
    // The second argument makes # an ordinary character instead of the start of a comment.
    return Lexer(Buffer(AsBytes(text)), hash_is_ordinary);
}

// Every token up to and including the end of the text.
std::vector<Token> Tokens(std::string_view text, bool hash_is_ordinary = false)
{
    Lexer lexer = MakeLexer(text, hash_is_ordinary);
    std::vector<Token> tokens;
    for (;;) {
        // The end token is recorded too, with its line, before returning.
        tokens.push_back({lexer.Kind(), lexer.Text(), lexer.Line()});
        if (lexer.Kind() == kLexEnd) return tokens;
        lexer.Advance();
    }
}

struct TokenCase {
    const char* name;
    std::string text;
    bool hash_is_ordinary;
    std::vector<Token> tokens;
};

// A kind that is no kLex constant is the byte itself with empty text, as with '#', '/', 0 and
// 0xA0. A lone sign is an integer token, and a number stops where its next character can't
// continue it: 1.5e3 splits into 1.5 and e3, and 12ab into 12 and ab.
TEST(LexerTest, CutsTextIntoTokens)
{
    using namespace std::string_literals;
    const TokenCase cases[] = {
        {"values, comment and line count", "12.5 AUTO # mass\n-3", false,
         {{kLexReal, "12.5", 1}, {kLexIdentifier, "AUTO", 1}, {kLexInteger, "-3", 2},
          {kLexEnd, "", 2}}},
        {"slash comment to the end", "// nothing else", false, {{kLexEnd, "", 1}}},
        {"slash comment keeps its newline", "a // b\n\nc", false,
         {{kLexIdentifier, "a", 1}, {kLexIdentifier, "c", 3}, {kLexEnd, "", 3}}},
        {"hash is ordinary", "#x", true, {{'#', "", 1}, {kLexIdentifier, "x", 1}, {kLexEnd, "", 1}}},
        {"single slash", "/", false, {{'/', "", 1}, {kLexEnd, "", 1}}},
        {"hexadecimal", "0x1F 0X", false,
         {{kLexInteger, "0x1F", 1}, {kLexInteger, "0X", 1}, {kLexEnd, "", 1}}},
        {"reals and integers", "5 5.0 5. +7 -.5", false,
         {{kLexInteger, "5", 1}, {kLexReal, "5.0", 1}, {kLexReal, "5.", 1},
          {kLexInteger, "+7", 1}, {kLexReal, "-.5", 1}, {kLexEnd, "", 1}}},
        {"no exponent", "1.5e3", false,
         {{kLexReal, "1.5", 1}, {kLexIdentifier, "e3", 1}, {kLexEnd, "", 1}}},
        {"number stops before a word", "12ab", false,
         {{kLexInteger, "12", 1}, {kLexIdentifier, "ab", 1}, {kLexEnd, "", 1}}},
        {"identifier characters", "Mass=2 @a_b-c.d =x", false,
         {{kLexIdentifier, "Mass=2", 1}, {kLexIdentifier, "@a_b-c.d", 1},
          {kLexIdentifier, "=x", 1}, {kLexEnd, "", 1}}},
        {"lone sign", "- x", false,
         {{kLexInteger, "-", 1}, {kLexIdentifier, "x", 1}, {kLexEnd, "", 1}}},
        {"string keeps its inside", "\"a b\n#c\"z", false,
         {{kLexString, "a b\n#c", 1}, {kLexIdentifier, "z", 1}, {kLexEnd, "", 1}}},
        {"empty string", "\"\"", false, {{kLexString, "", 1}, {kLexEnd, "", 1}}},
        {"zero byte inside the length", "a\0b"s, false,
         {{kLexIdentifier, "a", 1}, {0, "", 1}, {kLexIdentifier, "b", 1}, {kLexEnd, "", 1}}},
        {"byte above 127 is no white space", "\xA0x", false,
         {{0xA0, "", 1}, {kLexIdentifier, "x", 1}, {kLexEnd, "", 1}}},
        {"every ASCII white space", "\t\v\f\r\n x", false,
         {{kLexIdentifier, "x", 2}, {kLexEnd, "", 2}}},
        {"empty text", "", false, {{kLexEnd, "", 1}}},
    };
    for (const TokenCase& c : cases) {
        // SCOPED_TRACE names the failing case, since all cases share one EXPECT.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tokens(c.text, c.hash_is_ordinary), c.tokens);
    }
}

TEST(LexerTest, LongestTokenFits)
{
    // Exactly kMaxTokenSize characters still fit; one more raises the error tested below.
    const std::string word(Lexer::kMaxTokenSize, 'w');
    EXPECT_EQ(MakeLexer(word).Text(), word);
}

TEST(LexerTest, ReadRealAndReadIdentifierAdvance)
{
    // The last number is 3 followed by 38 zeros and .0, that is 3e38, just under the float maximum
    // of about 3.4e38. Forty digits fail in the error cases.
    Lexer lexer = MakeLexer("-2.25 auto +0.5 3" + std::string(38, '0') + ".0");
    EXPECT_EQ(lexer.ReadReal(), -2.25);
    EXPECT_EQ(lexer.ReadIdentifier(), "auto");
    EXPECT_EQ(lexer.ReadReal(), 0.5);
    EXPECT_EQ(lexer.ReadReal(), 3e38);  // still a float
    EXPECT_EQ(lexer.Kind(), kLexEnd);
}

struct ErrorCase {
    const char* name;
    std::string text;
    void (*action)(Lexer&);
    int line;
    std::string current;
};

// Every lexical failure raises the same shape of message, naming the line, the current token
// and the whole text.
TEST(LexerTest, LexicalErrorsRaiseTheirReport)
{
    // Each action drives the lexer up to the failure. none serves for errors raised by the
    // constructor, which already reads the first token.
    const auto none = [](Lexer&) {};
    const auto advance = [](Lexer& l) { l.Advance(); };
    const auto advance_twice = [](Lexer& l) { l.Advance(); l.Advance(); };
    const auto real = [](Lexer& l) { l.ReadReal(); };
    const auto word = [](Lexer& l) { l.ReadIdentifier(); };
    // One character over the limit.
    const std::string too_long(Lexer::kMaxTokenSize + 1, '7');
    // current is the token held when the error came: for Advance the one before the failing read,
    // for ReadReal and ReadIdentifier the token being read.
    const ErrorCase cases[] = {
        {"past the end", "x\n", advance_twice, 2, ""},
        {"sign at the end", "a -", advance, 1, "a"},
        {"quote at the end", "a\n\"", advance, 2, "a"},
        {"string without closing quote", "\"abc", none, 1, ""},
        {"token too long", "a " + too_long, advance, 1, "a"},
        {"integer read as real", "5", real, 1, "5"},
        {"word read as real", "AUTO", real, 1, "AUTO"},
        {"real without digits", "-.", real, 1, "-."},
        {"real too large for a float", "4" + std::string(39, '0') + ".0", real, 1,
         "4" + std::string(39, '0') + ".0"},
        {"real read as word", "1.0", word, 1, "1.0"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Lexer lexer = MakeLexer(c.text);
            c.action(lexer);
            // Reached only if the action returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const ErrorException& error) {
            // The expected report differs between cases only in the line, the current token and
            // the quoted text.
            const std::string report = "Error! Line: " + std::to_string(c.line) +
                                       ":\nCurrent Line:" + c.current + "\nFile Data:\n" +
                                       c.text + "\n";
            // Raise keeps the first 899 characters of a report.
            EXPECT_EQ(error.message(), "Application Exception:\n" + report.substr(0, 899) + "\n");
        }
    }
}

// The detail lines of a failure go to the trace: what went wrong, the line of the text, and
// the place in the lexer that found it.
TEST_F(FolderTest, LexerTracesWhereItFailed)
{
    // While tracing is on, each failure below adds its detail lines to dbg.txt in the logs folder.
    SetTraceEnabled(true);
    Lexer lexer = MakeLexer("1.0");
    // 1.0 is the only token, so the first Advance reaches the end and the second goes past it.
    lexer.Advance();
    EXPECT_THROW(lexer.Advance(), ErrorException);
    EXPECT_THROW(MakeLexer("\"open"), ErrorException);
    SetTraceEnabled(false);
    const std::string log = ReadFileText(logs / "dbg.txt");
    EXPECT_NE(log.find("Lexical error : Advanced past EOF!\n"
                       "Lexical error in text buffer at line 1\n"
                       "Called from Common/Lex : 180\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Lexical error : String missing delimiter!"
                       "Lexical error in text buffer at line 1\n"
                       "Called from Common/Lex : 298\n"),
              std::string::npos)
        << log;
}

}  // namespace
