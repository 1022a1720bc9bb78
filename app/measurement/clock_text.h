// Local-clock texts shown by the panel clock and written into the login line and project files.
#pragma once

#include <QString>

// Today as "year.month.day" without leading zeros, e.g. "2024.3.7".
QString CurrentDateText();
// The time now as "hour:minute:second" without leading zeros, e.g. "9:5:3".
QString CurrentTimeText();

// Milliseconds of a steady clock (does not jump with the wall clock); stamps measurement times.
double SteadyMilliseconds();
