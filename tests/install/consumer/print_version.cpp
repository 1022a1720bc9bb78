// A C++ program built against an installed UsbQm207: prints the library version.
#include <UsbQm207.h>

#include <array>
#include <iostream>

int main() {
  std::array<char, 64> version{};
  int16_t required = 0;
  const VornStatus status =
      UsbQm207GetUnitInfo(0, version.data(), version.size(), &required, QM207_INFO_LIBRARY_VERSION);
  if (status != VORN_OK) {
    std::cerr << "library version: status " << status << '\n';
    return 1;
  }
  std::cout << "library " << version.data() << '\n';
}
