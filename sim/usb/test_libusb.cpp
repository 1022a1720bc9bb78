// A stand-in for libusb-1.0 whose bus holds the simulated units of a GenericUsbService: the
// shared object exports, with the same names, types and behaviour, the libusb entry points the
// library binds at run time, so a test hands it to the library (QM207_LIBUSB) and the library's
// code runs exactly as it does against the real libusb with a real unit.
//
//   QM207_SIM_USB_DIR  the service directory; every socket "<bus>-<port>" in it is a device
//
// Built with QM207_TEST_LIBUSB_WITHOUT_CLEAR_HALT, it lacks libusb_clear_halt (the library must
// then find no unit).
#include <dirent.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "generic_usb_protocol.h"
#include "usb/kernel_driver_protocol.h"

namespace kd = qm207::kernel_driver;
namespace gu = qm207::sim::generic_usb;

// ---- the libusb-1.0 interface, declared from its documented ABI ----
extern "C" {

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// The fields follow the 18-byte USB device descriptor in order, because
// libusb_get_device_descriptor fills this struct positionally from the cached bytes.
struct libusb_device_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass;
  uint8_t bDeviceSubClass;
  uint8_t bDeviceProtocol;
  uint8_t bMaxPacketSize0;
  uint16_t idVendor;
  uint16_t idProduct;
  uint16_t bcdDevice;
  uint8_t iManufacturer;
  uint8_t iProduct;
  uint8_t iSerialNumber;
  uint8_t bNumConfigurations;
};

// ParseConfiguration fills only the first seven fields; bRefresh, bSynchAddress and extra stay
// zero or null.
struct libusb_endpoint_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bEndpointAddress;
  uint8_t bmAttributes;
  uint16_t wMaxPacketSize;
  uint8_t bInterval;
  uint8_t bRefresh;
  uint8_t bSynchAddress;
  const unsigned char *extra;
  int extra_length;
};

// endpoint points into a ConfigBlock's endpoints vector, which lives until
// libusb_free_config_descriptor.
struct libusb_interface_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bInterfaceNumber;
  uint8_t bAlternateSetting;
  uint8_t bNumEndpoints;
  uint8_t bInterfaceClass;
  uint8_t bInterfaceSubClass;
  uint8_t bInterfaceProtocol;
  uint8_t iInterface;
  const libusb_endpoint_descriptor *endpoint;
  const unsigned char *extra;
  int extra_length;
};

// There is one entry per interface number; altsetting points into ConfigBlock::alternates.
struct libusb_interface {
  const libusb_interface_descriptor *altsetting;
  int num_altsetting;
};

struct libusb_config_descriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t wTotalLength;
  uint8_t bNumInterfaces;
  uint8_t bConfigurationValue;
  uint8_t iConfiguration;
  uint8_t bmAttributes;
  uint8_t MaxPower;
  const libusb_interface *interface;
  const unsigned char *extra;
  int extra_length;
};

}  // extern "C"

namespace {

enum : int {
  kSuccess = 0,
  kErrorIo = -1,
  kErrorInvalidParam = -2,
  kErrorNoDevice = -4,
  kErrorNotFound = -5,
  kErrorTimeout = -7,
  kErrorPipe = -9,
  kErrorNoMem = -11,
  kErrorOther = -99,
};

// A failed service reply carries its error code in bytes_returned; any code not listed here
// becomes kErrorIo.
int LibusbError(uint32_t error) {
  switch (error) {
    case gu::kErrorTimeout:
      return kErrorTimeout;
    case gu::kErrorNoDevice:
      return kErrorNoDevice;
    case gu::kErrorPipe:
      return kErrorPipe;
    case gu::kErrorInvalid:
      return kErrorInvalidParam;
    default:
      return kErrorIo;
  }
}

// Loops until size bytes have arrived and retries on EINTR. A closed peer (recv returns 0) or any
// other error gives false.
bool ReadExactly(int fd, void *bytes, size_t size) {
  auto *at = static_cast<uint8_t *>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = recv(fd, at + done, size - done, 0);
    if (got > 0)
      done += static_cast<size_t>(got);
    else if (!(got < 0 && errno == EINTR))
      return false;
  }
  return true;
}

