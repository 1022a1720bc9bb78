// The chart's reduced view: it must show exactly the extremes of every pixel column, stay equal
// to a fresh reduction while points arrive one by one, and rebuild only when it has to.
#include "charts/decimated_series.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>
#include <map>
#include <random>

namespace {

// Suite fixture for the tests that need Qt objects such as series, axes and views; the pure
// DecimateMinMax tests run as plain TESTs without it.
class DecimatedSeriesTest : public ::testing::Test {
 protected:
  // The platform is chosen when the QApplication is built, so the variable is set first; argc and
  // argv are static because QApplication keeps references to them for its whole life, and an
  // existing instance is reused rather than a second one made.
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "decimated_series_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance()) app_ = new QApplication(argc, argv);
  }
  static inline QApplication *app_ = nullptr;
};

// Brute force: per column, the first point with the lowest and the first with the highest value.
std::map<int, std::pair<MeasurementPoint, MeasurementPoint>> Extremes(
    std::span<const MeasurementPoint> points, double x0, double span, int columns) {
  // Column index: floor((time - x0) / span * columns), clamped to [0, columns - 1]; with x0 0,
  // span 1000 and 100 columns, time 999.9 lands in 99 and time 1000 is clamped into 99 too. The
  // strict comparisons keep the earliest point when values tie.
  std::map<int, std::pair<MeasurementPoint, MeasurementPoint>> out;
  for (const auto &p : points) {
    const int column =
        std::clamp(static_cast<int>(std::floor((p.time - x0) / span * columns)), 0, columns - 1);
    // The first point of a column starts as both its lowest and its highest.
    auto [it, fresh] = out.try_emplace(column, p, p);
    if (p.value < it->second.first.value) it->second.first = p;
    if (p.value > it->second.second.value) it->second.second = p;
  }
  return out;
}

TEST(DecimateMinMax, KeepsExactlyTheExtremesOfEachColumnInTimeOrder) {
  std::mt19937 random(207);
  std::normal_distribution<double> noise(0, 5);
  std::vector<MeasurementPoint> points;
  double t = 0;
  for (int i = 0; i < 20000; ++i) {
    // Every 97th step jumps 40 s instead of 0.8 s, which leaves whole columns without points, so
    // the reduction must skip empty columns rather than emit anything for them.
    t += (i % 97 == 0) ? 40.0 : 0.8;  // gaps leave columns empty
    points.push_back({t, 20 + noise(random)});
  }
  const int columns = 300;
  // NiceSpan rounds the data's range up (3.2 becomes 4, 1100 becomes 1200 in SmallCases), so the
  // last point still falls inside the axis.
  const double span = NiceSpan(points.back().time - points.front().time);
  const auto shown = DecimateMinMax(points, points.front().time, span, columns);
  const auto expected = Extremes(points, points.front().time, span, columns);

  std::map<int, std::vector<QPointF>> byColumn;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(shown[i - 1].x(), shown[i].x());
    }
    // Regroups the output by the same column formula as Extremes, so each group can be compared
    // with the brute-force extremes of that column.
    byColumn[static_cast<int>((shown[i].x() - points.front().time) / span * columns)].push_back(
        shown[i]);
  }
  // Equal group counts mean no empty column produced output and no populated column was dropped.
  ASSERT_EQ(byColumn.size(), expected.size());
  for (const auto &[column, extremes] : expected) {
    const auto &got = byColumn[column];
    ASSERT_LE(got.size(), 2u);
    const auto [low, high] = extremes;
    // A column whose low and high are the same point yields one output point; otherwise two,
    // ordered by time as the series draws them.
    std::vector<QPointF> want{{low.time, low.value}};
    if (!(low == high)) want.push_back({high.time, high.value});
    std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.x() < b.x(); });
    EXPECT_EQ(got, want) << "column " << column;
  }
}

TEST(DecimateMinMax, SmallCases) {
  const std::vector<MeasurementPoint> one{{5, 1}};
  // A single point is kept as is; a flat column keeps only its first point, since no later point
  // is strictly lower or higher.
  EXPECT_EQ(DecimateMinMax(one, 5, 1, 10), (QList<QPointF>{{5, 1}}));
  const std::vector<MeasurementPoint> flat{{0, 2}, {0.1, 2}, {0.2, 2}};
  EXPECT_EQ(DecimateMinMax(flat, 0, 1, 1), (QList<QPointF>{{0, 2}}));
  const std::vector<MeasurementPoint> peak{{0, 1}, {0.1, 9}, {0.2, -3}, {0.3, 4}};
  // The column's maximum 9 at 0.1 and minimum -3 at 0.2 are kept in time order; the points at 0
  // and 0.3 lie between them and are dropped.
  EXPECT_EQ(DecimateMinMax(peak, 0, 1, 1), (QList<QPointF>{{0.1, 9}, {0.2, -3}}));
  EXPECT_TRUE(DecimateMinMax({}, 0, 1, 10).isEmpty());
  EXPECT_EQ(NiceSpan(0), 1.0);
  EXPECT_EQ(NiceSpan(86400), 100000.0);
  EXPECT_EQ(NiceSpan(3.2), 4.0);
  EXPECT_EQ(NiceSpan(1100), 1200.0);
}

