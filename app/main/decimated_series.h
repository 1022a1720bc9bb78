// The chart of a channel as a reduced view of the measurement model: at most two points per
// pixel column of the plot (the minimum and the maximum of the channel's points that fall in
// the column, in time order), handed to the QLineSeries in one replace(). A 24-hour run keeps
// about 108,000 points per channel in the model; a line series holding all of them would cost
// about 100 ms per append and 220 ms per repaint.
//
// The X axis runs from the first point's time over a span rounded up to a "nice" length (1, 1.2,
// 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten), so the columns stay put while points are
// appended: a refresh places only the new points, and the whole view is rebuilt only when the
// span grows, the plot width changes, or the model's generation changes (clear, open, insert).
#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "measure/measurement_data.h"

class QChart;
class QLineSeries;
class QValueAxis;

// `span` rounded up as described above; 1 for a span that is not positive.
double NiceSpan(double span);

// Points sorted by time, reduced to at most two per column: `columns` equal columns split
// [x0, x0 + span]; points outside fall into the first or last column.
QList<QPointF> DecimateMinMax(std::span<const MeasurementPoint> points, double x0, double span,
                              int columns);

class DecimatedSeries : public QObject {
  Q_OBJECT
 public:
  // Shows channel 0..3 of `data` in `series`. Both must outlive this object (make it a child of
  // the series or the chart). Call refresh() after changing the model.
  DecimatedSeries(const MeasurementData &data, int channel, QLineSeries *series,
                  QObject *parent = nullptr);

  // Axes whose ranges follow the data (X: the columns' span; Y: the values' minimum to maximum).
  // Either may be null.
  void setAxes(QValueAxis *axisX, QValueAxis *axisY);
  // Takes the number of columns from the chart's plot-area width, now and whenever it changes.
  void followPlotArea(QChart *chart);
  // Pixel columns of the plot area (at least 1).
  void setColumns(int columns);

  // Brings the series up to date with the model.
  void refresh();

  int columns() const { return columns_; }
  double axisStart() const { return x0_; }
  double axisSpan() const { return span_; }
  // Times the whole view was rebuilt (the rest were incremental refreshes).
  std::uint64_t fullRebuilds() const { return fullRebuilds_; }

 private:
  struct Cell {
    static constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::size_t min = None;  // indexes into the channel's points
    std::size_t max = None;
  };

  void rebuild(std::span<const MeasurementPoint> points);
  void place(std::span<const MeasurementPoint> points, std::size_t index);
  void publish(std::span<const MeasurementPoint> points);

  const MeasurementData &data_;
  const int channel_;
  QLineSeries *series_;
  QValueAxis *axisX_ = nullptr;
  QValueAxis *axisY_ = nullptr;

  int columns_ = 400;
  std::vector<Cell> cells_;
  double x0_ = 0;
  double span_ = 1;
  double yMin_ = 0;
  double yMax_ = 0;
  std::uint64_t generation_ = 0;
  std::size_t consumed_ = 0;  // points of the channel already placed in cells_
  bool changed_ = true;       // the shown points or ranges differ from what was handed over
  bool refreshing_ = false;
  bool again_ = false;  // the plot width changed during a refresh
  std::uint64_t fullRebuilds_ = 0;
};