bool WriteExactly(int fd, const void *bytes, size_t size) {
  const auto *at = static_cast<const uint8_t *>(bytes);
  size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL makes a vanished peer an error return instead of a SIGPIPE that would end the
    // test process.
    const ssize_t sent = send(fd, at + done, size - done, MSG_NOSIGNAL);
    if (sent > 0)
      done += static_cast<size_t>(sent);
    else if (!(sent < 0 && errno == EINTR))
      return false;
  }
  return true;
}

int ConnectTo(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-initialised, so a path must leave room for the terminating zero in
  // sun_path; a longer path is refused with -1.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// success and bytes_returned mean something only when stream_ok is true. On failure,
// bytes_returned holds the service's error code.
struct Exchange {
  bool stream_ok = false;  // false: the connection is broken (the unit is gone)
  bool success = false;
  uint32_t bytes_returned = 0;
};

// One request/reply on a connection; output receives the carried reply bytes.
Exchange Call(int fd, uint32_t code, const std::vector<uint8_t> &input, void *output,
              uint32_t output_size) {
  // The request header and input go out, then a fixed-size reply header comes back, decoded
  // against output_size. Then exactly output_carried bytes are read into output. A short read or
  // write, or a header the decoder rejects, leaves stream_ok false.
  Exchange result;
  const auto header =
      kd::EncodeRequestHeader({code, static_cast<uint32_t>(input.size()), output_size, 0});
  if (!WriteExactly(fd, header.data(), header.size()) ||
      !WriteExactly(fd, input.data(), input.size()))
    return result;
  uint8_t reply_bytes[kd::kReplyHeaderSize];
  if (!ReadExactly(fd, reply_bytes, sizeof reply_bytes)) return result;
  const auto reply = kd::DecodeReplyHeader(reply_bytes, output_size);
  if (!reply || !ReadExactly(fd, output, reply->output_carried)) return result;
  result.stream_ok = true;
  result.success = reply->success;
  result.bytes_returned = reply->bytes_returned;
  return result;
}

// Little-endian: 0x1234 appends 34 then 12.
void PutU16(std::vector<uint8_t> &bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t> &bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds the 8-byte setup packet. For example, GET_DESCRIPTOR for the device descriptor of 18
// bytes gives 80 06 00 01 00 00 12 00.
std::vector<uint8_t> SetupBytes(uint8_t type, uint8_t request, uint16_t value, uint16_t index,
                                uint16_t length) {
  std::vector<uint8_t> bytes{type, request};
  PutU16(bytes, value);
  PutU16(bytes, index);
  PutU16(bytes, length);
  return bytes;
}

// A control transfer on a connection; the libusb result convention (bytes or error).
int Control(int fd, uint8_t type, uint8_t request, uint16_t value, uint16_t index,
            unsigned char *data, uint16_t length, bool *stream_ok = nullptr) {
  std::vector<uint8_t> input = SetupBytes(type, request, value, index, length);
  // The direction bit of bmRequestType decides the data flow. OUT data follows the setup bytes in
  // the request, while an IN request lends data as the reply buffer of length bytes.
  const bool in = (type & 0x80) != 0;
  if (!in && length) input.insert(input.end(), data, data + length);
  const Exchange exchange = Call(fd, gu::kControl, input, in ? data : nullptr, in ? length : 0);
  // stream_ok is reported so a caller holding a Lease can retire a broken connection instead of
  // reusing it.
  if (stream_ok) *stream_ok = exchange.stream_ok;
  if (!exchange.stream_ok) return kErrorNoDevice;
  if (!exchange.success) return LibusbError(exchange.bytes_returned);
  return static_cast<int>(exchange.bytes_returned);
}

// Owns everything the libusb_config_descriptor points to. The config field's address is the handle
// given out and the key in g_configs.
struct ConfigBlock {
  libusb_config_descriptor config{};
  std::vector<libusb_interface> interfaces;
  std::vector<std::vector<libusb_interface_descriptor>> alternates;
  std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
};

// g_configs keeps each parsed block alive from libusb_get_active_config_descriptor until
// libusb_free_config_descriptor, and the mutex guards it across the caller's threads.
std::mutex g_config_mutex;
std::map<const libusb_config_descriptor *, std::unique_ptr<ConfigBlock>> g_configs;

// Parses a whole configuration descriptor the way a host stack does: by walking the
// descriptors by their lengths and types.
std::unique_ptr<ConfigBlock> ParseConfiguration(const std::vector<uint8_t> &bytes) {
  // Needs at least the 9-byte header with descriptor type 2 (configuration); anything else yields
  // nullptr.
  if (bytes.size() < 9 || bytes[1] != 2) return nullptr;
  auto block = std::make_unique<ConfigBlock>();
  libusb_config_descriptor &config = block->config;
  config.bLength = bytes[0];
  config.bDescriptorType = bytes[1];
  config.wTotalLength = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  config.bNumInterfaces = bytes[4];
  config.bConfigurationValue = bytes[5];
  config.iConfiguration = bytes[6];
  config.bmAttributes = bytes[7];
  config.MaxPower = bytes[8];
  // First gather interface descriptors (by interface number) and their endpoints.
  std::vector<std::pair<libusb_interface_descriptor, std::vector<libusb_endpoint_descriptor>>>
      found;
  // The walk starts after the configuration descriptor's own bLength and steps by each
  // descriptor's length. It stops when fewer than 2 bytes remain or a length is below 2, since a
  // length of 0 would never advance. A descriptor that runs past the end rejects the whole
  // configuration.
  for (size_t at = bytes[0]; at + 2 <= bytes.size() && bytes[at] >= 2; at += bytes[at]) {
    if (at + bytes[at] > bytes.size()) return nullptr;
    const uint8_t *d = &bytes[at];
    // An interface descriptor (type 4) opens a new entry, and endpoint descriptors (type 5) attach
    // to the latest one. An endpoint before any interface, and every other descriptor type, is
    // skipped.
    if (d[1] == 4 && d[0] >= 9) {
      libusb_interface_descriptor alt{};
      alt.bLength = d[0];
      alt.bDescriptorType = d[1];
      alt.bInterfaceNumber = d[2];
      alt.bAlternateSetting = d[3];
      alt.bNumEndpoints = d[4];
      alt.bInterfaceClass = d[5];
      alt.bInterfaceSubClass = d[6];
      alt.bInterfaceProtocol = d[7];
      alt.iInterface = d[8];
      found.push_back({alt, {}});
    } else if (d[1] == 5 && d[0] >= 7 && !found.empty()) {
      libusb_endpoint_descriptor endpoint{};
      endpoint.bLength = d[0];
      endpoint.bDescriptorType = d[1];
      endpoint.bEndpointAddress = d[2];
      endpoint.bmAttributes = d[3];
      endpoint.wMaxPacketSize = static_cast<uint16_t>(d[4] | d[5] << 8);
      endpoint.bInterval = d[6];
      found.back().second.push_back(endpoint);
    }
  }
  block->interfaces.resize(config.bNumInterfaces);
  block->alternates.resize(config.bNumInterfaces);
  for (auto &[alt, endpoints] : found) {
    // Alternates whose interface number is not below bNumInterfaces are dropped.
    if (alt.bInterfaceNumber >= config.bNumInterfaces) continue;
    block->alternates[alt.bInterfaceNumber].push_back(alt);
    block->endpoints.push_back(std::move(endpoints));
    // The outer endpoints vector may reallocate, but moving an inner std::vector keeps its buffer,
    // so endpoint pointers set earlier stay valid.
    block->alternates[alt.bInterfaceNumber].back().endpoint = block->endpoints.back().data();
  }
  // Pointers into alternates are taken only after every push_back, since a later push could move
  // them. An interface with no alternates gets a count of 0.
  for (size_t i = 0; i < block->interfaces.size(); ++i) {
    block->interfaces[i].altsetting = block->alternates[i].data();
    block->interfaces[i].num_altsetting = static_cast<int>(block->alternates[i].size());
  }
  config.interface = block->interfaces.data();
  return block;
}

}  // namespace

// There is no per-context state, so an explicit context and the default one behave alike.
struct libusb_context {
  int unused = 0;
};

// The device is reference-counted, and the list that created it holds the first reference. The
// descriptors are cached once by Probe and never reread, as a host stack does after enumeration.
struct libusb_device {
  std::mutex mutex;
  int references = 1;
  std::string path;
  uint8_t bus = 0;
  uint8_t port = 0;
  std::vector<uint8_t> device_descriptor;
  std::vector<uint8_t> configuration;
};

// The handle holds one device reference. The idle sockets are guarded by mutex, because calls on
// one handle may come from several threads.
struct libusb_device_handle {
  libusb_device *device = nullptr;
  std::mutex mutex;
  std::vector<int> idle;  // connections not in use; a busy call takes one or makes a new one
};

namespace {

// The delete happens after the lock is released, because deleting under the lock would destroy the
// mutex while it is still held.
void Unref(libusb_device *device) {
  bool last;
  {
    std::lock_guard lock(device->mutex);
    last = --device->references == 0;
  }
  if (last) delete device;
}

void Ref(libusb_device *device) {
  std::lock_guard lock(device->mutex);
  ++device->references;
}

// A connection of the handle for one call: taken from the idle ones or newly made, given back
// afterwards unless the stream broke.
class Lease {
 public:
  // The most recently returned idle socket is taken, or a new one is connected. That way
  // concurrent calls on one handle each use their own connection for a single request/reply. If
  // the connect fails, fd_ stays -1 and callers report kErrorNoDevice.
  explicit Lease(libusb_device_handle *handle) : handle_(handle) {
    std::lock_guard lock(handle_->mutex);
    if (!handle_->idle.empty()) {
      fd_ = handle_->idle.back();
      handle_->idle.pop_back();
    }
    if (fd_ < 0) fd_ = ConnectTo(handle_->device->path);
  }
  // A broken stream is closed, not pooled, since its position in the request/reply sequence is
  // unknown. Otherwise the socket goes back to idle for libusb_close to close.
  ~Lease() {
    if (fd_ < 0) return;
    if (broken_) {
      close(fd_);
      return;
    }
    std::lock_guard lock(handle_->mutex);
    handle_->idle.push_back(fd_);
  }
  int Fd() const { return fd_; }
  void MarkBroken() { broken_ = true; }

 private:
  libusb_device_handle *handle_;
  int fd_ = -1;
  bool broken_ = false;
};

// Accepts "<bus>-<port>" in decimal, with bus 1..255, port 1..127 and nothing after the port. So
// "3-12" gives bus 3 and port 12, while ".", "..", "3-", "0-1" and "3-12x" are rejected.
bool ParseDeviceName(const char *name, uint8_t *bus, uint8_t *port) {
  char *end = nullptr;
  const long b = std::strtol(name, &end, 10);
  if (end == name || *end != '-') return false;
  const char *rest = end + 1;
  const long p = std::strtol(rest, &end, 10);
  if (end == rest || *end != 0 || b < 1 || b > 255 || p < 1 || p > 127) return false;
  *bus = static_cast<uint8_t>(b);
  *port = static_cast<uint8_t>(p);
  return true;
}

// Reads what a host stack caches of a device when it enumerates it.
libusb_device *Probe(const std::string &path, uint8_t bus, uint8_t port) {
  const int fd = ConnectTo(path);
  if (fd < 0) return nullptr;
  auto device = std::make_unique<libusb_device>();
  device->path = path;
  device->bus = bus;
  device->port = port;
  unsigned char buffer[4096];
  int got = Control(fd, 0x80, 6, 0x0100, 0, buffer, 18);
  if (got == 18) {
    device->device_descriptor.assign(buffer, buffer + 18);
    got = Control(fd, 0x80, 6, 0x0200, 0, buffer, 9);
    if (got == 9) {
      const uint16_t total = static_cast<uint16_t>(buffer[2] | buffer[3] << 8);
      // The read is capped at the 4096-byte buffer; a wTotalLength of 39 reads 39 bytes.
      got = Control(fd, 0x80, 6, 0x0200, 0, buffer, std::min<uint16_t>(total, sizeof buffer));
      if (got > 0) device->configuration.assign(buffer, buffer + got);
    }
  }
  close(fd);
  return device->device_descriptor.empty() ? nullptr : device.release();
}

// The request carries the endpoint and timeout as 32-bit little-endian words, followed by OUT
// data. An IN endpoint lends data as the reply buffer. transferred is zeroed first, so every
// failure reports 0 bytes.
int TransferOn(libusb_device_handle *handle, unsigned char endpoint, unsigned char *data,
               int length, int *transferred, unsigned int timeout) {
  if (transferred) *transferred = 0;
  if (!handle || length < 0 || (length > 0 && !data)) return kErrorInvalidParam;
  Lease lease(handle);
  if (lease.Fd() < 0) return kErrorNoDevice;
  std::vector<uint8_t> input;
  PutU32(input, endpoint);
  PutU32(input, timeout);
  const bool in = (endpoint & 0x80) != 0;
  if (!in) input.insert(input.end(), data, data + length);
  const Exchange exchange = Call(lease.Fd(), gu::kTransfer, input, in ? data : nullptr,
                                 in ? static_cast<uint32_t>(length) : 0);
  if (!exchange.stream_ok) {
    lease.MarkBroken();
    return kErrorNoDevice;
  }
  if (!exchange.success) return LibusbError(exchange.bytes_returned);
  if (transferred) *transferred = static_cast<int>(exchange.bytes_returned);
  return kSuccess;
}

}  // namespace

// Exports with C linkage and default visibility, so the names are found when the library binds
// them at run time.
#define TEST_LIBUSB_API extern "C" __attribute__((visibility("default")))

// nothrow turns an allocation failure into kErrorNoMem. With a null context pointer the allocation
// serves no purpose and is freed.
TEST_LIBUSB_API int libusb_init(libusb_context **context) {
  auto *made = new (std::nothrow) libusb_context;
  if (!made) return kErrorNoMem;
  if (context)
    *context = made;
  else
    delete made;  // the default context needs no state here
  return kSuccess;
}

TEST_LIBUSB_API void libusb_exit(libusb_context *context) {
  delete context;
}

// Rescans QM207_SIM_USB_DIR and probes every matching entry on each call. An unset or empty
// variable, or an unreadable directory, gives an empty list and not an error. Entries whose probe
// fails are skipped without error.
TEST_LIBUSB_API ssize_t libusb_get_device_list(libusb_context *, libusb_device ***list) {
  if (!list) return kErrorInvalidParam;
  std::vector<libusb_device *> devices;
  const char *dir = std::getenv("QM207_SIM_USB_DIR");
  if (dir && *dir) {
    if (DIR *listing = opendir(dir)) {
      while (const dirent *entry = readdir(listing)) {
        uint8_t bus, port;
        if (!ParseDeviceName(entry->d_name, &bus, &port)) continue;
        if (libusb_device *device = Probe(std::string(dir) + "/" + entry->d_name, bus, port))
          devices.push_back(device);
      }
      closedir(listing);
    }
  }
  // The array ends with nullptr because libusb_free_device_list walks to it. Each device in it
  // carries the single reference made by Probe.
  auto **out = new libusb_device *[devices.size() + 1];
  for (size_t i = 0; i < devices.size(); ++i) out[i] = devices[i];
  out[devices.size()] = nullptr;
  *list = out;
  return static_cast<ssize_t>(devices.size());
}

TEST_LIBUSB_API void libusb_free_device_list(libusb_device **list, int unref_devices) {
  if (!list) return;
  // Devices opened meanwhile survive, since libusb_open took a reference of their own.
  if (unref_devices)
    for (libusb_device **at = list; *at; ++at) Unref(*at);
  delete[] list;
}

TEST_LIBUSB_API int libusb_get_device_descriptor(libusb_device *device,
                                                 libusb_device_descriptor *descriptor) {
  if (!device || !descriptor || device->device_descriptor.size() != 18) return kErrorInvalidParam;
  const std::vector<uint8_t> &d = device->device_descriptor;
  // 16-bit fields are little-endian at offsets 2, 8, 10 and 12; bytes 7B 1E at offset 8 give
  // idVendor 0x1E7B.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); };
  *descriptor = {d[0],   d[1],    u16(2),  d[4],  d[5],  d[6],  d[7],
                 u16(8), u16(10), u16(12), d[14], d[15], d[16], d[17]};
  return kSuccess;
}

TEST_LIBUSB_API uint8_t libusb_get_bus_number(libusb_device *device) {
  return device ? device->bus : 0;
}

// The port path has one level: the port from the socket name, so the count is 1.
TEST_LIBUSB_API int libusb_get_port_numbers(libusb_device *device, uint8_t *port_numbers,
                                            int length) {
  if (!device || !port_numbers || length < 1) return kErrorOther;
  port_numbers[0] = device->port;
  return 1;
}

// Connecting once at open makes an absent unit fail here with kErrorNoDevice. That connection
// becomes the first idle one, and the reference taken lets the handle outlive the device list.
TEST_LIBUSB_API int libusb_open(libusb_device *device, libusb_device_handle **handle) {
  if (!device || !handle) return kErrorInvalidParam;
  const int fd = ConnectTo(device->path);
  if (fd < 0) return kErrorNoDevice;
  auto *made = new libusb_device_handle;
  Ref(device);
  made->device = device;
  made->idle.push_back(fd);
  *handle = made;
  return kSuccess;
}

TEST_LIBUSB_API void libusb_close(libusb_device_handle *handle) {
  if (!handle) return;
  for (int fd : handle->idle) close(fd);
  Unref(handle->device);
  delete handle;
}

TEST_LIBUSB_API libusb_device *libusb_get_device(libusb_device_handle *handle) {
  return handle ? handle->device : nullptr;
}

// The interface goes as a 32-bit word. A successful reply's bytes_returned is the answer; a
// service failure is kErrorIo rather than a mapped code.
TEST_LIBUSB_API int libusb_kernel_driver_active(libusb_device_handle *handle, int interface) {
  if (!handle) return kErrorInvalidParam;
  Lease lease(handle);
  if (lease.Fd() < 0) return kErrorNoDevice;
  std::vector<uint8_t> input;
  PutU32(input, static_cast<uint32_t>(interface));
  const Exchange exchange = Call(lease.Fd(), gu::kKernelDriverActive, input, nullptr, 0);
  if (!exchange.stream_ok) {
    lease.MarkBroken();
    return kErrorNoDevice;
  }
  return exchange.success ? static_cast<int>(exchange.bytes_returned) : kErrorIo;
}

// Checks only against bNumInterfaces (byte 4) of the cached configuration, without asking the
// service. With one interface, 0 succeeds and 1 gives kErrorNotFound.
TEST_LIBUSB_API int libusb_claim_interface(libusb_device_handle *handle, int interface) {
  if (!handle) return kErrorInvalidParam;
  const std::vector<uint8_t> &c = handle->device->configuration;
  return c.size() >= 9 && interface >= 0 && interface < c[4] ? kSuccess : kErrorNotFound;
}

TEST_LIBUSB_API int libusb_release_interface(libusb_device_handle *handle, int) {
  return handle ? kSuccess : kErrorInvalidParam;
}

// The timeout argument is not passed on. A broken stream discards the leased connection, and the
// caller sees kErrorNoDevice.
TEST_LIBUSB_API int libusb_control_transfer(libusb_device_handle *handle, uint8_t request_type,
                                            uint8_t request, uint16_t value, uint16_t index,
                                            unsigned char *data, uint16_t length, unsigned int) {
  if (!handle || (length && !data)) return kErrorInvalidParam;
  Lease lease(handle);
  if (lease.Fd() < 0) return kErrorNoDevice;
  bool stream_ok = false;
  const int result =
      Control(lease.Fd(), request_type, request, value, index, data, length, &stream_ok);
  if (!stream_ok) lease.MarkBroken();
  return result;
}

TEST_LIBUSB_API int libusb_set_interface_alt_setting(libusb_device_handle *handle, int interface,
                                                     int alternate) {
  if (!handle || interface < 0 || alternate < 0 || alternate > 255) return kErrorInvalidParam;
  // Sends a standard SET_INTERFACE (request 11) to the interface recipient (0x01), with alternate
  // as wValue and interface as wIndex.
  const int result = libusb_control_transfer(handle, 0x01, 11, static_cast<uint16_t>(alternate),
                                             static_cast<uint16_t>(interface), nullptr, 0, 1000);
  // A stall from the unit becomes kErrorNotFound, other errors pass through, and success is 0
  // rather than a byte count.
  return result == kErrorPipe ? kErrorNotFound : result < 0 ? result : kSuccess;
}

TEST_LIBUSB_API int libusb_get_active_config_descriptor(libusb_device *device,
                                                        libusb_config_descriptor **config) {
  if (!device || !config) return kErrorInvalidParam;
  // Each call parses the cached bytes into a fresh block. The pointer handed out stays valid after
  // the move into the map, because moving a unique_ptr leaves the pointee in place.
  auto block = ParseConfiguration(device->configuration);
  if (!block) return kErrorNotFound;
  *config = &block->config;
  std::lock_guard lock(g_config_mutex);
  g_configs[&block->config] = std::move(block);
  return kSuccess;
}

TEST_LIBUSB_API void libusb_free_config_descriptor(libusb_config_descriptor *config) {
  std::lock_guard lock(g_config_mutex);
  // Erasing destroys the block and everything the descriptor points to; an unknown or null pointer
  // changes nothing.
  g_configs.erase(config);
}

TEST_LIBUSB_API int libusb_get_string_descriptor_ascii(libusb_device_handle *handle, uint8_t index,
                                                       unsigned char *data, int length) {
  if (!handle || !data || length < 1) return kErrorInvalidParam;
  // Index 0 is the language list, not text, so it is refused.
  if (index == 0) return kErrorInvalidParam;
  unsigned char languages[4];
  int got = libusb_control_transfer(handle, 0x80, 6, 0x0300, 0, languages, sizeof languages, 1000);
  if (got < 0) return got;
  if (got < 4) return kErrorIo;
  // The first language ID in the list, at bytes 2 and 3, selects the language for the string
  // request.
  const uint16_t language = static_cast<uint16_t>(languages[2] | languages[3] << 8);
  unsigned char text[255];
  got = libusb_control_transfer(handle, 0x80, 6, static_cast<uint16_t>(0x0300 | index), language,
                                text, sizeof text, 1000);
  if (got < 0) return got;
  // The reply must be a string descriptor (type 3) whose bLength does not exceed the bytes
  // received.
  if (got < 2 || text[1] != 3 || text[0] > got) return kErrorIo;
  int out = 0;
  // Reads UTF-16LE units. A unit with high byte 0 and low byte below 0x80 is copied, and anything
  // else becomes '?'. Output stops at length - 1 characters plus a terminating zero. For bLength
  // 10 the loop reads offsets 2, 4, 6 and 8 and returns 4.
  for (int at = 2; at + 1 < text[0] && out < length - 1; at += 2)
    data[out++] = text[at + 1] == 0 && text[at] < 0x80 ? text[at] : '?';
  data[out] = 0;
  return out;
}

TEST_LIBUSB_API int libusb_bulk_transfer(libusb_device_handle *handle, unsigned char endpoint,
                                         unsigned char *data, int length, int *transferred,
                                         unsigned int timeout) {
  // Bulk and interrupt share one path; the service tells them apart by endpoint.
  return TransferOn(handle, endpoint, data, length, transferred, timeout);
}

TEST_LIBUSB_API int libusb_interrupt_transfer(libusb_device_handle *handle, unsigned char endpoint,
                                              unsigned char *data, int length, int *transferred,
                                              unsigned int timeout) {
  return TransferOn(handle, endpoint, data, length, transferred, timeout);
}

#ifndef QM207_TEST_LIBUSB_WITHOUT_CLEAR_HALT
TEST_LIBUSB_API int libusb_clear_halt(libusb_device_handle *handle, unsigned char endpoint) {
  if (!handle) return kErrorInvalidParam;
  Lease lease(handle);
  if (lease.Fd() < 0) return kErrorNoDevice;
  std::vector<uint8_t> input;
  PutU32(input, endpoint);
  const Exchange exchange = Call(lease.Fd(), gu::kClearHalt, input, nullptr, 0);
  if (!exchange.stream_ok) {
    lease.MarkBroken();
    return kErrorNoDevice;
  }
  // A failed reply is mapped like a transfer error, so a stall becomes kErrorPipe.
  return exchange.success ? kSuccess : LibusbError(exchange.bytes_returned);
}
#endif
