/*
 * Implements the libusb back-end, where a unit is identified by a path text built from the bus
 * number, the port chain, the vendor/product identity and the serial string. Walk enumerates the
 * bus, opens devices of the wanted vendor to read their serials, and hands each path, with its
 * open handle if any, to a visitor; the lookups and OpenUnitNumber are built on it. A caller first
 * fixes path_ through FindFreeUnit, FindUnitBySerial or SetStoredPath. OpenUnitNumber then finds
 * that path again, locks it, claims interface 0 and records the unit number and path in the shared
 * unit list until Close.
 */
#include "usb/win_usb_device.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "device/failure.h"
#include "usb/opened_unit_list.h"
#include "usb/usb_identity.h"
#include "usb/usb_trace.h"
#include "usb/win_usb_endpoint.h"

namespace qm207 {

namespace {

constexpr uint8_t kRequestGetDescriptor = 6;
constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorString = 3;
constexpr unsigned kControlTimeoutMs = 1000;
constexpr uint8_t kSerialStringIndex = 3;
constexpr size_t kMaxSerialCharacters = 10;
constexpr int kSerialAttempts = 3;

// The characters of a string descriptor as 8-bit text (the low byte of each character).
std::string StringOfDescriptor(const unsigned char *bytes, int got) {
  std::string text;
  // A short or failed read (got below 2, including negative error codes) or a descriptor of
  // another type gives empty text.
  if (got < 2 || bytes[1] != kDescriptorString) return text;
  // The length is the smaller of the bytes read and the descriptor's own length byte. Characters
  // are two bytes each with the high byte dropped, and a zero low byte ends the text; for example,
  // 08 03 'A' 00 'B' 00 'C' 00 with got 8 gives "ABC".
  const int end = std::min<int>(got, bytes[0]);
  for (int at = 2; at + 1 < end; at += 2) {
    if (bytes[at] == 0) break;
    text += static_cast<char>(bytes[at]);
  }
  return text;
}

// The serial text as it goes into a device path: no "/" (the lock is named after the path),
// nothing outside printable ASCII.
std::string PathSafe(std::string text) {
  // For example, "AB/1 2" becomes "AB_1_2".
  for (char &c : text)
    if (c == '/' || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
      c = '_';
  return text;
}

}  // namespace

WinUsbDevice::WinUsbDevice() : usb_(std::make_shared<WinUsbDelayLoad>()) {}

WinUsbDevice::~WinUsbDevice() {
  Close();
  FreeEndpoints();
}

template <typename Visit>
void WinUsbDevice::Walk(bool service_only, Visit visit) {
  // While the library is not bound, visitors see no devices at all.
  if (!IsLibraryBound()) return;
  WinUsbDelayLoad &usb = *usb_;
  libusb::Device **list = nullptr;
  const ssize_t count = usb.get_device_list(usb.Context(), &list);
  if (count < 0 || !list) return;
  for (ssize_t i = 0; i < count; ++i) {
    libusb::Device *device = list[i];
    libusb::DeviceDescriptor descriptor{};
    if (usb.get_device_descriptor(device, &descriptor) != libusb::kSuccess) continue;
    // For example, bus 1 with ports 2 then 3 gives "usb-1-2.3#", then the identity, "#" and the
    // serial.
    std::string path = "usb-" + std::to_string(usb.get_bus_number(device)) + "-";
    uint8_t ports[8];
    // At most 8 port numbers are read; a negative depth adds no ports.
    const int depth = usb.get_port_numbers(device, ports, sizeof ports);
    for (int p = 0; p < depth; ++p) path += (p ? "." : "") + std::to_string(ports[p]);
    path += "#" + IdentityText(descriptor.idVendor, descriptor.idProduct) + "#";
    // Only units of the wanted vendor are opened to read their serial; other devices on the
    // bus are left alone.
    libusb::DeviceHandle *handle = nullptr;
    if (descriptor.idVendor == wanted_vendor_ && usb.open(device, &handle) == libusb::kSuccess) {
      // Recorded before the serial is read and used only for the service_only filter.
      const bool held_by_kernel = usb.kernel_driver_active(handle, 0) == 1;
      if (descriptor.iSerialNumber != 0) {
        unsigned char languages[4] = {};
        unsigned char text[255] = {};
        // String descriptor index 0 returns language IDs; the first one, at bytes 2 and 3, is
        // used, or 0 if fewer than 4 bytes came back.
        const int got_languages =
            usb.control_transfer(handle, 0x80, kRequestGetDescriptor, kDescriptorString << 8, 0,
                                 languages, sizeof languages, kControlTimeoutMs);
        const uint16_t language =
            got_languages >= 4 ? static_cast<uint16_t>(languages[2] | languages[3] << 8) : 0;
        const int got = usb.control_transfer(
            handle, 0x80, kRequestGetDescriptor,
            static_cast<uint16_t>(kDescriptorString << 8 | descriptor.iSerialNumber), language,
            text, sizeof text, kControlTimeoutMs);
        // A failed serial read adds nothing, leaving the path ending in "#".
        path += PathSafe(StringOfDescriptor(text, got));
      }
      path.resize(std::min(path.size(), kMaxDevicePath));
      if (service_only && held_by_kernel) {
        usb.close(handle);
        continue;
      }
      // A visitor that returns true ends the walk and keeps the open handle, which it must then
      // close; otherwise the handle is closed here.
      if (visit(path, handle)) break;
      usb.close(handle);
      continue;
    }
    // With service_only, devices not opened here (another vendor, or a failed open) are skipped as
    // well.
    if (service_only) continue;
    path.resize(std::min(path.size(), kMaxDevicePath));
    if (visit(path, nullptr)) break;
  }
  // The list is freed once the walk ends or breaks; the 1 also drops the list's references to the
  // devices.
  usb.free_device_list(list, 1);
}

std::vector<std::string> WinUsbDevice::DevicePaths(bool service_only) {
  std::vector<std::string> paths;
  // The visitor always returns false, so every path is collected and each handle that Walk opened
  // is closed.
  Walk(service_only, [&](const std::string &path, libusb::DeviceHandle *) {
    paths.push_back(path);
    return false;
  });
  return paths;
}

std::string WinUsbDevice::DevicePath() {
  bool present = false;
  Walk(true, [&](const std::string &path, libusb::DeviceHandle *) {
    present = present || path == path_;
    return false;
  });
  // path_ is returned only while a device with exactly that path is on the bus, openable and not
  // held by a kernel driver; otherwise the result is empty text.
  return present ? path_ : std::string();
}

int WinUsbDevice::CountUnits(int mode) {
  if (!IsLibraryBound()) return 0;
  // As a side effect, unit_number_ is set to the lowest number free in the shared list.
  const auto free = WinUsbUnitList().LowestFree(kFirstUnit, kUnitEnd);
  if (free) unit_number_ = *free;
  const int open = static_cast<int>(WinUsbUnitList().Count());
  // Mode 0 gives the open units, mode 1 gives 1 when a number is free, and any other mode gives
  // the sum; 2 open and one free gives 3.
  if (mode == 0) return open;
  if (mode == 1) return free ? 1 : 0;
  return open + (free ? 1 : 0);
}

bool WinUsbDevice::FindFreeUnit(uint16_t vendor, uint16_t product) {
  const std::string identity = IdentityText(vendor, product);
  bool found = false;
  // Devices held by a kernel driver are passed over: this back-end could not open them, and
  // one of them first on the bus would hide every free unit behind it.
  Walk(true, [&](const std::string &path, libusb::DeviceHandle *) {
    // The walk runs to its end, but once a unit is found this first test turns away later devices,
    // so the first matching path wins.
    if (found) return false;
    // The identity is matched as a substring of the path, and paths already open in this process
    // are skipped.
    if (path.find(identity) == std::string::npos || WinUsbUnitList().ContainsPath(path))
      return false;
    // A path whose lock another holder has is passed over.
    if (!platform::LockFile::TryAcquire(LockNameOfPath(path))) return false;
    path_ = path;
    found = true;
    return false;
  });
  if (found) TraceUsb("free unit " + path_);
  return found;
}

bool WinUsbDevice::FindUnitBySerial(uint16_t vendor, uint16_t product, std::string *text,
                                    bool adopt) {
  const std::string identity = IdentityText(vendor, product);
  std::vector<std::string> paths;
  // All devices are searched here, including those held by kernel drivers.
  for (std::string &path : DevicePaths(false))
    if (path.find(identity) != std::string::npos) paths.push_back(std::move(path));
  // With no text, this only reports whether path_ is currently on the bus among the matching
  // devices.
  if (!text || text->empty()) return std::find(paths.begin(), paths.end(), path_) != paths.end();
  for (const std::string &path : paths) {
    // The first path that contains the text anywhere wins.
    if (path.find(*text) == std::string::npos) continue;
    // With adopt, text receives the old path_ and path_ becomes the match, so the caller learns
    // what was replaced.
    if (adopt) {
      *text = path_;
      path_ = path;
    }
    return true;
  }
  if (adopt) {
    // When no path contains the text, path_ with its identity rewritten to the given vendor and
    // product is tried, for example the same port and serial under another product id.
    const std::string rewritten = RewriteIdentity(path_, vendor, product);
    if (std::find(paths.begin(), paths.end(), rewritten) != paths.end()) {
      *text = path_;
      path_ = rewritten;
      return true;
    }
  }
  return false;
}

void WinUsbDevice::SetWantedIdentity(uint16_t vendor, uint16_t product) {
  wanted_vendor_ = vendor;
  wanted_product_ = product;
}

bool WinUsbDevice::OpenUnitNumber(uint16_t n) {
  if (IsOpen()) Close();
  // path_ must already be set, and the number must not already be open in this process.
  if (!IsLibraryBound() || WinUsbUnitList().Contains(n) || path_.empty()) return false;
  unit_number_ = n;
  libusb::DeviceHandle *opened = nullptr;
  // The visitor takes the open handle of path_ and returns true, so Walk does not close that
  // handle.
  Walk(true, [&](const std::string &path, libusb::DeviceHandle *handle) {
    if (path != path_ || !handle) return false;
    opened = handle;
    return true;
  });
  if (!opened) return false;
  lock_ = platform::LockFile::TryAcquire(LockNameOfPath(path_));
  // On a lock or claim failure the raw handle is closed here, since no WinUsbHandle owns it yet.
  if (!lock_ || usb_->claim_interface(opened, 0) != libusb::kSuccess) {
    TraceUsb(path_ + (lock_ ? " cannot be claimed" : " is held by another holder"));
    ReleaseLock();
    usb_->close(opened);
    return false;
  }
  auto handle = std::make_shared<WinUsbHandle>(usb_, opened);
  std::array<uint8_t, 18> descriptor{};
  const int got = handle->Control(0x80, kRequestGetDescriptor, kDescriptorDevice << 8, 0,
                                  descriptor.data(), descriptor.size());
  // The device descriptor must come back whole (18 bytes) and the unit list must accept both the
  // number and the path. On failure, the WinUsbHandle, which now owns the raw handle, closes it.
  if (got != static_cast<int>(descriptor.size()) || !WinUsbUnitList().Add(n, path_)) {
    handle->Close();
    ReleaseLock();
    return false;
  }
  descriptor_ = descriptor;
  handle_ = std::move(handle);
  TraceUsb(path_ + " opened as unit " + HexNumber(n));
  return true;
}

void WinUsbDevice::Close() {
  // The lock is released even when nothing is open.
  ReleaseLock();
  if (!handle_) return;
  // The number and its path leave the unit list together.
  WinUsbUnitList().Remove(unit_number_);
  handle_->Close();
  handle_.reset();
}

bool WinUsbDevice::IsOpen() const {
  return IsLibraryBound() && handle_ && handle_->IsOpen();
}

std::string WinUsbDevice::ReadSerial(size_t length) {
  if (length == 0) return {};
  unsigned char bytes[260] = {};
  int got = -1;
  // Up to three reads are made, 100 ms apart, stopping at the first that does not fail. With no
  // handle, got stays -1 and the text is empty.
  for (int attempt = 0; attempt < kSerialAttempts && handle_; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Uses the fixed string index 3 with language 0, not the device's iSerialNumber.
    got = handle_->Control(0x80, kRequestGetDescriptor, kDescriptorString << 8 | kSerialStringIndex,
                           0, bytes, sizeof bytes);
    if (got >= 0) break;
  }
  std::string text = StringOfDescriptor(bytes, got);
  // length leaves room for a terminator: at most length - 1 characters and never more than 10, so
  // length 8 keeps 7.
  text.resize(std::min({text.size(), kMaxSerialCharacters, length - 1}));
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::vector<PipeInfo>> WinUsbDevice::QueryPipes(uint8_t alternate) {
  if (!IsOpen()) return std::nullopt;
  libusb::Device *device = usb_->get_device(handle_->Raw());
  libusb::ConfigDescriptor *config = nullptr;
  if (!device || usb_->get_active_config_descriptor(device, &config) != libusb::kSuccess)
    return std::nullopt;
  std::optional<std::vector<PipeInfo>> pipes;
  // Only interface 0 is read. An alternate out of range gives nullopt; a setting without endpoints
  // gives an empty list.
  if (config->bNumInterfaces > 0 && alternate < config->interface[0].num_altsetting) {
    const libusb::InterfaceDescriptor &setting = config->interface[0].altsetting[alternate];
    pipes.emplace();
    for (int i = 0; i < setting.bNumEndpoints; ++i) {
      const libusb::EndpointDescriptor &endpoint = setting.endpoint[i];
      PipeInfo pipe;
      // Keeps bits 0 to 10, the packet size, and drops the extra-transaction bits of high-speed
      // descriptors.
      pipe.max_packet = endpoint.wMaxPacketSize & 0x7FF;
      pipe.address = endpoint.bEndpointAddress;
      pipe.interval = endpoint.bInterval;
      pipe.type = endpoint.bmAttributes & 3;  // the transfer type numbers match PipeType
      pipes->push_back(pipe);
    }
  }
  // The config descriptor is freed on every path once it has been obtained.
  usb_->free_config_descriptor(config);
  return pipes;
}

bool WinUsbDevice::SelectConfiguration(uint8_t index) {
  if (!IsOpen() || index > NumConfigurations()) return false;
  // index is used as the alternate setting of interface 0; the pipes are read after the switch, so
  // they describe the new setting.
  if (usb_->set_interface_alt_setting(handle_->Raw(), 0, index) != libusb::kSuccess) return false;
  const auto pipes = QueryPipes(index);
  if (!pipes) return false;
  // alternate_ is stored only on success, so PipeCount keeps describing the last setting that
  // worked.
  alternate_ = index;
  FreeEndpoints();
  // Every pipe gets a bulk/interrupt endpoint that shares handle_.
  AssignSlots(*pipes, false, [this](const PipeInfo &pipe, uint32_t at) {
    return std::make_unique<WinUsbBulkOrInterruptEndpoint>(handle_, pipe, at);
  });
  for (auto &slot : slots_)
    if (slot) slot->ResetPipe(kOwnHandle);
  uint16_t largest = 0;
  for (const PipeInfo &pipe : *pipes) largest = std::max(largest, pipe.max_packet);
  // The largest packet picks speed_: 512 gives 2.0, 1024 gives 3.0, and anything else leaves it
  // unchanged.
  if (largest == 512) speed_ = 2.0f;
  if (largest == 1024) speed_ = 3.0f;
  return true;
}

uint32_t WinUsbDevice::PipeCount() {
  const auto pipes = QueryPipes(alternate_);
  return pipes ? static_cast<uint32_t>(pipes->size()) : 0;
}

uint32_t WinUsbDevice::PipeCountOfUnit(uint16_t n) {
  if (!IsLibraryBound() || n == 0) return 0;
  WinUsbDevice other;
  // The temporary device is given this device's path, so it opens the same path under number n -
  // 1; its destructor closes it.
  other.SetStoredPath(path_);
  if (!other.OpenUnitNumber(static_cast<uint16_t>(n - 1))) return 0;
  return other.PipeCount();
}

bool WinUsbDevice::VendorTransfer(uint32_t code, uint16_t value, std::span<const uint8_t> buffer,
                                  bool flag) {
  if (code != kVendorWriteByte && code != kVendorWriteBlock) throw NotSupportedException();
  if (!IsOpen()) return false;
  if (code == kVendorWriteByte) {
    // The single byte written is 0 when flag is set and 1 otherwise, with value as wValue.
    unsigned char byte = flag ? 0 : 1;
    // Request type 0x40 is a host-to-device vendor request addressed to the device.
    return handle_->Control(0x40, 0xA0, value, 0, &byte, 1) == 1;
  }
  std::vector<unsigned char> data(buffer.begin(), buffer.end());
  size_t done = 0;
  // The data goes in pieces of at most 0xFFFF bytes, with wValue advanced by the bytes already
  // done. For example, 70000 bytes go as 65535 at value, then 4465 at value + 65535. An empty
  // buffer still sends one zero-length request.
  do {
    const size_t piece = std::min<size_t>(data.size() - done, 0xFFFF);
    const int moved =
        handle_->Control(0x40, 0xA0, static_cast<uint16_t>(value + done), 0,
                         piece ? data.data() + done : nullptr, static_cast<uint16_t>(piece));
    // Any short or failed piece ends the write with false.
    if (moved != static_cast<int>(piece)) return false;
    done += piece;
  } while (done < data.size());
  return true;
}

}  // namespace qm207
