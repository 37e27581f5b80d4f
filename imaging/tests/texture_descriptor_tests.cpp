/*
 * Checks TextureDescriptor's serialised bytes against a golden file, the order it keeps its sizes
 * in and how ClassifyAlpha sorts images by their alpha values.
 */
#include "imaging/texture_descriptor.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(TextureDescriptor, TreeAt64Golden)
{
    TextureDescriptor descriptor;
    descriptor.SetAlphaClass(AlphaClass::CutOut);
    descriptor.AddVariant(64, 64, TextureFormat::TrueColour32, "tree_64x64_32.tga");
    // The stem is set between the two AddVariant calls; the golden bytes still hold the stem and
    // both file names.
    descriptor.SetStem("tree");
    descriptor.AddVariant(64, 64, TextureFormat::Palettised8, "tree_64x64_8.tga");
    const std::string expected(
        "TTEX" "\x05\0\0\0" "\x01\0\0\0" "\x02\0\0\0"
        "\x01\x01\0\0\0\0\0\x01" "\0\0\0\0"
        "\x05tree"
        "\x40\0\x40\0" "\x02\0\0\0"
        "\x01\0\0\0" "\x12" "tree_64x64_32.tga\0"
        "\x02\0\0\0" "\x11" "tree_64x64_8.tga\0",
        86);
    const auto bytes = descriptor.Serialise();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(TextureDescriptor, SizesStayLargestFirst)
{
    TextureDescriptor descriptor;
    descriptor.AddVariant(64, 64, TextureFormat::TrueColour32, "a");
    descriptor.AddVariant(32, 32, TextureFormat::TrueColour32, "b");
    descriptor.AddVariant(128, 32, TextureFormat::TrueColour32, "c");  // wider: widths compared
    descriptor.AddVariant(32, 128, TextureFormat::TrueColour32, "d");  // taller: heights compared
    // The 64 x 64 entry already holds a TrueColour32 variant, so this one adds a second format to
    // it rather than a new size.
    descriptor.AddVariant(64, 64, TextureFormat::Palettised8, "e");    // joins the 64 x 64 entry
    descriptor.AddVariant(64, 64, TextureFormat::Palettised8, "f");    // same format: ignored
    std::vector<std::string> order;
    for (const TextureSize& size : descriptor.sizes()) {
        std::string names;
        for (const TextureVariant& variant : size.variants)
            names += variant.file_name;
        order.push_back(std::to_string(size.width) + "x" + std::to_string(size.height) + ":" + names);
    }
    // 32 x 128, 128 x 32 and 64 x 64 all cover 4096 pixels, so this list pins their order among
    // equals; "f" is absent because its size and format were already present.
    EXPECT_EQ(order, (std::vector<std::string>{"32x128:d", "128x32:c", "64x64:ae", "32x32:b"}));
}

TEST(TextureDescriptor, AlphaClasses)
{
    struct Case {
        const char* name;
        std::initializer_list<std::uint32_t> pixels;
        AlphaClass expected;
    };
    // Only alphas 0 and 0x80 occur in the first three cases, giving Opaque when every pixel is
    // 0x80 and CutOut otherwise, even when all are clear; any other alpha, including 0x7F, makes
    // the image Translucent.
    const Case cases[] = {
        {"all opaque", {0xFF000080, 0x00FF0080}, AlphaClass::Opaque},
        {"clear and opaque", {0xFF000080, 0x00FF0000}, AlphaClass::CutOut},
        {"all clear", {0xFF000000, 0x00FF0000}, AlphaClass::CutOut},
        {"one half", {0xFF000000, 0x00FF0040}, AlphaClass::Translucent},
        {"almost opaque", {0xFF00007F, 0x00FF0080}, AlphaClass::Translucent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyAlpha(TrueColourImage(2, 1, c.pixels)), c.expected);
    }
}

}  // namespace
