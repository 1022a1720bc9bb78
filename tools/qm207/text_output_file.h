// A text output, a file or standard output, written and flushed piece by piece. A write that
// fails throws a ToolError naming the file; a reader that went away throws OutputClosed.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class TextOutputFile {
 public:
  // Empty name: standard output. Throws when the file cannot be created.
  explicit TextOutputFile(const std::string &fileName);
  ~TextOutputFile();
  TextOutputFile(const TextOutputFile &) = delete;
  TextOutputFile &operator=(const TextOutputFile &) = delete;

  void Write(std::string_view text);  // and flush
  void Close();
  const std::string &name() const { return name_; }

 private:
  [[noreturn]] void Fail(int error);

  std::FILE *file_ = nullptr;
  bool ownsFile_ = false;
  std::string name_;
};

// "cannot write FILE: reason".
std::string CannotWriteMessage(const std::string &fileName, const std::string &reason);
