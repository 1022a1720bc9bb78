# Writes a synthetic firmware image in Intel HEX, shaped like the unit's application image:
# one extended-linear-address record selecting 0x0800, 1354 data records from 0x08003000
# (1351 of 16 bytes, then 12, 8 and 4) covering 21640 bytes without gaps, a start-linear-address
# record and the end record; lines end with CR LF (60933 bytes in all).
#
# The bytes are a fixed pseudo-random pattern: it is not a program, so it must never be
# written into a real unit. It exists for the simulated unit and the tests.
#
#   cmake -DOUTPUT=path/to/image.hex [-DSEED=n] -P scripts/make_test_firmware.cmake
if(NOT OUTPUT)
  message(FATAL_ERROR "make_test_firmware: give -DOUTPUT=<file>")
endif()
if(NOT DEFINED SEED)
  set(SEED 207)
endif()

# Two-digit upper-case hexadecimal of 0..255, by table.
set(digits 0 1 2 3 4 5 6 7 8 9 A B C D E F)
set(hex "")
foreach(high RANGE 15)
  list(GET digits ${high} h)
  foreach(low RANGE 15)
    list(GET digits ${low} l)
    list(APPEND hex "${h}${l}")
  endforeach()
endforeach()

set(crlf "\r\n")
set(text "")

# One record: length, 16-bit offset, type and the data bytes (a list of 0..255), with the
# two's-complement checksum of all its bytes.
function(hex_record out length offset type data)
  math(EXPR offset_high "(${offset} >> 8) & 255")
  math(EXPR offset_low "${offset} & 255")
  list(GET hex ${length} length_hex)
  list(GET hex ${offset_high} high_hex)
  list(GET hex ${offset_low} low_hex)
  list(GET hex ${type} type_hex)
  set(line ":${length_hex}${high_hex}${low_hex}${type_hex}")
  math(EXPR sum "${length} + ${offset_high} + ${offset_low} + ${type}")
  foreach(byte IN LISTS data)
    list(GET hex ${byte} byte_hex)
    string(APPEND line "${byte_hex}")
    math(EXPR sum "${sum} + ${byte}")
  endforeach()
  math(EXPR check "(256 - (${sum} & 255)) & 255")
  list(GET hex ${check} check_hex)
  set(${out} "${line}${check_hex}${crlf}" PARENT_SCOPE)
endfunction()

hex_record(line 2 0 4 "8;0")
string(APPEND text "${line}")

# Record lengths: 1351 x 16, then 12, 8, 4.
set(state ${SEED})
set(offset 12288)  # 0x3000
set(record 0)
while(record LESS 1354)
  if(record LESS 1351)
    set(length 16)
  elseif(record EQUAL 1351)
    set(length 12)
  elseif(record EQUAL 1352)
    set(length 8)
  else()
    set(length 4)
  endif()
  set(data "")
  set(i 0)
  while(i LESS length)
    # A small linear congruential generator keeps the pattern reproducible.
    math(EXPR state "(${state} * 1103515245 + 12345) & 2147483647")
    math(EXPR byte "(${state} >> 16) & 255")
    list(APPEND data ${byte})
    math(EXPR i "${i} + 1")
  endwhile()
  hex_record(line ${length} ${offset} 0 "${data}")
  string(APPEND text "${line}")
  math(EXPR offset "${offset} + ${length}")
  math(EXPR record "${record} + 1")
endwhile()

# Start address: just past the vector table of the image.
hex_record(line 4 0 5 "8;0;49;1")
string(APPEND text "${line}")
hex_record(line 0 0 1 "")
string(APPEND text "${line}")

file(WRITE "${OUTPUT}" "${text}")
