// Fuzz target for the settings store's text reader: any bytes either parse or give an error,
// and whatever parses is written back to a text that parses to the same document. The same
// bytes then choose edits (create, set, delete values and keys), after which the document
// still writes and reads back unchanged.
#include "common/reg_text.h"
#include "testing/fuzz_input.h"

#include <cstdlib>

namespace {

void CheckRoundTrip(const RegistryDocument& document) {
    std::string error;
    const std::optional<RegistryDocument> again = ParseRegistryText(FormatRegistryText(document), error);
    if (!again || !(*again == document)) std::abort();
}

// A key path from a few parts, some of them spelled in other letter cases.
std::string KeyPath(FuzzInput& input) {
    static const char* const kParts[] = {"HKEY_CURRENT_USER", "Software", "Velmar Games", "velmar games",
                                         "Kelvane2", "1", "a]b", "x=y"};
    std::string path = "HKEY_CURRENT_USER";
    for (std::uint32_t depth = input.Below(4); depth > 0; --depth)
        path += std::string("\\") + kParts[input.Below(std::size(kParts))];
    return path;
}

void Edit(RegistryDocument& document, FuzzInput& input) {
    for (int step = 0; step < 16 && !input.empty(); ++step) {
        const std::string path = KeyPath(input);
        switch (input.Below(4)) {
        case 0: document.CreateKey(path); break;
        case 1: document.DeleteKey(path); break;
        case 2: {
            RegistryValue value;
            value.name = input.Text(12);
            value.type = input.Below(13);
            const std::span<const std::uint8_t> bytes = input.Bytes(24);
            value.data.assign(bytes.begin(), bytes.end());
            if (input.Byte() & 1) value.data = RegistryStringData(input.Text(16));
            document.CreateKey(path).SetValue(std::move(value));
            break;
        }
        default:
            if (RegistryKeyData* key = document.FindKey(path)) key->DeleteValue(input.Text(12));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    std::optional<RegistryDocument> document =
        ParseRegistryText(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!document) {
        if (error.empty()) std::abort();
        document.emplace();
    }
    CheckRoundTrip(*document);
    FuzzInput input(data, size);
    Edit(*document, input);
    CheckRoundTrip(*document);
    return 0;
}
