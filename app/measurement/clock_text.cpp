#include "measurement/clock_text.h"

#include <chrono>
#include <ctime>

namespace {
std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills our own tm rather than a shared static buffer.
  localtime_r(&now, &local);
  return local;
}
}  // namespace

QString CurrentDateText() {
  const std::tm t = LocalNow();
  // tm_year counts from 1900 and tm_mon from 0, so tm_mon 0 is printed as month 1.
  return QString::asprintf("%d.%d.%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

QString CurrentTimeText() {
  const std::tm t = LocalNow();
  return QString::asprintf("%d:%d:%d", t.tm_hour, t.tm_min, t.tm_sec);
}

double SteadyMilliseconds() {
  using namespace std::chrono;
  // The steady clock's epoch is unspecified, so only differences between these values carry
  // meaning.
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
