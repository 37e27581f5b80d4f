// Lexer: cuts a text held in memory into tokens (numbers, words, quoted strings, single
// characters and the end of the text), skipping white space and comments and counting lines.
// The collision export reads its property blocks with it.
//
//     Lexer lexer(Buffer(AsBytes("12.5 AUTO # note\n-3")), /*hash_is_ordinary=*/false);
//     double mass = lexer.ReadReal();            // 12.5
//     std::string word = lexer.ReadIdentifier(); // "AUTO"
//     lexer.Kind();                              // kLexInteger, Text() "-3", Line() 2
//
// Tokens:
//   integer     digits with an optional leading sign, or "0x"/"0X" and hexadecimal digits;
//               a sign followed by no digit is an integer token holding only the sign
//   real        optional sign, digits, a point and the digits after it ("5." and "-.5" too);
//               no exponent: 1.5e3 is the real 1.5 and then the identifier e3
//   string      the characters between double quotes, without the quotes
//   identifier  a letter, "@" or "=", then letters, digits and "@ _ - . ="
//   end of text after the last token; its text is empty
//   any other   one byte; the kind is the byte's value (0..255) and the text is empty
// Comments run from "//", or from "#" unless `hash_is_ordinary`, to the next line break.
// White space is the ASCII set (blank, tab, line feed, vertical tab, form feed, carriage
// return); bytes above 127 are ordinary one-byte tokens. Line() starts at 1 and counts the
// line feeds skipped as white space.
//
// Errors: every lexical failure sends "Lexical error in text buffer at line <n>\n" and
// "Called from Common/Lex : <line>\n" to Trace, then raises
// "Error! Line: <n>:\nCurrent Line:<token text>\nFile Data:\n<whole text>\n" as ErrorException
// (common/error.h). The lexer is not usable afterwards. Failures: advancing past the end,
// a sign or an opening quote as the last byte, a string without its closing quote, a token of
// more than 1,024 characters, ReadReal on anything but a real or on a real that has no digit
// or does not fit in a 32-bit float, and ReadIdentifier on anything but an identifier.
#pragma once

#include "common/buffer.h"

#include <cstddef>
#include <string>
#include <vector>

enum LexToken : int {
    kLexInteger = 256,
    kLexReal = 257,
    kLexString = 258,
    kLexIdentifier = 259,
    kLexEnd = 260,
};

class Lexer {
public:
    static constexpr std::size_t kMaxTokenSize = 1024;

    // Copies `text` (every byte of it, zeros included) and reads the first token.
    Lexer(const Buffer& text, bool hash_is_ordinary);

    // Scans the next token. Past the end of the text: lexical error.
    void Advance();

    int Kind() const { return kind_; }
    const std::string& Text() const { return token_; }
    int Line() const { return line_; }

    // The current real token's value, then Advance. Converted in the C locale whatever the
    // process's locale.
    double ReadReal();
    // The current identifier's text, then Advance.
    std::string ReadIdentifier();

private:
    [[noreturn]] void Fail(int source_line) const;
    void SkipSpaceAndComments();
    std::size_t ScanNumber(std::size_t from, int& kind) const;
    std::size_t ScanIdentifier(std::size_t from) const;
    void SetToken(int kind, std::size_t from, std::size_t to);

    std::vector<char> text_;  // the input and one terminating zero (not part of the text)
    std::size_t end_ = 0;     // length of the input
    std::size_t position_ = 0;
    bool hash_is_ordinary_ = false;
    int line_ = 1;
    int kind_ = 0;
    std::string token_;
};
