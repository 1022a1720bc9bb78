// The points of a measurement, kept per channel independently of any chart: the acquisition tick
// appends to it, the project file writes and reads it, and the charts show a reduced view of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct MeasurementPoint {
  double time = 0;   // seconds since Start (X)
  double value = 0;  // in the channel's unit (Y)
  friend bool operator==(const MeasurementPoint &, const MeasurementPoint &) = default;
};

class MeasurementData {
 public:
  static constexpr int Channels = 4;

  MeasurementData();
  // Copies and moves give the target a new generation, so a view of it notices the change.
  MeasurementData(const MeasurementData &other);
  MeasurementData(MeasurementData &&other) noexcept;
  MeasurementData &operator=(const MeasurementData &other);
  MeasurementData &operator=(MeasurementData &&other) noexcept;

  // Adds a point to channel 0..3, keeping the channel in ascending order of time (a point whose
  // time equals existing ones goes after them). Appending in time order costs O(1); an earlier
  // time is inserted in place and starts a new generation. Time must not be NaN.
  void append(int channel, double time, double value);

  // Replaces one channel's points; they are sorted by time (stable) first.
  void setPoints(int channel, std::vector<MeasurementPoint> points);

  // Empties every channel.
  void clear();

  std::span<const MeasurementPoint> points(int channel) const { return points_.at(channel); }
  std::size_t size(int channel) const { return points_.at(channel).size(); }
  // Points the channel has room for without growing.
  std::size_t capacity(int channel) const { return points_.at(channel).capacity(); }
  // The longest channel's point count.
  std::size_t maxSize() const;

  // Changes whenever points were removed, replaced or inserted anywhere but at the end of a
  // channel; plain appends keep it. A view that has consumed the first n points of a channel in
  // one generation can take only the points after n while the generation stays the same.
  std::uint64_t generation() const { return generation_; }

 private:
  void renew();

  std::array<std::vector<MeasurementPoint>, Channels> points_;
  std::uint64_t generation_;
};
