#include "session/measurement.h"

void Measurement::takeCyclePeriodFromChannels() {
  int enabled = 0;
  for (const ChannelMode &mode : channelModes_) enabled += mode.type != 0 ? 1 : 0;
  // For example, three enabled channels give 0.8 × 3 = 2.4 seconds.
  cyclePeriod_ = 0.8 * enabled;
}

void Measurement::clearData() {
  data_.clear();
  emit dataReset();
}

void Measurement::replaceData(MeasurementData data) {
  data_ = std::move(data);
  // NaN never equals startTicks, so the next cycle that records anything clears these points
  // first.
  dataStart_ = std::numeric_limits<double>::quiet_NaN();
  emit dataReset();
}
