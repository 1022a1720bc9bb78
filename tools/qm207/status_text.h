// Every library status with its name and a sentence a user can act on. Every message of the
// tool that reports a status uses this table.
#pragma once

#include <string>

#include "UsbQm207.h"

// "VORN_COMMS_FAILED"; "VORN_STATUS_<n>" for a number the table does not know.
std::string StatusName(VornStatus status);
// "the unit stopped answering".
std::string StatusSentence(VornStatus status);
// "7 VORN_COMMS_FAILED: the unit stopped answering".
std::string DescribeStatus(VornStatus status);
