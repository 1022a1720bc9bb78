/*
 * Builds the identity text of device paths, rewrites it in place, and derives lock names from
 * paths.
 */
#include "usb/usb_identity.h"

#include <cstdio>

namespace qm207 {

namespace {
constexpr size_t kMaxLockName = 256;
}

std::string IdentityText(uint16_t vendor, uint16_t product) {
  char text[32];
  // The result is always 17 characters, for example vid_1e7b&pid_1011.
  std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendor, product);
  return text;
}

std::string RewriteIdentity(std::string_view path, uint16_t vendor, uint16_t product) {
  std::string result(path);
  const size_t at = result.find("vid_");
  if (at == std::string::npos) return result;
  const std::string identity = IdentityText(vendor, product);
  // When fewer than 17 characters follow "vid_", all of them are replaced and the path grows:
  // "a/vid_12" becomes "a/" plus the full identity.
  result.replace(at, std::min(identity.size(), result.size() - at), identity);
  return result;
}

std::string LockNameOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name longer than 256 characters gives an empty result.
  if (name.empty() || name.size() > kMaxLockName) return {};
  return std::string(name);
}

}  // namespace qm207