// Feeds 30000 points one at a time and, every 997th tick and at the last, compares the incremental
// series with a fresh reduction over [0, axisSpan] at 450 columns.
TEST_F(DecimatedSeriesTest, TickByTickEqualsAFreshReductionAndRarelyRebuilds) {
  MeasurementData data;
  QLineSeries series;
  QValueAxis axisX, axisY;
  DecimatedSeries view(data, 1, &series);
  view.setAxes(&axisX, &axisY);
  view.setColumns(450);
  std::mt19937 random(5);
  std::uniform_real_distribution<double> wobble(-1, 1);
  const int ticks = 30000;
  for (int tick = 0; tick < ticks; ++tick) {
    // Times advance by 0.8 s, so the run ends at 23999.2 s and the span must grow many times along
    // the way.
    data.append(1, tick * 0.8, -5 + 10 * std::sin(tick / 500.0) + wobble(random));
    view.refresh();
    if (tick % 997 == 0 || tick == ticks - 1) {
      const auto points = data.points(1);
      ASSERT_EQ(series.points(), DecimateMinMax(points, 0, view.axisSpan(), 450)) << tick;
      EXPECT_GE(view.axisSpan(), points.back().time);
      EXPECT_EQ(axisX.min(), 0);
      EXPECT_EQ(axisX.max(), view.axisSpan());
    }
  }
  // The reduction keeps at most two points per column.
  EXPECT_LE(series.count(), 2 * 450);
  // The span grows by nice steps: a few dozen rebuilds over the whole run, not one per tick.
  EXPECT_LT(view.fullRebuilds(), 60u);
  const auto points = data.points(1);
  const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                               [](auto a, auto b) { return a.value < b.value; });
  // The Y axis spans exactly the lowest and highest value of all points, not a rounded range.
  EXPECT_EQ(axisY.min(), low->value);
  EXPECT_EQ(axisY.max(), high->value);
}

TEST_F(DecimatedSeriesTest, FollowsEveryKindOfModelChange) {
  MeasurementData data;
  QLineSeries series;
  DecimatedSeries view(data, 0, &series);
  view.setColumns(100);
  // Times 0 to 999 with values cycling 0 to 9; the expected reduction uses a span of exactly 1000.
  for (int i = 0; i < 1000; ++i) data.append(0, i, i % 10);
  view.refresh();
  ASSERT_EQ(series.points(), DecimateMinMax(data.points(0), 0, 1000, 100));

  data.append(0, 500.5, 99);  // an earlier time: inserted, a new generation
  view.refresh();
  // The inserted point at 500.5 carries the column's new maximum 99, so it must appear in the
  // rebuilt series.
  EXPECT_EQ(series.points(), DecimateMinMax(data.points(0), 0, 1000, 100));
  EXPECT_TRUE(series.points().contains(QPointF(500.5, 99)));

  MeasurementData opened;  // Open project replaces the model
  opened.append(0, 10, 1);
  opened.append(0, 20, 2);
  // Assigning replaces the model's contents in the same object the view watches, as opening a
  // project does.
  data = opened;
  view.refresh();
  // Two points, each alone in its column, are both shown unchanged.
  EXPECT_EQ(series.points(), (QList<QPointF>{{10, 1}, {20, 2}}));

  // After a clear the series empties, and a single new point afterwards is shown by itself.
  data.clear();
  view.refresh();
  EXPECT_EQ(series.count(), 0);
  data.append(0, 0, 3);
  view.refresh();
  EXPECT_EQ(series.points(), (QList<QPointF>{{0, 3}}));
}

TEST_F(DecimatedSeriesTest, ColumnsFollowThePlotWidth) {
  MeasurementData data;
  for (int i = 0; i < 50000; ++i) data.append(2, i * 0.8, std::sin(i * 0.37));
  QChart *chart = new QChart;
  auto *series = new QLineSeries;
  chart->addSeries(series);
  auto *axisX = new QValueAxis, *axisY = new QValueAxis;
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);
  series->attachAxis(axisX);
  series->attachAxis(axisY);
  QChartView chartView(chart);
  chartView.resize(497, 345);
  chartView.show();
  QApplication::processEvents();

  // The view is made after the chart is shown and laid out, so followPlotArea starts from a real
  // plot area.
  auto *view = new DecimatedSeries(data, 2, series, series);
  view->setAxes(axisX, axisY);
  view->followPlotArea(chart);
  QApplication::processEvents();
  const int narrow = view->columns();
  // The column count tracks the plot area's width in pixels to within one.
  EXPECT_NEAR(narrow, chart->plotArea().width(), 1.0);
  EXPECT_LE(series->count(), 2 * narrow);

  // Widening the view must raise the column count and rebuild the series at the new count.
  chartView.resize(1000, 345);
  QApplication::processEvents();
  EXPECT_NEAR(view->columns(), chart->plotArea().width(), 1.0);
  EXPECT_GT(view->columns(), narrow);
  EXPECT_EQ(series->points(), DecimateMinMax(data.points(2), 0, view->axisSpan(), view->columns()));
}

}  // namespace
