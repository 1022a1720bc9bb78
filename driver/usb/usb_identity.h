// The USB identity of QM207 units and the texts built from it: the identity text that device
// paths carry, and the lock name of a device path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm207 {

inline constexpr uint16_t kVornVendor = 0x1E7B;
inline constexpr uint16_t kQm207Product = 0x1011;
// bcdDevice of the device descriptor: which program the unit runs.
inline constexpr uint16_t kReleaseApplication = 1;
inline constexpr uint16_t kReleaseBootLoader = 2;
// The USB serial text of a unit in its boot loader; it shows in the unit's device path.
inline constexpr std::string_view kBootLoaderSerial = "000000000001";
// Longest device path kept, like the fixed path buffers the searches fill.
inline constexpr size_t kMaxDevicePath = 259;

// "vid_%s&pid_%s" with each number in lower-case hexadecimal padded to four digits.
std::string IdentityText(uint16_t vendor, uint16_t product);
// The path with the 17 characters from its first "vid_" replaced by the identity text of
// vendor and product; unchanged when it has no "vid_".
std::string RewriteIdentity(std::string_view path, uint16_t vendor, uint16_t product);
// The name of the lock that guards the unit at path: the part after the last "/" (all of
// it when there is none). Empty when that part is empty or too long for a lock name.
std::string LockNameOfPath(std::string_view path);

}  // namespace qm207
