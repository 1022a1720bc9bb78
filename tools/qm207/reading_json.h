// The JSON object of one reading: a line of a JSON Lines file and the payload of an MQTT
// message are the same text.
#pragma once

#include <string>

#include "reading_output.h"

// {"channel":1,"mode":"pt100","serial":"...","status":0,"status_name":"VORN_OK",
//  "time":"2024-05-01T10:11:12.345Z","time_s":3.2,"unit":"°C","value":21.5}, compact, UTF-8.
std::string ReadingJson(const std::string &serial, const ChannelReading &reading);
