#include "charts/formatted_axis.h"

#include <cmath>

QString FormatByPattern(double value, const QString &pattern, const QLocale &locale) {
  const int point = pattern.indexOf('.');
  const QString integerPart = point < 0 ? pattern : pattern.left(point);
  const QString fraction = point < 0 ? QString() : pattern.mid(point + 1);
  const int minDecimals = static_cast<int>(fraction.count('0'));
  const int maxDecimals = minDecimals + static_cast<int>(fraction.count('#'));

  // A value that shows as zero is shown without a sign.
  if (std::abs(value) * std::pow(10.0, maxDecimals) < 0.5) value = 0.0;
  QLocale l = locale;
  l.setNumberOptions(integerPart.contains(',') ? QLocale::DefaultNumberOptions
                                               : QLocale::OmitGroupSeparator);
  QString text = l.toString(value, 'f', maxDecimals);
  if (maxDecimals > minDecimals) {
    const QString decimal = l.decimalPoint();
    const int at = static_cast<int>(text.lastIndexOf(decimal));
    if (at >= 0) {
      int keep = static_cast<int>(text.size());
      const int minEnd = at + static_cast<int>(decimal.size()) + minDecimals;
      while (keep > minEnd && text.at(keep - 1) == '0') --keep;
      if (keep == at + decimal.size()) keep = at;  // no decimals left: drop the point too
      text.truncate(keep);
    }
  }
  return text;
}

namespace {
// A round step (1, 2 or 5 times a power of ten) giving about `ticks` steps over `span`.
double RoundStep(double span, int ticks) {
  const double raw = span / std::max(1, ticks);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / magnitude;
  const double nice = fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10;
  return nice * magnitude;
}
}  // namespace

FormattedValueAxis::FormattedValueAxis(const QString &pattern, int targetTicks, QObject *parent)
    : QCategoryAxis(parent), pattern_(pattern), targetTicks_(targetTicks) {
  setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  connect(this, &QValueAxis::rangeChanged, this, &FormattedValueAxis::Relabel);
}

void FormattedValueAxis::Relabel(qreal min, qreal max) {
  if (relabelling_) return;
  relabelling_ = true;
  for (const QString &label : categoriesLabels()) remove(label);
  if (std::isfinite(min) && std::isfinite(max) && max > min) {
    const double step = RoundStep(max - min, targetTicks_);
    // A label sits at the end of its category, so the categories start just below the range:
    // a step that falls on the minimum gets its label too.
    setStartValue(min - step * 1e-6);
    // Labels must be unique; a step finer than the pattern can show yields repeats, which are
    // skipped.
    for (double tick = std::ceil(min / step) * step; tick <= max + step * 1e-9; tick += step) {
      const double shown = std::abs(tick) < step * 1e-9 ? 0.0 : tick;
      const QString label = FormatByPattern(shown, pattern_);
      if (!categoriesLabels().contains(label)) append(label, shown);
    }
  }
  relabelling_ = false;
}
