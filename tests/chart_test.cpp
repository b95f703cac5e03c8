// The exposure chart's layout: reduction to pixel columns, axes, broken lines for values
// that are not finite, the row under the mouse, and the SVG it is written as.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "analysis/chart.h"
#include "support/goo_builder.h"
#include "support/run_process.h"

namespace lumaskop {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

LayerListSnapshot rows_of(const std::vector<float>& exposure, const std::vector<float>& preview = {}) {
  LayerListSnapshot s;
  s.preview_valid = !preview.empty();
  for (std::size_t i = 0; i < exposure.size(); ++i) {
    LayerRow r;
    r.layer_number = static_cast<std::int32_t>(i + 1);
    r.exposure = exposure[i];
    r.preview = s.preview_valid ? preview[i] : exposure[i];
    s.rows.push_back(r);
  }
  return s;
}

// Every point and tick lies in the plot area and every coordinate is a number.
void expect_inside(const ChartDrawing& c) {
  constexpr double kSlack = 1e-6;
  for (const ChartSeries& s : c.series) {
    for (const auto& line : s.lines) {
      EXPECT_GE(line.size(), 2u);
      for (const ChartPoint& p : line) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_GE(p.x, c.left - 2 - kSlack);  // a lone value's stroke reaches 2 pixels out
        EXPECT_LE(p.x, c.right + 2 + kSlack);
        EXPECT_GE(p.y, c.top - kSlack);
        EXPECT_LE(p.y, c.bottom + kSlack);
      }
    }
  }
  for (const ChartTick& t : c.x_ticks) EXPECT_TRUE(t.pos >= c.left - kSlack && t.pos <= c.right + kSlack);
  for (const ChartTick& t : c.y_ticks) EXPECT_TRUE(t.pos >= c.top - kSlack && t.pos <= c.bottom + kSlack);
}

