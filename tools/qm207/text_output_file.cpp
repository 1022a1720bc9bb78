/*
 * Wraps a FILE so that each write is flushed at once, and turns every failure into a ToolError
 * naming the file, or into OutputClosed for a broken pipe.
 */
#include "text_output_file.h"

#include <cerrno>
#include <cstring>

#include "reading_output.h"
#include "tool_error.h"

std::string CannotWriteMessage(const std::string &fileName, const std::string &reason) {
  return "cannot write " + (fileName.empty() ? std::string("standard output") : fileName) + ": " +
         reason;
}

TextOutputFile::TextOutputFile(const std::string &fileName) : name_(fileName) {
  // "-" also means standard output; the name is cleared so that messages say "standard output".
  if (fileName.empty() || fileName == "-") {
    file_ = stdout;
    name_.clear();
    return;
  }
  file_ = std::fopen(fileName.c_str(), "wbe");
  if (!file_) Fail(errno);
  ownsFile_ = true;
}

TextOutputFile::~TextOutputFile() {
  if (ownsFile_ && file_) std::fclose(file_);
}

void TextOutputFile::Fail(int error) {
  if (error == EPIPE) throw OutputClosed{};
  // An errno of 0 is reported as EIO, so the message never reads as a success.
  throw Failure(CannotWriteMessage(name_, std::strerror(error ? error : EIO)));
}

void TextOutputFile::Write(std::string_view text) {
  if (!file_) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
    Fail(errno);
}

void TextOutputFile::Close() {
  if (!ownsFile_ || !file_) return;
  std::FILE *file = file_;
  // Cleared before fclose so that, if Fail throws, the destructor has nothing left to close a
  // second time; later Writes then do nothing.
  file_ = nullptr;
  if (std::fclose(file) != 0) Fail(errno);
}
