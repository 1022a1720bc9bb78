/*
 * Loads the libusb file, looks up each entry by its libusb symbol name and starts a private
 * context. All-or-nothing checks leave the object either fully bound, or holding no entry and no
 * library.
 */
#include "usb/winusb_delay_load.h"

#include <cstdlib>

#include "usb/usb_trace.h"

namespace qm207 {

std::string WinUsbDelayLoad::FileToBind() {
  // An unset or empty QM207_LIBUSB falls back to the default file.
  if (const char *file = std::getenv("QM207_LIBUSB"); file && *file) return file;
  return kDefaultFile;
}

namespace {
template <typename Entry>
bool Bind(const platform::DynamicLibrary &library, const char *name, Entry &entry) {
  // A missing symbol leaves the entry null, and that null is what reports the failure.
  entry = reinterpret_cast<Entry>(library.Symbol(name));
  if (!entry) TraceUsb(std::string("libusb entry missing: ") + name);
  return entry != nullptr;
}
}  // namespace

WinUsbDelayLoad::WinUsbDelayLoad() {
  const std::string file = FileToBind();
  library_ = platform::DynamicLibrary::Open(file);
  if (!library_) {
    TraceUsb("libusb not bound: " + file + " cannot be loaded");
    return;
  }
  const platform::DynamicLibrary &l = *library_;
  // The chain stops at the first missing entry, so only that one is traced. Unbind then clears the
  // entries bound before it.
  const bool all = Bind(l, "libusb_init", init) && Bind(l, "libusb_exit", exit) &&
                   Bind(l, "libusb_get_device_list", get_device_list) &&
                   Bind(l, "libusb_free_device_list", free_device_list) &&
                   Bind(l, "libusb_get_device_descriptor", get_device_descriptor) &&
                   Bind(l, "libusb_get_bus_number", get_bus_number) &&
                   Bind(l, "libusb_get_port_numbers", get_port_numbers) &&
                   Bind(l, "libusb_open", open) && Bind(l, "libusb_close", close) &&
                   Bind(l, "libusb_kernel_driver_active", kernel_driver_active) &&
                   Bind(l, "libusb_claim_interface", claim_interface) &&
                   Bind(l, "libusb_release_interface", release_interface) &&
                   Bind(l, "libusb_control_transfer", control_transfer) &&
                   Bind(l, "libusb_set_interface_alt_setting", set_interface_alt_setting) &&
                   Bind(l, "libusb_get_active_config_descriptor", get_active_config_descriptor) &&
                   Bind(l, "libusb_free_config_descriptor", free_config_descriptor) &&
                   Bind(l, "libusb_bulk_transfer", bulk_transfer) &&
                   Bind(l, "libusb_interrupt_transfer", interrupt_transfer) &&
                   Bind(l, "libusb_clear_halt", clear_halt) &&
                   Bind(l, "libusb_get_device", get_device);
  if (!all) {
    Unbind();
    return;
  }
  // A context of our own keeps this library's use of libusb apart from the host program's.
  if (init(&context_) != libusb::kSuccess) {
    TraceUsb("libusb not bound: no context");
    // context_ is reset so that a failed init leaves no context pointer behind.
    context_ = nullptr;
    Unbind();
    return;
  }
  bound_ = true;
}

WinUsbDelayLoad::~WinUsbDelayLoad() {
  // exit runs before Unbind because it is itself an entry of the library that Unbind unloads. An
  // unbound object never made a context to end.
  if (bound_ && context_) exit(context_);
  Unbind();
}

void WinUsbDelayLoad::Unbind() {
  init = nullptr;
  exit = nullptr;
  get_device_list = nullptr;
  free_device_list = nullptr;
  get_device_descriptor = nullptr;
  get_bus_number = nullptr;
  get_port_numbers = nullptr;
  open = nullptr;
  close = nullptr;
  kernel_driver_active = nullptr;
  claim_interface = nullptr;
  release_interface = nullptr;
  control_transfer = nullptr;
  set_interface_alt_setting = nullptr;
  get_active_config_descriptor = nullptr;
  free_config_descriptor = nullptr;
  bulk_transfer = nullptr;
  interrupt_transfer = nullptr;
  clear_halt = nullptr;
  get_device = nullptr;
  bound_ = false;
  // The library is unloaded only after every entry is nulled, so no entry is left pointing into a
  // closed library.
  library_.reset();
}

}  // namespace qm207
