#include "measure/cp1250_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace {

class Converter {
 public:
  Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  // Converts the whole input; skipLength(bytes, size) tells how many input bytes to drop, as one
  // '?', where the input holds something the target cannot take.
  template <typename SkipLength>
  std::string run(std::string_view input, SkipLength skipLength) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(input.size() + 8);
    char buffer[1024];
    char *in = const_cast<char *>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
      char *outPtr = buffer;
      size_t outLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ (not convertible) or EINVAL (cut short at the end).
      const size_t skip = std::min(inLeft, std::max<size_t>(1, skipLength(in, inLeft)));
      in += skip;
      inLeft -= skip;
      out.push_back('?');
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Bytes of the UTF-8 sequence starting at p (1 for a stray byte), so that a character the code
// page lacks becomes one '?'.
size_t Utf8SequenceLength(const char *p, size_t left) {
  const auto lead = static_cast<unsigned char>(p[0]);
  size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length > left) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

std::string Utf8ToCp1250(std::string_view utf8) {
  thread_local Converter converter("CP1250", "UTF-8");
  return converter.run(utf8, Utf8SequenceLength);
}

std::string Cp1250ToUtf8(std::string_view cp1250) {
  thread_local Converter converter("UTF-8", "CP1250");
  return converter.run(cp1250, [](const char *, size_t) { return size_t{1}; });
}
