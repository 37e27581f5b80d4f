// The drawing: golden pixels of the picture, the fast and the plain way giving the same
// pixels, damaged cameras, and tessaly-cli render writing the same picture.
#include "gui/view_painter.h"

#include <QFile>
#include <QImage>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/render_command.h"
#include "cli/tessaly_cli.h"
#include "core/function_file.h"
#include "test_support.h"

namespace tessaly {
namespace {

using testing::make_function;

QColor Pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
const QColor kWhite(255, 255, 255), kBlack(0, 0, 0), kMajor(127, 127, 127), kMinor(175, 175, 175),
    kBlue(0, 0, 255), kRed(255, 0, 0), kGreen(0, 127, 0);

// The default camera on a 300 x 300 plot: grid lines every 15 pixels from x = 150 and y = 0.
TEST(ViewPainter, GridFramePointsAndCurveGoldenPixels) {
    CFunctionData f = make_function({{-0.5, -0.5}, {0.5, 0.5, true}, {0.7, 0.6}});
    const QImage image = render_function_view(f, QSize(450, 450));
    ASSERT_EQ(image.size(), QSize(450, 450));
    EXPECT_EQ(Pixel(image, 5, 440), kWhite);
    EXPECT_EQ(Pixel(image, 180, 37), kMajor);    // x = -0.8, solid
    EXPECT_EQ(Pixel(image, 165, 3), kMinor);     // x = -0.9, dotted: its first dot
    EXPECT_EQ(Pixel(image, 150, 100), kBlack);   // the frame's left side over the grid line
    EXPECT_EQ(Pixel(image, 449, 100), kBlack);   // its right side
    EXPECT_EQ(Pixel(image, 300, 299), kBlack);   // its bottom
    EXPECT_EQ(Pixel(image, 180, 303), kMajor);   // the tick below a labelled line
    // (-0.5, -0.5) at (225, 225): outline from 223 to 226.
    EXPECT_EQ(Pixel(image, 223, 223), kBlue);
    EXPECT_EQ(Pixel(image, 226, 226), kBlue);
    EXPECT_EQ(Pixel(image, 224, 224), kWhite);
    EXPECT_EQ(Pixel(image, 227, 227), kWhite);
    // Selected (0.5, 0.5) at (375, 75): filled from 372 to 377.
    EXPECT_EQ(Pixel(image, 372, 72), kRed);
    EXPECT_EQ(Pixel(image, 377, 77), kRed);
    EXPECT_EQ(Pixel(image, 378, 79), kWhite);
    // The straight segment through both: column x = 0 at (300, 150).
    EXPECT_EQ(Pixel(image, 300, 150), kGreen);
    // A label: the dark pixels of "-0.8" below the plot, centred on x = 180.
    bool dark = false;
    for (int x = 165; x < 195; ++x)
        for (int y = 308; y < 325; ++y) dark = dark || image.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(dark);
}

TEST(ViewPainter, FastAndPlainDrawingGiveTheSamePixels) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> step(0.0, 0.004), value(-1.1, 1.1);
    std::bernoulli_distribution selected(0.3);
    CFunctionData f;
    double x = -1.1;
    for (int i = 0; i < 3000; ++i) {
        FunctionPoint p;
        p.x = x += step(random);
        p.y = value(random) * 0.2 + std::sin(p.x * 4);
        p.selected = selected(random) ? 1 : 0;
        f.points.push_back(p);
    }
    for (std::uint8_t spline : {0, 1}) {
        f.spline_interpolation = spline;
        EXPECT_EQ(render_function_view(f, QSize(500, 400), DrawMethod::Fast),
                  render_function_view(f, QSize(500, 400), DrawMethod::Plain));
    }
}

TEST(ViewPainter, DamagedNumbersDrawWhatTheyCan) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const CFunctionData base = make_function({{-0.5, -0.5}, {0.5, 0.5}});
    for (const PlaneTransform& camera : {PlaneTransform{0, 0, 0, 1}, PlaneTransform{0, 0, -1, -1},
                                         PlaneTransform{0, 0, kNaN, 1}, PlaneTransform{1e308, 0, 1e-308, 1}}) {
        SCOPED_TRACE(camera.scale_x);
        CFunctionData f = base;
        f.camera = camera;
        const QImage image = render_function_view(f, QSize(450, 450));
        EXPECT_EQ(Pixel(image, 150, 100), kBlack);  // the frame
    }
    CFunctionData zero_scale = base;
    zero_scale.function_transform.scale_x = 0;
    const QImage image = render_function_view(zero_scale, QSize(450, 450));
    EXPECT_EQ(Pixel(image, 180, 37), kMajor);  // the grid stays
    for (int x = 151; x < 449; ++x) EXPECT_NE(Pixel(image, x, 150), kGreen);

    // A plot below 10 pixels: all white.
    const QImage narrow = render_function_view(base, QSize(159, 300));
    for (int x = 0; x < 159; x += 7)
        for (int y = 0; y < 300; y += 7) ASSERT_EQ(Pixel(narrow, x, y), kWhite);
}

TEST(ViewPainter, RenderWritesTheViewsPictureAndRefusesBadArguments) {
    TempFolder folder;
    const std::string file = folder.File("curve.func");
    std::string error;
    CFunctionData f = make_function({{-0.5, 0.2}, {0.1, 0.9, true}, {0.6, -0.4}});
    f.spline_interpolation = 1;
    ASSERT_TRUE(save_function_file(file, f, error)) << error;

    auto run = [&](std::vector<std::string> args, std::string& err_text) {
        std::ostringstream out, err;
        const int status = run_tessaly_cli(args, out, err, render_view_file);
        err_text = err.str();
        return status;
    };
    std::string err;
    ASSERT_EQ(run({"render", file, folder.File("a.png"), "--size", "640x480"}, err), 0) << err;
    QImage written(QString::fromStdString(folder.File("a.png")));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), render_function_view(f, QSize(640, 480)));

    ASSERT_EQ(run({"render", file, folder.File("a.pdf")}, err), 0) << err;
    EXPECT_EQ(ReadFileText(folder / "a.pdf").substr(0, 5), "%PDF-");

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"render", file}, {"render", file, "a.bmp"}, {"render", file, "a.png", "--size", "0x5"},
          {"render", file, "a.png", "--size", "20000x5"}, {"render", file, "a.png", "--size", "640x480x"},
          {"render", file, "a.png", "--size"}}) {
        EXPECT_EQ(run(bad, err), 2) << bad.back();
    }
    EXPECT_EQ(run({"render", folder.File("missing.func"), folder.File("b.png")}, err), 1);
    EXPECT_NE(err.find("missing.func"), std::string::npos);
    EXPECT_EQ(run({"render", file, folder.File("no folder/b.png")}, err), 1);
    EXPECT_NE(err.find("b.png"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
