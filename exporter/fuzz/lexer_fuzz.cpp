// libFuzzer target for the lexer: any bytes either tokenize to the end or stop with the
// lexer's ErrorException; never a crash, a read out of bounds or a token over its size limit.
// The first byte chooses whether "#" starts a comment and which reads are tried.
#include "exporter/lexer.h"

#include "common/error.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (SetLogEnabled(false), true);
    (void)quiet;
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    try {
        Lexer lexer(Buffer(std::span<const std::uint8_t>(data + 1, size - 1)), mode & 1);
        int previous_line = 1;
        while (lexer.Kind() != kLexEnd) {
            if (lexer.Text().size() > Lexer::kMaxTokenSize || lexer.Line() < previous_line) std::abort();
            if (lexer.Kind() < 0 || lexer.Kind() > kLexEnd) std::abort();
            previous_line = lexer.Line();
            if ((mode & 2) && lexer.Kind() == kLexReal) {
                const double value = lexer.ReadReal();
                if (!(std::fabs(value) <= 3.5e38)) std::abort();  // finite, within float range
            } else if ((mode & 4) && lexer.Kind() == kLexIdentifier) {
                if (lexer.ReadIdentifier().empty()) std::abort();
            } else if (mode & 8) {
                lexer.ReadReal();  // refuses everything but a real
            } else {
                lexer.Advance();
            }
        }
        if (!lexer.Text().empty()) std::abort();
        lexer.Advance();  // past the end: always an error
        std::abort();
    } catch (const ErrorException&) {
    }
    return 0;
}
