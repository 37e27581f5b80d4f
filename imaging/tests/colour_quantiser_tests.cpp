#include "imaging/colour_quantiser.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A colour with only the red channel set (and alpha opaque).
constexpr std::uint32_t Red(std::uint32_t red)
{
    return red | (128u << 24);
}

std::vector<std::uint32_t> Quantise(const std::vector<std::pair<std::uint32_t, int>>& pixels,
                                    std::size_t max_colours)
{
    ColourQuantiser quantiser;
    for (const auto& [value, count] : pixels)
        for (int i = 0; i < count; ++i)
            quantiser.AddPixel(value);
    const std::size_t size = quantiser.BuildPalette(max_colours);
    EXPECT_EQ(size, quantiser.palette().size());
    return quantiser.palette();
}

TEST(ColourQuantiser, FewColoursEachGetTheirOwnEntry)
{
    EXPECT_EQ(Quantise({{0x11223344, 5}}, 256), (std::vector<std::uint32_t>{0x11223344}));

    auto three = Quantise({{0x000000FF, 3}, {0x0000FF00, 1}, {0x00FF0000, 2}, {0x000000FF, 1}}, 256);
    std::sort(three.begin(), three.end());
    EXPECT_EQ(three, (std::vector<std::uint32_t>{0x000000FF, 0x0000FF00, 0x00FF0000}));

    // Splits go to the worst box, halves keep their order: 0 | 100 200, then 100 | 200.
    EXPECT_EQ(Quantise({{Red(0), 1}, {Red(100), 1}, {Red(200), 1}}, 256),
              (std::vector<std::uint32_t>{Red(0), Red(100), Red(200)}));
}

TEST(ColourQuantiser, EmptyAndZeroRequestsGiveNoPalette)
{
    ColourQuantiser empty;
    EXPECT_EQ(empty.BuildPalette(256), 0u);
    EXPECT_EQ(Quantise({{1, 1}}, 0).size(), 0u);
}

TEST(ColourQuantiser, WidestChannelIsCut)
{
    // Alpha spans 100, red 50: the cut is on alpha, {A} | {B, C}.
    const std::uint32_t a = 0x00000000, b = 0x64000000, c = 0x64000032;
    EXPECT_EQ(Quantise({{a, 1}, {b, 1}, {c, 1}}, 2), (std::vector<std::uint32_t>{a, 0x64000019}));
    // Two colours differing in alpha only.
    auto pair = Quantise({{0x10101010, 1}, {0x80101010, 1}}, 2);
    std::sort(pair.begin(), pair.end());
    EXPECT_EQ(pair, (std::vector<std::uint32_t>{0x10101010, 0x80101010}));
}

TEST(ColourQuantiser, PixelCountsSteerTheCutButNotTheMean)
{
    // 1000 pixels of red 10 and one each of 11..20: the cut lies just above 10.
    std::vector<std::pair<std::uint32_t, int>> pixels = {{Red(10), 1000}};
    for (std::uint32_t red = 11; red <= 20; ++red)
        pixels.push_back({Red(red), 1});
    EXPECT_EQ(Quantise(pixels, 2), (std::vector<std::uint32_t>{Red(10), Red(15)}));  // 155 / 10

    // The mean counts each colour once: 0 (99 pixels) and 100 (1 pixel) give 50.
    EXPECT_EQ(Quantise({{Red(0), 99}, {Red(100), 1}}, 1), (std::vector<std::uint32_t>{Red(50)}));
}

TEST(ColourQuantiser, EqualErrorsSplitTheLaterBox)
{
    // First cut: {10, 0} | {210, 200}, both with error 2.5. The later box is split next.
    EXPECT_EQ(Quantise({{Red(0), 1}, {Red(10), 1}, {Red(200), 1}, {Red(210), 1}}, 3),
              (std::vector<std::uint32_t>{Red(5), Red(200), Red(210)}));

    // Errors equal only when computed exactly: the first cut (on alpha, below 0x80) gives
    // {56020202, 4A030303} with rms sqrt(75/2) over 2 of 7 pixels and {80050505, 80060606,
    // 80030303 x3} with rms sqrt(6) over 5 of 7, both sqrt(150)/7. The later one is split
    // first, which shows in the entries' order even when every colour gets its own.
    const std::vector<std::pair<std::uint32_t, int>> pixels = {
        {0x4A030303, 1}, {0x80030303, 3}, {0x80060606, 1}, {0x56020202, 1}, {0x80050505, 1}};
    EXPECT_EQ(Quantise(pixels, 3), (std::vector<std::uint32_t>{0x50020202, 0x80030303, 0x80050505}));
    EXPECT_EQ(Quantise(pixels, 6), (std::vector<std::uint32_t>{0x4A030303, 0x80030303, 0x80050505,
                                                                0x56020202, 0x80060606}));
}

TEST(ColourQuantiser, ManyColoursFillTheRequestedSize)
{
    ColourQuantiser quantiser;
    std::uint32_t state = 1;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        quantiser.AddPixel(state & 0x7FFFFFFFu);
    }
    EXPECT_EQ(quantiser.pixel_count(), 200000u);
    EXPECT_GT(quantiser.distinct_colours(), 100000u);
    EXPECT_EQ(quantiser.BuildPalette(256), 256u);
    const std::vector<std::uint32_t> first = quantiser.palette();
    EXPECT_EQ(quantiser.BuildPalette(256), 256u);
    EXPECT_EQ(quantiser.palette(), first);

    // Counting goes on after a palette was built: a known colour adds no record, a new one does.
    const std::size_t distinct = quantiser.distinct_colours();
    quantiser.AddPixel((1664525u + 1013904223u) & 0x7FFFFFFFu);  // the first value added above
    EXPECT_EQ(quantiser.distinct_colours(), distinct);
    quantiser.AddPixel(0x80000000u);  // outside the values added above
    EXPECT_EQ(quantiser.distinct_colours(), distinct + 1);
    EXPECT_EQ(quantiser.pixel_count(), 200002u);
}

}  // namespace
