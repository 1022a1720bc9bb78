/*
 * Stores each channel's points in ascending time order, alongside a generation number that views
 * use to decide whether they may read only the newly added tail. Generations come from one shared
 * atomic counter, so every construction, copy, move and reordering change takes a value that no
 * object has held before. Appends in time order leave the generation as it is; inserts,
 * replacements and clears renew it.
 */
#include "measure/measurement_data.h"

#include <algorithm>
#include <atomic>

namespace {
// Generations are unique across all instances, so an object assigned from another never
// carries a generation a view has already seen for it.
std::uint64_t NextGeneration() {
  static std::atomic<std::uint64_t> counter{0};
  // Pre-increment, so the first generation handed out is 1.
  return ++counter;
}

bool EarlierTime(const MeasurementPoint &a, const MeasurementPoint &b) {
  return a.time < b.time;
}
}  // namespace

MeasurementData::MeasurementData() : generation_(NextGeneration()) {}

MeasurementData::MeasurementData(const MeasurementData &other)
    : points_(other.points_), generation_(NextGeneration()) {}

MeasurementData::MeasurementData(MeasurementData &&other) noexcept
    : points_(std::move(other.points_)), generation_(NextGeneration()) {
  // The source loses its points, so a view of it must start again.
  other.renew();
}

MeasurementData &MeasurementData::operator=(const MeasurementData &other) {
  if (this != &other) {
    points_ = other.points_;
    renew();
  }
  return *this;
}

MeasurementData &MeasurementData::operator=(MeasurementData &&other) noexcept {
  if (this != &other) {
    points_ = std::move(other.points_);
    // A vector that was move-assigned from is left in an unspecified state, so it is emptied
    // explicitly.
    for (auto &channel : other.points_) channel.clear();
    renew();
    other.renew();
  }
  return *this;
}

void MeasurementData::renew() {
  generation_ = NextGeneration();
}

void MeasurementData::append(int channel, double time, double value) {
  auto &pts = points_.at(channel);
  const MeasurementPoint point{time, value};
  // An equal time also goes to the back: after times 1, 2, appending time 2 keeps the generation
  // unchanged.
  if (pts.empty() || !(time < pts.back().time)) {
    pts.push_back(point);
    return;
  }
  // upper_bound places the point after any existing points with the same time; the points after it
  // shift, which is why the generation is renewed.
  pts.insert(std::upper_bound(pts.begin(), pts.end(), point, EarlierTime), point);
  renew();
}

void MeasurementData::setPoints(int channel, std::vector<MeasurementPoint> points) {
  auto &pts = points_.at(channel);
  // A project's points come in time order; checking first spares the sort's copy of them.
  if (!std::is_sorted(points.begin(), points.end(), EarlierTime))
    std::stable_sort(points.begin(), points.end(), EarlierTime);
  pts = std::move(points);
  renew();
}

void MeasurementData::clear() {
  for (auto &channel : points_) channel.clear();
  renew();
}

std::size_t MeasurementData::maxSize() const {
  std::size_t longest = 0;
  for (const auto &channel : points_) longest = std::max(longest, channel.size());
  return longest;
}
