// The measurement: what each channel measures, the points recorded (the model the charts are a
// view of), and where a measurement stands. One per run of the program, made by main() and
// handed to the main window, the channel settings and the acquisition cycle.
#pragma once

#include <QObject>
#include <limits>

#include "measure/channel_mode.h"
#include "measure/measurement_data.h"

// Where the measurement stands.
enum MeasurementStateValue : int {
  NothingToSave = 0,       // nothing measured, or the last measurement was saved
  MeasurementRunning = 1,  // a measurement is being recorded
  UnsavedMeasurement = 2,  // a finished measurement that has not been saved
};

class Measurement : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // The channel table, written by the channel settings and the project-file reader.
  const ChannelModes &channelModes() const { return channelModes_; }
  ChannelModes &channelModes() { return channelModes_; }

  int state() const { return state_; }
  void setState(int state) { state_ = state; }
  // The acquisition cycle shows and records only while this is set.
  bool isRunning() const { return running_; }
  void setRunning(bool running) { running_ = running; }
  // Cycles completed in the current measurement: none at Start, one more at each recorded cycle.
  int sampleCount() const { return sampleCount_; }
  void resetSampleCount() { sampleCount_ = 0; }
  void countSample() { ++sampleCount_; }
  // Seconds between cycles: 0.8 for each enabled channel, taken from the channel table at New
  // project.
  double cyclePeriod() const { return cyclePeriod_; }
  void takeCyclePeriodFromChannels();
  // Milliseconds of the steady clock at Start.
  double startTicks() const { return startTicks_; }
  void markStart(double steadyMilliseconds) { startTicks_ = steadyMilliseconds; }
  // Seconds; 0 or less means no limit.
  double timeLimit() const { return timeLimit_; }
  void setTimeLimit(double seconds) { timeLimit_ = seconds; }
  // Readings are requested filtered.
  bool isFiltered() const { return filtered_; }
  void setFiltered(bool filtered) { filtered_ = filtered; }

  // The points of the current measurement (or of the opened project).
  const MeasurementData &data() const { return data_; }
  // Adds a point to channel 0..3; views follow when told (the cycle adds a row at a time).
  void append(int channel, double time, double value) { data_.append(channel, time, value); }
  // Empties the points.
  void clearData();
  // Replaces the points (an opened project); they then belong to no measurement of this run.
  void replaceData(MeasurementData data);
  // The start of the measurement whose points the model holds (NaN: none).
  double dataStart() const { return dataStart_; }
  void setDataStart(double startTicks) { dataStart_ = startTicks; }

 signals:
  // The points were emptied or replaced as a whole.
  void dataReset();

 private:
  ::ChannelModes channelModes_;
  int state_ = NothingToSave;
  bool running_ = false;
  int sampleCount_ = 0;
  double cyclePeriod_ = 0;
  double startTicks_ = 0;
  double timeLimit_ = 0;
  bool filtered_ = false;
  MeasurementData data_;
  double dataStart_ = std::numeric_limits<double>::quiet_NaN();
};
