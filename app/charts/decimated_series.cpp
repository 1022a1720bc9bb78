/*
 * Reduces a channel's points to at most two per pixel column, that column's lowest and highest
 * value, kept in time order, so a chart can draw a long run quickly. DecimatedSeries keeps one
 * cell of point indexes per column. On refresh it either places only the points appended since the
 * last call, or rebuilds every cell when the data's generation or the column count has changed or
 * a new point lies past the span. publish then writes the cells to the series and sets both axes.
 * A column change that arrives during refresh sets again_, so the loop makes one more pass.
 */
#include "charts/decimated_series.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The column of time t; NaN and times outside the span land in the first or last column.
int ColumnOf(double t, double x0, double span, int columns) {
  // Scales the time to a column position; for example, t = x0 + span/2 with 800 columns gives 400.
  const double c = (t - x0) / span * columns;
  // The negated test also sends NaN to column 0.
  if (!(c >= 0)) return 0;
  return c < columns ? static_cast<int>(c) : columns - 1;
}

}  // namespace

double NiceSpan(double span) {
  // Zero, negative or NaN spans become 1, and an infinite span is returned unchanged.
  if (!(span > 0)) return 1.0;
  if (!std::isfinite(span)) return span;
  const double decade = std::pow(10.0, std::floor(std::log10(span)));
  // Rounds up to the first listed step times a power of ten; for example, span 37 has decade 10,
  // so the result is 40.
  for (double step : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 20.0})
    if (step * decade >= span) return step * decade;
  return span;
}

QList<QPointF> DecimateMinMax(std::span<const MeasurementPoint> points, double x0, double span,
                              int columns) {
  QList<QPointF> out;
  columns = std::max(columns, 1);
  std::size_t i = 0;
  // Each run of consecutive points in one column becomes one pair, so a column that recurs later
  // gets another pair.
  while (i < points.size()) {
    const int column = ColumnOf(points[i].time, x0, span, columns);
    std::size_t min = i, max = i;
    for (++i; i < points.size() && ColumnOf(points[i].time, x0, span, columns) == column; ++i) {
      if (points[i].value < points[min].value) min = i;
      if (points[i].value > points[max].value) max = i;
    }
    // The smaller index goes first, so the output keeps the input order.
    out.append({points[std::min(min, max)].time, points[std::min(min, max)].value});
    if (min != max) out.append({points[std::max(min, max)].time, points[std::max(min, max)].value});
  }
  return out;
}

DecimatedSeries::DecimatedSeries(const MeasurementData &data, int channel, QLineSeries *series,
                                 QObject *parent)
    : QObject(parent), data_(data), channel_(channel), series_(series) {}

void DecimatedSeries::setAxes(QValueAxis *axisX, QValueAxis *axisY) {
  axisX_ = axisX;
  axisY_ = axisY;
  changed_ = true;
  refresh();
}

void DecimatedSeries::followPlotArea(QChart *chart) {
  connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF &area) {
    if (area.width() >= 1) setColumns(static_cast<int>(std::lround(area.width())));
  });
  if (chart->plotArea().width() >= 1)
    setColumns(static_cast<int>(std::lround(chart->plotArea().width())));
}

void DecimatedSeries::setColumns(int columns) {
  columns = std::max(columns, 1);
  if (columns == columns_) return;
  columns_ = columns;
  if (refreshing_) {
    again_ = true;
    return;
  }
  refresh();
}

void DecimatedSeries::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  do {
    again_ = false;
    const auto points = data_.points(channel_);
    // Incremental placing is possible only if the data was not replaced, did not shrink, and the
    // cells match the column count.
    const bool sameRun = generation_ == data_.generation() && points.size() >= consumed_ &&
                         cells_.size() == static_cast<std::size_t>(columns_);
    // A new last point past x0_ + span_, or with a NaN time, needs a new span and so a rebuild.
    if (!sameRun || (points.size() > consumed_ && !(points.back().time <= x0_ + span_))) {
      rebuild(points);
    } else {
      for (std::size_t i = consumed_; i < points.size(); ++i) place(points, i);
    }
    consumed_ = points.size();
    generation_ = data_.generation();
    if (changed_) publish(points);
  } while (again_);
  refreshing_ = false;
}

void DecimatedSeries::rebuild(std::span<const MeasurementPoint> points) {
  ++fullRebuilds_;
  cells_.assign(static_cast<std::size_t>(columns_), Cell{});
  changed_ = true;
  if (points.empty()) {
    x0_ = 0;
    span_ = 1;
    yMin_ = 0;
    yMax_ = 0;
    return;
  }
  x0_ = points.front().time;
  span_ = NiceSpan(points.back().time - x0_);
  yMin_ = yMax_ = points.front().value;
  for (std::size_t i = 0; i < points.size(); ++i) place(points, i);
}

void DecimatedSeries::place(std::span<const MeasurementPoint> points, std::size_t index) {
  const double value = points[index].value;
  // Index 0 starts the value range afresh.
  if (index == 0 || value < yMin_) yMin_ = value, changed_ = true;
  if (index == 0 || value > yMax_) yMax_ = value, changed_ = true;
  Cell &cell = cells_[static_cast<std::size_t>(ColumnOf(points[index].time, x0_, span_, columns_))];
  if (cell.min == Cell::None) {
    cell.min = cell.max = index;
    changed_ = true;
    return;
  }
  if (value < points[cell.min].value) cell.min = index, changed_ = true;
  if (value > points[cell.max].value) cell.max = index, changed_ = true;
}

void DecimatedSeries::publish(std::span<const MeasurementPoint> points) {
  changed_ = false;
  QList<QPointF> shown;
  shown.reserve(2 * static_cast<qsizetype>(cells_.size()));
  for (const Cell &cell : cells_) {
    if (cell.min == Cell::None) continue;
    const std::size_t first = std::min(cell.min, cell.max), second = std::max(cell.min, cell.max);
    shown.append({points[first].time, points[first].value});
    if (second != first) shown.append({points[second].time, points[second].value});
  }
  series_->replace(shown);
  if (axisX_) axisX_->setRange(x0_, x0_ + span_);
  if (axisY_) {
    // A flat line still needs a range to be drawn in.
    const double pad = yMax_ > yMin_ ? 0.0 : std::max(1.0, std::abs(yMax_) * 0.01);
    // For example, a flat line at 250 gets a pad of max(1, 2.5) = 2.5, so the axis runs from 247.5
    // to 252.5.
    axisY_->setRange(yMin_ - pad, yMax_ + pad);
  }
}
