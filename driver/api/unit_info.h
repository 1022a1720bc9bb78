// The texts of UsbQm207GetUnitInfo and the rule that copies a text to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "UsbQm207.h"
#include "device/qm207_device.h"

namespace qm207 {

// Text of info code 1..6 or 11 of an open unit; 41 with an empty text for other codes.
VornStatus UnitInfoText(GenericLoggerDevice &device, std::uint32_t info, std::string &text);

// requiredSize = length + 1; a buffer of textLength > 0 receives the text cut to
// textLength - 1 characters and a NUL. A textLength of 0 or less writes nothing.
void CopyInfoText(std::string_view text, char *buffer, std::int16_t textLength,
                  std::int16_t *requiredSize);

}  // namespace qm207