TEST(Chart, ReductionToPixelColumnsKeepsEveryExtreme) {
  std::vector<float> v(100'000, 2.5f);
  v[777] = 0.1f;
  v[54'321] = 40.0f;
  v[99'999] = 7.0f;
  const ChartDrawing c = layout_chart(rows_of(v), 800, 400);
  ASSERT_EQ(c.series.size(), 1u);
  std::size_t points = 0;
  double top = c.bottom, low = c.top;
  for (const auto& line : c.series[0].lines) {
    points += line.size();
    for (const ChartPoint& p : line) {
      top = std::min(top, p.y);
      low = std::max(low, p.y);
    }
  }
  EXPECT_LE(points, 4 * static_cast<std::size_t>(c.right - c.left));
  EXPECT_DOUBLE_EQ(top, chart_y(c, 40.0));
  EXPECT_DOUBLE_EQ(low, chart_y(c, 0.1f));
  EXPECT_DOUBLE_EQ(c.series[0].lines.back().back().y, chart_y(c, 7.0));
  expect_inside(c);
}

TEST(Chart, AxesCoverTheData) {
  struct Case {
    const char* name;
    std::vector<float> exposure;
    std::vector<float> preview;
  };
  const Case cases[] = {
      {"one layer", {2.5f}, {}},
      {"all equal", std::vector<float>(50, 8.0f), {}},
      {"bottom layers and a ramp", {35, 35, 30, 20, 10, 2.5f, 2.5f}, {35, 30, 25, 20, 15, 10, 5}},
      {"negative values", {-3, 1, 4}, {}},
      {"tiny values", {0.001f, 0.004f, 0.002f}, {}},
      {"huge values", {1e30f, 3e38f, 0}, {}},
      {"all zero", {0, 0, 0}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const LayerListSnapshot data = rows_of(k.exposure, k.preview);
    const ChartDrawing c = layout_chart(data, 640, 360);
    EXPECT_EQ(c.series.size(), k.preview.empty() ? 1u : 2u);
    EXPECT_EQ(c.legend.size(), c.series.size());
    for (const LayerRow& r : data.rows) {
      EXPECT_LE(c.y_min, r.exposure);
      EXPECT_GE(c.y_max, r.exposure);
    }
    EXPECT_LE(c.x_min, 1);
    EXPECT_GE(c.x_max, static_cast<double>(data.rows.size()));
    ASSERT_GE(c.y_ticks.size(), 2u);
    ASSERT_GE(c.x_ticks.size(), 1u);
    EXPECT_LE(c.y_ticks.size(), 15u);
    for (std::size_t i = 1; i < c.y_ticks.size(); ++i) EXPECT_NE(c.y_ticks[i].label, c.y_ticks[i - 1].label);
    expect_inside(c);
  }
  const ChartDrawing ramp = layout_chart(rows_of({35, 35, 30, 20, 10, 2.5f, 2.5f}), 640, 360);
  EXPECT_EQ(ramp.y_ticks.front().label, "0");
  EXPECT_EQ(ramp.y_ticks.back().label, "40");
  EXPECT_EQ(ramp.x_title, "Schicht");
  EXPECT_EQ(ramp.y_title, "Belichtung (s)");
  EXPECT_EQ(ramp.legend[0].name, "Belichtung alt (s)");
}

TEST(Chart, ValuesThatAreNotFiniteBreakTheLineOnly) {
  const LayerListSnapshot few = rows_of({2, 3, kNaN, 4, 5, kInf, -kInf, 6, 7});
  const ChartDrawing c = layout_chart(few, 640, 360);
  ASSERT_EQ(c.series[0].lines.size(), 3u);
  EXPECT_EQ(c.series[0].lines[0].size(), 2u);
  EXPECT_EQ(c.y_ticks.back().label, "8");
  expect_inside(c);

  std::vector<float> many(20'000, kNaN);
  many[10] = 3;
  many[15'000] = kInf;
  const ChartDrawing reduced = layout_chart(rows_of(many, many), 640, 360);
  expect_inside(reduced);
  const std::string svg = chart_svg(reduced);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);

  const ChartDrawing none = layout_chart(rows_of({kNaN, kInf}), 640, 360);
  EXPECT_TRUE(none.series[0].lines.empty());
  expect_inside(none);
}

TEST(Chart, RowUnderTheMouse) {
  const LayerListSnapshot data = rows_of({35, 20, 2.5f, 2.5f, 2.5f}, {30, 20, 10, 5, 2.5f});
  const ChartDrawing c = layout_chart(data, 640, 360);
  EXPECT_EQ(chart_row_at(c, data, chart_x(c, 3) + 1), std::optional<std::size_t>(2));
  EXPECT_EQ(chart_row_at(c, data, c.left), std::optional<std::size_t>(0));
  EXPECT_EQ(chart_row_at(c, data, c.right), std::optional<std::size_t>(4));
  EXPECT_EQ(chart_row_at(c, data, c.left - 1), std::nullopt);
  EXPECT_EQ(chart_row_text(data, 2), "Schicht 3   Belichtung alt (s): 2.50   Belichtung neu (s): 10.00");
  EXPECT_EQ(chart_row_text(rows_of({2.5f}), 0), "Schicht 1   Belichtung alt (s): 2.50   Belichtung neu (s): -");
}

TEST(Chart, SvgIsWellFormedXml) {
  const std::string xmllint = "/usr/bin/xmllint";  // from libxml2-utils (scripts/deps.sh)
#ifdef _WIN32
  GTEST_SKIP() << "xmllint is a Linux program";
#endif
  if (!std::filesystem::exists(xmllint)) GTEST_SKIP() << "xmllint not installed";
  testing::TempDir dir;
  std::vector<float> v(5000);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 997 == 0 ? kNaN : 2.5f + static_cast<float>(i % 40);
  const std::string svg = chart_svg(layout_chart(rows_of(v, v), 1000, 560));
  testing::write_file(dir.file("c.svg"), testing::Bytes(svg.begin(), svg.end()));
  const testing::ProcessResult r = testing::run_process({xmllint, "--noout", dir.file("c.svg")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_NE(svg.find(">Belichtung neu (s)</text>"), std::string::npos);
}

}  // namespace
}  // namespace lumaskop
