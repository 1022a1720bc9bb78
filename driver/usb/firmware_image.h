// The firmware image the library carries for its units: Intel HEX text, either embedded at
// build time (QM207_FIRMWARE_HEX) or named at run time by QM207_FIRMWARE, and the walk over its
// records that both passes of a download use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm207 {

// Intel HEX record types.
enum HexRecordType : uint8_t {
  kHexData = 0,
  kHexEndOfFile = 1,
  kHexExtendedSegmentAddress = 2,
  kHexStartSegmentAddress = 3,
  kHexExtendedLinearAddress = 4,
  kHexStartLinearAddress = 5,
};

inline constexpr size_t kMaxHexRecordData = 16;

// One record as read from the text (its colon already split off).
struct HexRecord {
  uint8_t length = 0;
  uint16_t offset = 0;
  uint8_t type = 0;
  std::array<uint8_t, kMaxHexRecordData> data{};
  std::span<const uint8_t> bytes() const { return std::span(data).first(length); }
};

// Reads length, offset, type and the data bytes from the start of a piece; what follows them
// (the record checksum, the line end) is not examined. nullopt when a field is missing or is
// not hexadecimal, or when the record claims more than 16 data bytes.
std::optional<HexRecord> ParseHexRecord(std::string_view piece);

// A data record with its full 32-bit address.
struct ImageDataRecord {
  uint32_t address = 0;
  const HexRecord *record = nullptr;
  std::span<const uint8_t> bytes() const { return record->bytes(); }
};

enum class WalkResult {
  kComplete,   // an end record, or the text ran out
  kStopped,    // the visitor asked to stop
  kMalformed,  // a record could not be read: nothing after it is visited
};

// Walks the records in text order: the text is split at every ':'; type 4 sets the upper 16
// address bits, types 2, 3 and 5 are skipped, type 1 ends the walk, and every data record is
// handed to the visitor with its address (upper bits OR offset). Text before the first ':' is
// not a record. A record of an unknown type makes the image malformed.
WalkResult WalkFirmwareImage(std::string_view text,
                             const std::function<bool(const ImageDataRecord &)> &visit);

// The image a download sends, or nullptr when the library has none: QM207_FIRMWARE names a
// file (read when the variable or the file's size or time changes), otherwise the image
// embedded at build time. *why, when given, says why there is none.
std::shared_ptr<const std::string> CurrentFirmwareImage(std::string *why = nullptr);

// The image embedded at build time (empty when the build embeds none).
std::string_view EmbeddedFirmwareImage();

}  // namespace qm207
