// libFuzzer target for compressed files: any bytes either restore to exactly the length their
// header states or are refused.
#include "archive/compressed_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t length = 0;
    const bool header = ParseCompressedHeader({data, size}, length);
    const std::optional<Buffer> content = DecompressBuffer({data, size});
    if (content && (!header || content->size() != length)) std::abort();
    return 0;
}
