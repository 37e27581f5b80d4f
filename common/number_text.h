// Numbers read from text, always in the "C" locale ('.' is the decimal point whatever the
// user's locale), for the tools' command lines and typed fields.
//
// ParseDecimalNumber is the one rule every command-line number follows: the whole text must be
// what the C library's strtod reads as a decimal number, and nothing else.
//   taken:   an optional sign, digits with an optional '.', an optional exponent ("2.5", "-1",
//            ".5", "1e3", "1E-3"), and the words "inf", "infinity" and "nan" (letter case
//            ignored), so a caller can say that a value is not finite rather than not a number;
//            a magnitude beyond double's range gives an infinity ("1e999"), a tiny one 0 or a
//            subnormal, as strtod does.
//   refused: empty text, white space before or after the number (strtod would skip the one
//            before), hexadecimal numbers ("0x10", "0x1p3"), and anything after the number.
#pragma once

#include <optional>
#include <string_view>

std::optional<double> ParseDecimalNumber(std::string_view text);

// strtod's reading of a typed field, for dialogs that take what the C library's conversion
// takes: leading white space skipped, the longest number at the start read, text that is no
// number gives 0.
double ParseLeadingNumber(std::string_view text);
