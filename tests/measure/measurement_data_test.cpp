// The measurement model: per-channel order by time and the generation that tells a view when it
// can take only the new points.
#include "measure/measurement_data.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<MeasurementPoint> Points(const MeasurementData &data, int channel) {
  return {data.points(channel).begin(), data.points(channel).end()};
}

TEST(MeasurementData, AppendsInTimeOrderWithoutANewGeneration) {
  MeasurementData data;
  const auto generation = data.generation();
  data.append(0, 0.0, 1.0);
  data.append(0, 0.8, -5.0);
  data.append(0, 0.8, 2.0);  // equal time goes after the earlier point
  data.append(3, 0.0, 7.0);
  EXPECT_EQ(data.generation(), generation);
  EXPECT_EQ(Points(data, 0), (std::vector<MeasurementPoint>{{0, 1}, {0.8, -5}, {0.8, 2}}));
  EXPECT_EQ(data.size(1), 0u);
  EXPECT_EQ(data.maxSize(), 3u);
  EXPECT_THROW(data.append(4, 0, 0), std::out_of_range);
}

TEST(MeasurementData, AnEarlierTimeIsInsertedInPlaceAndRenewsTheGeneration) {
  MeasurementData data;
  data.append(1, 1.0, 1);
  data.append(1, 3.0, 3);
  const auto generation = data.generation();
  data.append(1, 2.0, 2);
  data.append(1, 1.0, 1.5);
  EXPECT_NE(data.generation(), generation);
  EXPECT_EQ(Points(data, 1), (std::vector<MeasurementPoint>{{1, 1}, {1, 1.5}, {2, 2}, {3, 3}}));
}

TEST(MeasurementData, ReplacingPointsRenewsTheGeneration) {
  MeasurementData data;
  data.append(0, 1, 1);
  auto generation = data.generation();

  data.setPoints(2, {{3, 0}, {1, 1}, {3, 1}, {2, 0}});
  EXPECT_EQ(Points(data, 2), (std::vector<MeasurementPoint>{{1, 1}, {2, 0}, {3, 0}, {3, 1}}));
  EXPECT_NE(data.generation(), generation);

  generation = data.generation();
  MeasurementData copy = data;
  EXPECT_NE(copy.generation(), generation);
  EXPECT_EQ(Points(copy, 2), Points(data, 2));

  // Assigning another object's points must not leave a generation a view has seen.
  MeasurementData other;
  other.append(0, 5, 5);
  generation = data.generation();
  data = std::move(other);
  EXPECT_NE(data.generation(), generation);
  EXPECT_EQ(Points(data, 0), (std::vector<MeasurementPoint>{{5, 5}}));
  EXPECT_EQ(data.size(2), 0u);

  generation = data.generation();
  data.clear();
  EXPECT_NE(data.generation(), generation);
  EXPECT_EQ(data.maxSize(), 0u);
}

}  // namespace
