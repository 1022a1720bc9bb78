// The library's integer readings in the units the user sees, as the channel table names them.
// The application's acquisition tick and the command-line tool convert through this one code.
#pragma once

#include <cstdint>

#include "measure/channel_mode.h"

// Temperature of an NTC thermistor from x = resistance in kOhm (raw x 0.000001): the unit's
// polynomial, added term by term in extended precision.
double NtcTemperature(double x);

// A raw reading in the unit of the channel's mode: types 1, 2 and 4 (resistance) x 0.001,
// types 3, 5 and 7 x 0.000001, types 6 and 8 x 0.00001, type 4 with the temperature unit text
// through the NTC polynomial, type 0 gives 0 and any other type the marker -1.
double ConvertReading(std::int32_t raw, const ChannelMode &mode);
