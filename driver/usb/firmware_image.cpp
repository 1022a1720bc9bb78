/*
 * Reads firmware images in Intel HEX text and supplies the current one. ParseHexRecord decodes the
 * fields after one colon. WalkFirmwareImage splits the text at colons, keeps the upper address
 * half from extended linear address records and hands each data record to a visitor with its full
 * address. CurrentFirmwareImage takes the file named by QM207_FIRMWARE, cached by path, size and
 * write time, or else the embedded bytes, all under one mutex.
 */
#include "usb/firmware_image.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

namespace qm207 {

// Defined by the source the build generates (firmware_embedded.cpp in the build directory).
extern const unsigned char kEmbeddedFirmwareBytes[];
extern const size_t kEmbeddedFirmwareSize;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number of `digits` hexadecimal digits at `at`, or nullopt.
std::optional<uint32_t> HexField(std::string_view piece, size_t at, size_t digits) {
  // A piece too short for the field fails before any digit is read.
  if (piece.size() < at + digits) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = HexDigit(piece[at + i]);
    if (digit < 0) return std::nullopt;
    // Digits go in most significant first, so "1A2B" gives 0x1A2B.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

struct CachedFile {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time{};
  std::shared_ptr<const std::string> text;
};

std::mutex cacheLock;
CachedFile cachedFile;                        // the image QM207_FIRMWARE named last
std::shared_ptr<const std::string> embedded;  // loaded once

}  // namespace

std::optional<HexRecord> ParseHexRecord(std::string_view piece) {
  // Length sits at 0, offset at 2, type at 6 and data from 8, two digits per byte. A checksum or
  // line end after the data is never read.
  const auto length = HexField(piece, 0, 2);
  const auto offset = HexField(piece, 2, 4);
  const auto type = HexField(piece, 6, 2);
  if (!length || !offset || !type) return std::nullopt;
  // A longer record would not fit the record's data field; such a text is not our image.
  if (*length > kMaxHexRecordData) return std::nullopt;
  HexRecord record;
  record.length = static_cast<uint8_t>(*length);
  record.offset = static_cast<uint16_t>(*offset);
  record.type = static_cast<uint8_t>(*type);
  for (size_t i = 0; i < record.length; ++i) {
    const auto byte = HexField(piece, 8 + 2 * i, 2);
    if (!byte) return std::nullopt;
    record.data[i] = static_cast<uint8_t>(*byte);
  }
  return record;
}

WalkResult WalkFirmwareImage(std::string_view text,
                             const std::function<bool(const ImageDataRecord &)> &visit) {
  uint32_t upper = 0;
  // Text before the first colon is skipped, and each piece runs up to the next colon.
  size_t colon = text.find(':');
  while (colon != std::string_view::npos) {
    const size_t next = text.find(':', colon + 1);
    const std::string_view piece = text.substr(
        colon + 1, next == std::string_view::npos ? std::string_view::npos : next - colon - 1);
    colon = next;
    const auto record = ParseHexRecord(piece);
    if (!record) return WalkResult::kMalformed;
    switch (record->type) {
      case kHexData:
        // After an extended linear address record with data 08 00, upper is 0x08000000, so offset
        // 0x1234 gives 0x08001234.
        if (!visit(ImageDataRecord{upper | record->offset, &*record})) return WalkResult::kStopped;
        break;
      case kHexEndOfFile:
        // Anything after the end-of-file record is ignored.
        return WalkResult::kComplete;
      case kHexExtendedLinearAddress:
        if (record->length < 2) return WalkResult::kMalformed;
        upper = (uint32_t{record->data[0]} << 8 | record->data[1]) << 16;
        break;
      case kHexExtendedSegmentAddress:
      case kHexStartSegmentAddress:
      case kHexStartLinearAddress:
        break;
      default:
        return WalkResult::kMalformed;
    }
  }
  // Text without an end-of-file record, or with no colon at all, also counts as complete.
  return WalkResult::kComplete;
}

std::string_view EmbeddedFirmwareImage() {
  return {reinterpret_cast<const char *>(kEmbeddedFirmwareBytes), kEmbeddedFirmwareSize};
}

std::shared_ptr<const std::string> CurrentFirmwareImage(std::string *why) {
  const char *named = std::getenv("QM207_FIRMWARE");
  std::lock_guard guard(cacheLock);
  // An empty QM207_FIRMWARE counts as unset.
  if (named && *named) {
    std::error_code error;
    const std::filesystem::path path(named);
    const auto size = std::filesystem::file_size(path, error);
    // The write time is read only when the size was, so one error_code covers both.
    const auto time =
        error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
    if (error) {
      if (why) *why = std::string("QM207_FIRMWARE names no readable file: ") + named;
      return nullptr;
    }
    if (cachedFile.text && cachedFile.path == named && cachedFile.size == size &&
        cachedFile.time == time) {
      return cachedFile.text;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end sets eof and is accepted; a file that would not open leaves failbit without
    // eof and is refused.
    if (!in.good() && !in.eof()) {
      if (why) *why = std::string("QM207_FIRMWARE could not be read: ") + named;
      return nullptr;
    }
    // Callers still holding the previous text keep it alive through their shared_ptr.
    cachedFile = {named, size, time, std::make_shared<const std::string>(std::move(text))};
    return cachedFile.text;
  }
  if (kEmbeddedFirmwareSize == 0) {
    if (why) *why = "the library carries no firmware image and QM207_FIRMWARE is not set";
    return nullptr;
  }
  // This copy is made on first need and kept, guarded by the same lock.
  if (!embedded) embedded = std::make_shared<const std::string>(EmbeddedFirmwareImage());
  return embedded;
}

}  // namespace qm207
