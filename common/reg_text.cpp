// [SECTION] Names, keys and values
// [SECTION] Parser
// [SECTION] Writer
#include "common/reg_text.h"

#include <algorithm>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// [SECTION] Names, keys and values
// ---------------------------------------------------------------------------------------------

namespace {

// The parser compares the first non-blank line with this after trimming trailing blanks, and the
// writer starts every document with it.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Only ASCII A to Z are folded; every other byte, including UTF-8 sequences, compares exactly.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower case, with the separator below every other character, so that map order puts a key
// right before its subkeys and siblings in name order.
std::string FoldedPath(std::string_view path)
{
    // Example: "Software\Foo" folds to "software", 0x01, "foo". Since 0x01 sorts below ' ', "A\B"
    // lands right after "A" and before its sibling "A B".
    std::string folded(path);
    for (char& c : folded)
        c = c == '\\' ? '\x01' : FoldCase(c);
    return folded;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return FoldCase(c) - 'a' + 10;
}

}  // namespace

bool SameRegistryName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool IsValidKeyPath(std::string_view path)
{
    // A leading '-' would read back as "delete this key".
    if (path.empty() || path.front() == '\\' || path.back() == '\\' || path.front() == '-')
        return false;
    // A doubled separator would leave an empty part between the two.
    if (path.find("\\\\") != std::string_view::npos)
        return false;
    // Control characters are refused, which also keeps the 0x01 used by FoldedPath out of real
    // names, so a name character can never sort like a separator.
    return std::none_of(path.begin(), path.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::vector<std::uint8_t> RegistryStringData(std::string_view text)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    // The terminating zero is part of the data, so "ab" becomes the three bytes 'a', 'b', 0;
    // IsPlainString in the writer looks for exactly this shape.
    data.push_back(0);
    return data;
}

const RegistryValue* RegistryKeyData::FindValue(std::string_view name) const
{
    for (const RegistryValue& value : values)
        if (SameRegistryName(value.name, name))
            return &value;
    return nullptr;
}

void RegistryKeyData::SetValue(RegistryValue value)
{
    for (RegistryValue& existing : values) {
        if (SameRegistryName(existing.name, value.name)) {
            // Only type and data are replaced, so the value keeps its position and first spelling:
            // setting "autolod1" over "AutoLOD1" keeps "AutoLOD1".
            existing.type = value.type;
            existing.data = std::move(value.data);
            return;
        }
    }
    values.push_back(std::move(value));
}

bool RegistryKeyData::DeleteValue(std::string_view name)
{
    const auto it = std::find_if(values.begin(), values.end(), [&](const RegistryValue& value) {
        return SameRegistryName(value.name, name);
    });
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

const RegistryKeyData* RegistryDocument::FindKey(std::string_view path) const
{
    // Lookup is by folded path, so any letter case of a stored key finds it.
    const auto it = keys_.find(FoldedPath(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegistryKeyData* RegistryDocument::FindKey(std::string_view path)
{
    const auto it = keys_.find(FoldedPath(path));
    return it == keys_.end() ? nullptr : &it->second;
}

RegistryKeyData& RegistryDocument::Ensure(std::string_view path, const std::string& spelled,
                                          bool* created)
{
    // try_emplace inserts only when the folded path is new. An existing key keeps its path text
    // and leaves created untouched, so callers must start it at false.
    auto [it, inserted] = keys_.try_emplace(FoldedPath(path));
    if (inserted) {
        it->second.path = spelled;
        if (created != nullptr)
            *created = true;
    }
    return it->second;
}

// The root ("HKEY_CURRENT_USER") always exists and gets no section of its own; every key
// below it does, as in the registry's own exports. Existing keys keep their spelling.
RegistryKeyData& RegistryDocument::CreateKey(std::string_view path, bool* created)
{
    std::size_t end = path.find('\\');
    // A path without a separator is the root alone, ensured as its own entry.
    if (end == std::string_view::npos)
        return Ensure(path, std::string(path), created);
    std::string spelled(path.substr(0, end));
    RegistryKeyData* key = nullptr;
    while (end != std::string_view::npos) {
        const std::size_t next = path.find('\\', end + 1);
        spelled += path.substr(end, next - end);
        key = &Ensure(path.substr(0, next), spelled, created);
        // Carrying the stored spelling forward makes new keys reuse their parents' spelling: with
        // "HKEY_CURRENT_USER\Software" stored, "hkey_current_user\software\New" creates
        // "HKEY_CURRENT_USER\Software\New".
        spelled = key->path;
        end = next;
    }
    // key is set here because the loop runs at least once whenever a separator exists.
    return *key;
}

bool RegistryDocument::DeleteKey(std::string_view path)
{
    const std::string folded = FoldedPath(path);
    const auto first = keys_.find(folded);
    if (first == keys_.end())
        return false;
    // Subkeys follow the key directly in map order because the separator folds to 0x01, so the
    // erase range runs while entries start with the key plus that separator. Deleting "A" removes
    // "A\B" and "A\B\C" but stops at "A B" or "AB".
    const std::string below = folded + '\x01';
    auto last = std::next(first);
    while (last != keys_.end() && last->first.compare(0, below.size(), below) == 0)
        ++last;
    keys_.erase(first, last);
    return true;
}

std::vector<const RegistryKeyData*> RegistryDocument::Keys() const
{
    std::vector<const RegistryKeyData*> keys;
    keys.reserve(keys_.size());
    for (const auto& [folded, key] : keys_)
        keys.push_back(&key);
    return keys;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Parser
// ---------------------------------------------------------------------------------------------

namespace {

// Walks the text once, with pos_ as the cursor and line_ counting consumed line ends. Each step
// returns false after Fail has set failure_, and Parse turns that into the error line.
// current_key_ points into document_'s map, whose nodes keep their addresses across inserts.
class RegistryParser {
public:
    explicit RegistryParser(std::string_view text) : text_(text) {}

    std::optional<RegistryDocument> Parse(std::string& error)
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            pos_ = 3;
        // ParseHeader returning false with no failure means the text held only blanks and line
        // ends, which yields the empty document.
        if (ParseHeader())
            while (!AtEnd() && ParseLine()) {
            }
        if (!failure_.empty()) {
            // line_ is where parsing stopped, or the line a FailAt pinned before TakeRestOfLine
            // moved past it.
            error = "line " + std::to_string(line_) + ": " + failure_;
            return std::nullopt;
        }
        return std::move(document_);
    }

private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    bool Fail(std::string problem)
    {
        failure_ = std::move(problem);
        return false;
    }
    // Used where the cursor has already passed the offending line, so the message names the line
    // it began on.
    bool FailAt(int line, std::string problem)
    {
        line_ = line;
        return Fail(std::move(problem));
    }

    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t'))
            ++pos_;
    }

    // Consumes "\n" or "\r\n"; false when neither is next.
    bool TakeLineEnd()
    {
        // A lone '\r' is not a line end; only a '\r' directly before '\n' is skipped.
        if (Peek() == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')
            ++pos_;
        if (Peek() != '\n')
            return false;
        ++pos_;
        ++line_;
        return true;
    }

    // The rest of the current line without its line end and trailing blanks; moves past it.
    std::string_view TakeRestOfLine()
    {
        // find gives npos on a last line without a line end. min turns that into the text's end,
        // and TakeLineEnd below then consumes nothing.
        const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
        std::string_view rest = text_.substr(pos_, end - pos_);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
            rest.remove_suffix(1);
        pos_ = end;
        TakeLineEnd();
        return rest;
    }

    // Text with only blanks is an empty store; anything else starts with the header line.
    bool ParseHeader()
    {
        // Leading blank lines are skipped and counted, so a wrong header is reported on the line
        // it actually occupies.
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                return false;
            if (!TakeLineEnd())
                break;
        }
        const int header_line = line_;
        if (TakeRestOfLine() != kHeader)
            return FailAt(header_line, "the first line is not \"" + std::string(kHeader) + "\"");
        return true;
    }

    bool ParseLine()
    {
        SkipBlanks();
        // Blank lines, including a final one with no line end, are accepted and skipped.
        if (AtEnd() || TakeLineEnd())
            return true;
        switch (Peek()) {
        case ';':
            TakeRestOfLine();
            return true;
        case '[':
            return ParseSection();
        case '"':
        case '@':
            return ParseValue();
        default:
            return Fail("expected a [key], a \"name\"=value or @=value");
        }
    }

    bool ParseSection()
    {
        const int section_line = line_;
        std::string_view line = TakeRestOfLine();
        // The whole trimmed line must be "[...]": line[0] is the '[' ParseLine saw, and ']' must
        // be the very last character, so text after it is refused.
        if (line.size() < 2 || line.back() != ']')
            return FailAt(section_line, "a key line must end with ']'");
        std::string_view path = line.substr(1, line.size() - 2);
        // A leading '-' marks a deletion, yet the rest must still be a valid path, so "[-]" and
        // "[--x]" fail.
        const bool remove = !path.empty() && path.front() == '-';
        if (remove)
            path.remove_prefix(1);
        if (!IsValidKeyPath(path))
            return FailAt(section_line, "invalid key path [" + std::string(path) + "]");
        if (remove) {
            document_.DeleteKey(path);
            // Values after a deletion section have no key to go to and fail until the next
            // "[key]".
            current_key_ = nullptr;
        } else {
            current_key_ = &document_.CreateKey(path);
        }
        return true;
    }

    bool ParseValue()
    {
        if (current_key_ == nullptr)
            return Fail("a value outside any key");
        RegistryValue value;
        if (Peek() == '@')
            ++pos_;
        else if (!ParseQuoted(value.name))
            return false;
        SkipBlanks();
        if (Peek() != '=')
            return Fail("expected '=' after the value name");
        ++pos_;
        SkipBlanks();
        bool remove = false;
        if (!ParseData(value, remove))
            return false;
        SkipBlanks();
        // The value must be the last thing on its line; the end of the text also counts as its
        // end.
        if (!AtEnd() && !TakeLineEnd())
            return Fail("unexpected text after the value");
        // Deleting an absent value is not an error, just as "[-key]" for a missing key is not.
        if (remove)
            current_key_->DeleteValue(value.name);
        else
            current_key_->SetValue(std::move(value));
        return true;
    }

    bool ParseData(RegistryValue& value, bool& remove)
    {
        // rest is taken before any prefix is consumed, so the starts_with checks see the data from
        // its first character. They are case-sensitive, so "DWORD:" is refused.
        const std::string_view rest = text_.substr(pos_);
        if (Peek() == '"') {
            std::string text;
            if (!ParseQuoted(text))
                return false;
            value.type = kRegSz;
            value.data = RegistryStringData(text);
            return true;
        }
        if (Peek() == '-') {
            ++pos_;
            remove = true;
            return true;
        }
        if (rest.starts_with("dword:")) {
            pos_ += 6;
            return ParseDword(value);
        }
        if (rest.starts_with("hex:")) {
            pos_ += 4;
            value.type = kRegBinary;
            return ParseHexBytes(value.data);
        }
        if (rest.starts_with("hex(")) {
            pos_ += 4;
            // "hex(2):" takes the type from the parentheses, then reads the bytes exactly as
            // "hex:" does.
            return ParseHexType(value) && ParseHexBytes(value.data);
        }
        return Fail("unknown value data; expected \"text\", dword:, hex: or hex(type):");
    }

    // A quoted text with \\ and \" escaped; line ends inside it are part of it.
    bool ParseQuoted(std::string& out)
    {
        ++pos_;  // the opening quote
        for (;;) {
            if (AtEnd())
                return Fail("a quoted text has no closing '\"'");
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            // A line end inside quotes belongs to the text but still advances line_, so later
            // errors name the right line.
            if (c == '\n')
                ++line_;
            if (c == '\\') {
                if (Peek() != '\\' && Peek() != '"')
                    return Fail("unknown escape in a quoted text (only \\\\ and \\\" are allowed)");
                out += text_[pos_++];
                continue;
            }
            out += c;
        }
    }

    bool ParseDword(RegistryValue& value)
    {
        std::uint32_t number = 0;
        int digits = 0;
        for (; IsHexDigit(Peek()); ++digits, ++pos_) {
            // A ninth digit would shift bits out of the 32-bit number, so it is refused instead.
            if (digits == 8)
                return Fail("a dword has more than 8 hex digits");
            number = number << 4 | static_cast<std::uint32_t>(HexDigitValue(Peek()));
        }
        if (digits == 0)
            return Fail("a dword needs hex digits");
        value.type = kRegDword;
        // Stored little-endian: "dword:0000002a" is 42, giving the bytes 2a,00,00,00. Fewer than
        // eight digits are allowed, so "dword:2a" is the same value.
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        return true;
    }

    // "<hex digits>):" after "hex(".
    bool ParseHexType(RegistryValue& value)
    {
        std::uint32_t type = 0;
        int digits = 0;
        for (; IsHexDigit(Peek()); ++digits, ++pos_) {
            if (digits == 8)
                return Fail("a value type has more than 8 hex digits");
            // "hex(b):" gives type 11, the number AppendValue writes back through "%x".
            type = type << 4 | static_cast<std::uint32_t>(HexDigitValue(Peek()));
        }
        if (digits == 0 || text_.substr(pos_, 2) != "):")
            return Fail("expected hex(<type>):");
        pos_ += 2;
        value.type = type;
        return true;
    }

    // Blanks, and "\" continuations that carry the bytes over to the next line.
    bool SkipBlanksAndContinuations()
    {
        for (;;) {
            SkipBlanks();
            if (Peek() != '\\')
                return true;
            ++pos_;
            SkipBlanks();
            // Only blanks may stand between the backslash and the line end.
            if (!TakeLineEnd())
                return Fail("a '\\' continuation must end its line");
        }
    }

    // Comma-separated two-digit hex bytes, possibly none.
    bool ParseHexBytes(std::vector<std::uint8_t>& out)
    {
        if (!SkipBlanksAndContinuations())
            return false;
        while (IsHexDigit(Peek())) {
            // Both digits are required, so "0" alone or "0g" fails. Three digits stop after two,
            // leaving the third for ParseValue to refuse as trailing text.
            if (pos_ + 1 >= text_.size() || !IsHexDigit(text_[pos_ + 1]))
                return Fail("a hex byte needs two digits");
            out.push_back(static_cast<std::uint8_t>(HexDigitValue(text_[pos_]) << 4 |
                                                    HexDigitValue(text_[pos_ + 1])));
            pos_ += 2;
            SkipBlanks();
            if (Peek() != ',')
                break;
            ++pos_;
            // After a comma the next byte may sit on the following line behind a "\" continuation,
            // the shape AppendHexBytes writes.
            if (!SkipBlanksAndContinuations())
                return false;
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::string failure_;
    RegistryDocument document_;
    // Null before the first section and after a "[-key]" section.
    RegistryKeyData* current_key_ = nullptr;
};

}  // namespace

std::optional<RegistryDocument> ParseRegistryText(std::string_view text, std::string& error)
{
    return RegistryParser(text).Parse(error);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Writer
// ---------------------------------------------------------------------------------------------

namespace {

constexpr std::size_t kHexLineWidth = 76;  // wrap before the registry's 80 columns

bool IsPlainString(const RegistryValue& value)
{
    const auto& data = value.data;
    // Data that is empty, lacks a final zero or holds an earlier zero cannot go out as quoted text
    // without losing bytes. For example, 'a',0,'b',0 falls back to hex(1):.
    return !data.empty() && data.back() == 0 &&
           std::find(data.begin(), data.end() - 1, 0) == data.end() - 1;
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        // Only backslash and quote are escaped, matching the two escapes ParseQuoted accepts; line
        // ends and other bytes go out as they are.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void AppendHexBytes(std::string& out, std::size_t line_start, const std::vector<std::uint8_t>& data)
{
    char digits[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        out += digits;
        if (i + 1 == data.size())
            break;
        out += ',';
        // A break comes only after a comma, never after the last byte. It is written as a
        // backslash, a line end and two spaces.
        if (out.size() - line_start >= kHexLineWidth) {
            out += "\\\n  ";
            // The new line_start points at the two-space indent, so those spaces count toward the
            // next line's width.
            line_start = out.size() - 2;
        }
    }
}

void AppendValue(std::string& out, const RegistryValue& value)
{
    // Remembered so AppendHexBytes measures the first line with the name and '=' included.
    const std::size_t line_start = out.size();
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name);
    out += '=';
    // Each shortcut form is used only when it reads back to the same type and bytes; everything
    // else falls to the hex branch.
    if (value.type == kRegSz && IsPlainString(value)) {
        // The final zero stays out of the quotes, and the parser's RegistryStringData adds it
        // back.
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                           value.data.size() - 1));
    } else if (value.type == kRegDword && value.data.size() == 4) {
        const std::uint32_t number = value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                     static_cast<std::uint32_t>(value.data[3]) << 24;
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += text;
    } else {
        char prefix[24];
        if (value.type == kRegBinary)
            std::snprintf(prefix, sizeof prefix, "hex:");
        else
            std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        out += prefix;
        AppendHexBytes(out, line_start, value.data);
    }
    out += '\n';
}

}  // namespace

std::string FormatRegistryText(const RegistryDocument& document)
{
    std::string out(kHeader);
    out += "\n\n";
    // Keys() yields the folded map order, so a parent's section precedes its subkeys'.
    for (const RegistryKeyData* key : document.Keys()) {
        out += '[';
        out += key->path;
        out += "]\n";
        for (const RegistryValue& value : key->values)
            AppendValue(out, value);
        out += '\n';
    }
    return out;
}
