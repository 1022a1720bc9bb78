// One open unit for the length of a command: opened by what the user named, closed (its lock
// given back) when the object goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "unit_address.h"

class UnitSession {
 public:
  // Opens the unit or throws a ToolError that says which unit and why.
  explicit UnitSession(const UnitAddress &unit);
  ~UnitSession();
  UnitSession(const UnitSession &) = delete;
  UnitSession &operator=(const UnitSession &) = delete;

  std::int16_t handle() const { return handle_; }
  const std::string &name() const { return name_; }

  // The unit-information text of `code` in UTF-8, or nothing when the library has none.
  std::optional<std::string> Info(std::uint32_t code) const;

  // Closes now; a later close does nothing.
  void Close();

 private:
  std::int16_t handle_ = 0;
  bool open_ = false;
  std::string name_;  // as the user named the unit
};
