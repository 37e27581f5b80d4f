#include "core/point_clipboard.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;

TEST(PointClipboard, SelectedPointsRoundTripThroughText) {
    CFunctionData f = make_function({{0, 0}, {0.1, 2.5, true}, {1, -3, true}, {2, 0}});
    f.function_transform = {1, 0, 2, 1};
    const std::string text = selected_points_text(f);
    EXPECT_EQ(text, "1.2\t2.5\n3\t-3\n");

    std::vector<WorldPoint> points;
    ASSERT_TRUE(parse_points_text(text, points));
    CFunctionData target = make_function({{0, 0, true}, {2, 2}});
    target.function_transform = {1, 0, 2, 1};
    EXPECT_EQ(paste_points_into(target, points), 2u);
    ASSERT_EQ(target.count(), 4u);
    // In x order, the pasted ones selected, the old selection cleared.
    const double xs[] = {0, 0.1, 1, 2};
    const bool selected[] = {false, true, true, false};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(target.points[k].x, xs[k]);
        EXPECT_EQ(target.points[k].is_selected(), selected[k]);
    }
}

TEST(PointClipboard, ParsesSpreadsheetTextAndRefusesOtherText) {
    const struct {
        const char* text;
        bool ok;
        std::size_t count;
    } cases[] = {
        {"x,y\n1,2\n3,4\n", true, 2},           // a header line is skipped
        {"1\t2\r\n\r\n-3.5e2 +4\n", true, 2},   // blank lines, CR, exponents, blanks
        {"1;2\n", true, 1},
        {"1,2\nhello\n", false, 0},
        {"1,2,3\n", false, 0},
        {"1,nan\n2,3\n", true, 1},              // a first line that is not two finite numbers reads as a header
        {"1,2\n2,inf\n", false, 0},
        {"1,2x\n", true, 0},
        {"", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<WorldPoint> points;
        EXPECT_EQ(parse_points_text(c.text, points), c.ok);
        EXPECT_EQ(points.size(), c.count);
    }
}

TEST(PointClipboard, CurveCsvHasOneLinePerColumn) {
    CFunctionData f = make_function({{0, 0}, {1, 2}});
    const std::string text = curve_csv_text(f, {0, 0, 160, 160});  // a 10 x 10 plot
    EXPECT_EQ(text.substr(0, 4), "x,y\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_NE(text.find("\n-1,-2\n"), std::string::npos);  // the left edge, x = -1
    EXPECT_EQ(curve_csv_text(f, {0, 0, 159, 160}), "x,y\n");
    f.camera.scale_x = 0;
    EXPECT_EQ(curve_csv_text(f, {0, 0, 400, 400}), "x,y\n");
}

}  // namespace
}  // namespace tessaly
