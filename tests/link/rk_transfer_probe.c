/* rk_transfer_probe: a C program that uses librk.so for a file transfer and
 * tells which libraries the transfer brought into its process.
 *
 *   rk_transfer_probe COM ADDRESS LOCAL [owner]
 *
 * Opens COM<COM> at 57600 bit/s, sends LOCAL to the device at ADDRESS as
 * "file.bin", fetches it back into LOCAL.back and compares the two with
 * RK_CountFileCS. With "owner" the transfers are given an owner pointer that
 * is no window (this program has no toolkit): the library may load its
 * progress module, which must show nothing. Then it reads /proc/self/maps.
 * Prints "send: CODE", "receive: CODE", "same: yes|no", "qt: yes|no",
 * "dbus: yes|no", "module: yes|no". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "rk.h"

static const char *mapped(const char *maps, const char *name) {
  return strstr(maps, name) != NULL ? "yes" : "no";
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s COM ADDRESS LOCAL [owner]\n", argv[0]);
    return 2;
  }
  char id[64];
  snprintf(id, sizeof id, "rk.dll,%d,%d,%d,%d", atoi(argv[1]), 57600, 20, 500);
  uint8_t port = 0;
  uint32_t rc = RK_OpenIdStr(id, &port);
  if (rc != RK_OK) {
    printf("open: %08X\n", (unsigned)rc);
    return 1;
  }
  const uint32_t address = (uint32_t)atoi(argv[2]);
  int notAWindow = 0;
  void *owner = argc > 4 && strcmp(argv[4], "owner") == 0 ? &notAWindow : NULL;
  char back[4096];
  snprintf(back, sizeof back, "%s.back", argv[3]);

  printf("send: %08X\n", (unsigned)RK_SendFile(port, address, owner, "file.bin", argv[3]));
  printf("receive: %08X\n", (unsigned)RK_ReceiveFile(port, address, owner, "file.bin", back));
  uint32_t sentLength = 0, backLength = 1;
  uint16_t sentSum = 0, backSum = 1;
  RK_CountFileCS(argv[3], &sentLength, &sentSum);
  RK_CountFileCS(back, &backLength, &backSum);
  printf("same: %s\n", sentLength == backLength && sentSum == backSum ? "yes" : "no");
  RK_Close(port);

  static char maps[1 << 20];
  FILE *f = fopen("/proc/self/maps", "r");
  size_t n = f != NULL ? fread(maps, 1, sizeof maps - 1, f) : 0;
  if (f != NULL) fclose(f);
  maps[n] = '\0';
  printf("qt: %s\n", mapped(maps, "libQt"));
  printf("dbus: %s\n", mapped(maps, "libdbus"));
  printf("module: %s\n", mapped(maps, "librk-progress-qt"));
  return 0;
}
