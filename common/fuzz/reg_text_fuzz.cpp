// Fuzz target for the settings store's text reader: any bytes either parse or give an error,
// and whatever parses is written back to a text that parses to the same document.
#include "common/reg_text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const std::optional<RegistryDocument> document =
        ParseRegistryText(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!document)
        return error.empty() ? (std::abort(), 0) : 0;
    const std::optional<RegistryDocument> again = ParseRegistryText(FormatRegistryText(*document), error);
    if (!again || !(*again == *document))
        std::abort();
    return 0;
}
