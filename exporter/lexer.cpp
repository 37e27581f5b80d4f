#include "exporter/lexer.h"

#include "common/error.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// The places a lexical error names in its "Called from" line: the module's own numbering,
// kept so that reports read the same in every build of the toolchain.
constexpr const char* kModule = "Common/Lex";
constexpr int kLineTokenTooLong = 140;
constexpr int kLinePastEnd = 180;
constexpr int kLineSignAtEnd = 235;
constexpr int kLineQuoteAtEnd = 288;
constexpr int kLineStringUnclosed = 298;
constexpr int kLineNotAReal = 394;
constexpr int kLineNotAnIdentifier = 444;

// Locale-free character classes: the lexer reads the same bytes the same way whatever the
// user's locale, and never hands a byte above 127 to a classification function.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool StartsIdentifier(char c) { return IsLetter(c) || c == '@' || c == '='; }
bool ContinuesIdentifier(char c)
{
    return StartsIdentifier(c) || IsDigit(c) || c == '_' || c == '-' || c == '.';
}

}  // namespace

Lexer::Lexer(const Buffer& text, bool hash_is_ordinary)
    : text_(text.bytes().begin(), text.bytes().end()),
      end_(text.size()),
      hash_is_ordinary_(hash_is_ordinary)
{
    text_.push_back('\0');
    Advance();
}

void Lexer::Fail(int source_line) const
{
    Trace("Lexical error in text buffer at line %d\n", line_);
    Trace("Called from %s : %d\n", kModule, source_line);
    Raise("Error! Line: %d:\nCurrent Line:%s\nFile Data:\n%s\n", line_, token_.c_str(),
          text_.data());
}

void Lexer::SkipSpaceAndComments()
{
    while (position_ < end_) {
        const char c = text_[position_];
        const bool comment = (c == '#' && !hash_is_ordinary_) ||
                             (c == '/' && position_ + 1 < end_ && text_[position_ + 1] == '/');
        if (comment) {
            while (position_ < end_ && text_[position_] != '\n') ++position_;
        } else if (IsSpace(c)) {
            for (; position_ < end_ && IsSpace(text_[position_]); ++position_) {
                if (text_[position_] == '\n') ++line_;
            }
        } else {
            break;
        }
    }
}

// Returns one past the number starting at `from`; `kind` becomes integer or real.
std::size_t Lexer::ScanNumber(std::size_t from, int& kind) const
{
    std::size_t at = from;
    if (text_[at] == '+' || text_[at] == '-') {
        ++at;
        if (at == end_) Fail(kLineSignAtEnd);
    }
    if (at + 1 < end_ && text_[at] == '0' && (text_[at + 1] == 'x' || text_[at + 1] == 'X')) {
        at += 2;
        while (at < end_ && IsHexDigit(text_[at])) ++at;
        kind = kLexInteger;
        return at;
    }
    while (at < end_ && IsDigit(text_[at])) ++at;
    kind = kLexInteger;
    if (at < end_ && text_[at] == '.') {
        ++at;
        while (at < end_ && IsDigit(text_[at])) ++at;
        kind = kLexReal;
    }
    return at;
}

std::size_t Lexer::ScanIdentifier(std::size_t from) const
{
    std::size_t at = from + 1;
    while (at < end_ && ContinuesIdentifier(text_[at])) ++at;
    return at;
}

void Lexer::SetToken(int kind, std::size_t from, std::size_t to)
{
    if (to - from > kMaxTokenSize) {
        Trace("Lexical error : Max token size exceeded!\n");
        Fail(kLineTokenTooLong);
    }
    kind_ = kind;
    token_.assign(text_.data() + from, to - from);
}

void Lexer::Advance()
{
    if (kind_ == kLexEnd) {
        Trace("Lexical error : Advanced past EOF!\n");
        Fail(kLinePastEnd);
    }
    SkipSpaceAndComments();
    if (position_ >= end_) {
        kind_ = kLexEnd;
        token_.clear();
        return;
    }

    const std::size_t start = position_;
    const char c = text_[start];
    if (IsDigit(c) || c == '-' || c == '+') {
        int kind = kLexInteger;
        position_ = ScanNumber(start, kind);
        SetToken(kind, start, position_);
    } else if (StartsIdentifier(c)) {
        position_ = ScanIdentifier(start);
        SetToken(kLexIdentifier, start, position_);
    } else if (c == '"') {
        if (start + 1 == end_) Fail(kLineQuoteAtEnd);
        std::size_t close = start + 1;
        while (close < end_ && text_[close] != '"') ++close;
        if (close == end_) {
            Trace("Lexical error : String missing delimiter!");
            Fail(kLineStringUnclosed);
        }
        position_ = close + 1;
        SetToken(kLexString, start + 1, close);
    } else {
        position_ = start + 1;
        SetToken(static_cast<unsigned char>(c), start, start);
    }
}

double Lexer::ReadReal()
{
    if (kind_ != kLexReal) Fail(kLineNotAReal);
    // from_chars knows no leading "+" and never looks at the locale.
    const char* first = token_.data();
    const char* last = first + token_.size();
    if (*first == '+') ++first;
    double value = 0;
    const auto [stop, error] = std::from_chars(first, last, value);
    // A real made only of a sign and a point has no value; one beyond the range of the
    // 32-bit floats that the game's files hold would turn into infinity there.
    if (error != std::errc() || stop != last ||
        std::fabs(value) > std::numeric_limits<float>::max()) {
        Fail(kLineNotAReal);
    }
    Advance();
    return value;
}

std::string Lexer::ReadIdentifier()
{
    if (kind_ != kLexIdentifier) Fail(kLineNotAnIdentifier);
    std::string word = token_;
    Advance();
    return word;
}
