/* A C program built against an installed UsbQm207: prints the library version and, with
 * --open, lists the networked units, opens the first one by its serial, reads its serial back
 * and closes it. */
#include <UsbQm207.h>
#include <stdio.h>
#include <string.h>

static int fail(const char *what, VornStatus status) {
  fprintf(stderr, "%s: status %u\n", what, (unsigned)status);
  return 1;
}

int main(int argc, char **argv) {
  char text[64] = {0};
  int16_t required = 0;
  VornStatus status =
      UsbQm207GetUnitInfo(0, text, sizeof text, &required, QM207_INFO_LIBRARY_VERSION);
  if (status != VORN_OK) return fail("library version", status);
  printf("library %s\n", text);
  if (argc < 2 || strcmp(argv[1], "--open") != 0) return 0;

  char listing[1024] = {0};
  uint32_t length = sizeof listing;
  status = UsbQm207Enumerate(listing, &length, QM207_TRANSPORT_ETHERNET);
  if (status != VORN_OK) return fail("listing", status);
  printf("listed %s\n", listing);

  /* The first entry reads IP:SERIAL[ADDRESS:PORT]. */
  char serial[16] = {0};
  if (sscanf(listing, "IP:%15[^[]", serial) != 1) return fail("no unit listed", status);
  int16_t handle = 0;
  status = UsbQm207OpenUnitViaIp(&handle, serial, NULL);
  if (status != VORN_OK) return fail("open", status);
  memset(text, 0, sizeof text);
  status = UsbQm207GetUnitInfo(handle, text, sizeof text, &required, QM207_INFO_SERIAL);
  if (status != VORN_OK) return fail("unit serial", status);
  printf("opened %s\n", text);
  status = UsbQm207CloseUnit(handle);
  if (status != VORN_OK) return fail("close", status);
  return 0;
}
