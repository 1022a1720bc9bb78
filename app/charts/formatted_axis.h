// A value axis whose labels follow a number pattern such as "#,##0.0###": thousands grouped,
// at least one and at most four decimals (the count of '0' and '#' after the point), with the
// system's separators. Qt's own value axis only knows printf formats, which cannot drop
// trailing zeros down to a minimum, so the labels are laid out here as categories at round steps.
#pragma once

#include <QCategoryAxis>
#include <QLocale>

// Formats `value` by a pattern of the form "[#,##]0[.0…#…]".
QString FormatByPattern(double value, const QString &pattern, const QLocale &locale = QLocale());

class FormattedValueAxis : public QCategoryAxis {
  Q_OBJECT
 public:
  // targetTicks: about how many labelled steps to show over the range.
  FormattedValueAxis(const QString &pattern, int targetTicks, QObject *parent = nullptr);

  QString pattern() const { return pattern_; }

 private:
  void Relabel(qreal min, qreal max);

  QString pattern_;
  int targetTicks_;
  bool relabelling_ = false;
};
