#include "session/measurement.h"

int Measurement::enabledChannels() const {
  int enabled = 0;
  for (const ChannelMode &mode : channelModes_) enabled += mode.type != 0 ? 1 : 0;
  return enabled;
}

void Measurement::setState(int state) {
  state_ = state;
  emit stateChanged(state);
}

void Measurement::setSampleCount(int count) {
  sampleCount_ = count;
  emit sampleCountChanged(count);
}

void Measurement::clearData() {
  data_.clear();
  emit dataReset();
}

void Measurement::replaceData(MeasurementData data) {
  data_ = std::move(data);
  dataStart_ = std::numeric_limits<double>::quiet_NaN();
  emit dataReset();
}
