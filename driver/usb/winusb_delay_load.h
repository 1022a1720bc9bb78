// libusb-1.0 bound by name at run time (dlopen/dlsym): the file "libusb-1.0.so.0", or the one
// QM207_LIBUSB names (tests bind the simulator's test libusb this way). Either every entry
// below is bound, or the binding holds nothing and the libusb back-end finds no unit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/dynamic_library.h"

namespace qm207 {

// The parts of libusb's interface this back-end uses, declared from its documented ABI.
namespace libusb {
struct Context;
struct Device;
struct DeviceHandle;

struct DeviceDescriptor {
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

struct EndpointDescriptor {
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

struct InterfaceDescriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint8_t bInterfaceNumber;
  uint8_t bAlternateSetting;
  uint8_t bNumEndpoints;
  uint8_t bInterfaceClass;
  uint8_t bInterfaceSubClass;
  uint8_t bInterfaceProtocol;
  uint8_t iInterface;
  const EndpointDescriptor *endpoint;
  const unsigned char *extra;
  int extra_length;
};

struct Interface {
  const InterfaceDescriptor *altsetting;
  int num_altsetting;
};

struct ConfigDescriptor {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t wTotalLength;
  uint8_t bNumInterfaces;
  uint8_t bConfigurationValue;
  uint8_t iConfiguration;
  uint8_t bmAttributes;
  uint8_t MaxPower;
  const Interface *interface;
  const unsigned char *extra;
  int extra_length;
};

inline constexpr int kSuccess = 0;
inline constexpr int kErrorNoDevice = -4;
inline constexpr int kErrorTimeout = -7;
}  // namespace libusb

class WinUsbDelayLoad {
 public:
  // The file bound when QM207_LIBUSB is not set.
  static constexpr const char *kDefaultFile = "libusb-1.0.so.0";
  static std::string FileToBind();

  // Binds FileToBind() and starts a libusb context; unbound when the file, any entry or the
  // context is missing.
  WinUsbDelayLoad();
  ~WinUsbDelayLoad();
  WinUsbDelayLoad(const WinUsbDelayLoad &) = delete;
  WinUsbDelayLoad &operator=(const WinUsbDelayLoad &) = delete;

  bool IsBound() const { return bound_; }
  libusb::Context *Context() const { return context_; }

  // The entries, in binding order; all null when unbound.
  int (*init)(libusb::Context **) = nullptr;
  void (*exit)(libusb::Context *) = nullptr;
  ssize_t (*get_device_list)(libusb::Context *, libusb::Device ***) = nullptr;
  void (*free_device_list)(libusb::Device **, int) = nullptr;
  int (*get_device_descriptor)(libusb::Device *, libusb::DeviceDescriptor *) = nullptr;
  uint8_t (*get_bus_number)(libusb::Device *) = nullptr;
  int (*get_port_numbers)(libusb::Device *, uint8_t *, int) = nullptr;
  int (*open)(libusb::Device *, libusb::DeviceHandle **) = nullptr;
  void (*close)(libusb::DeviceHandle *) = nullptr;
  int (*kernel_driver_active)(libusb::DeviceHandle *, int) = nullptr;
  int (*claim_interface)(libusb::DeviceHandle *, int) = nullptr;
  int (*release_interface)(libusb::DeviceHandle *, int) = nullptr;
  int (*control_transfer)(libusb::DeviceHandle *, uint8_t, uint8_t, uint16_t, uint16_t,
                          unsigned char *, uint16_t, unsigned int) = nullptr;
  int (*set_interface_alt_setting)(libusb::DeviceHandle *, int, int) = nullptr;
  int (*get_active_config_descriptor)(libusb::Device *, libusb::ConfigDescriptor **) = nullptr;
  void (*free_config_descriptor)(libusb::ConfigDescriptor *) = nullptr;
  int (*bulk_transfer)(libusb::DeviceHandle *, unsigned char, unsigned char *, int, int *,
                       unsigned int) = nullptr;
  int (*interrupt_transfer)(libusb::DeviceHandle *, unsigned char, unsigned char *, int, int *,
                            unsigned int) = nullptr;
  int (*clear_halt)(libusb::DeviceHandle *, unsigned char) = nullptr;
  libusb::Device *(*get_device)(libusb::DeviceHandle *) = nullptr;

 private:
  void Unbind();
  std::optional<platform::DynamicLibrary> library_;
  libusb::Context *context_ = nullptr;
  bool bound_ = false;
};

}  // namespace qm207
