// A Windows program for the Wine tests that knows the shared port table as
// other programs sharing the ports know it, and not rk.dll: the file
// mapping "RK_SHARED_COMS" (plus RK_IPC_SUFFIX) of 1088 bytes, 16 entries of
// 68 bytes, each a 32-bit user count of 0 to 8 followed by 8 pairs (handle,
// process id). It reads commands from its standard input, one a line, and
// answers each with one line on its standard output:
//   map     -> 1 when it made the mapping (zero-filled), 0 when it found it;
//              else "error CODE". The view is kept until the program ends.
//   counts  -> the user counts of the 16 entries, as 32-bit numbers
//   exit    -> ends
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  constexpr DWORD kTableBytes = 1088;
  constexpr size_t kEntryBytes = 68;
  std::string name = "RK_SHARED_COMS";
  if (const char *suffix = std::getenv("RK_IPC_SUFFIX")) name += suffix;
  const unsigned char *table = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "map") {
      HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            kTableBytes, name.c_str());
      const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
      void *view = mapping != nullptr
                       ? ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kTableBytes)
                       : nullptr;
      if (view == nullptr) {
        std::cout << "error " << ::GetLastError() << std::endl;
        continue;
      }
      table = static_cast<const unsigned char *>(view);
      std::cout << (existed ? 0 : 1) << std::endl;
    } else if (line == "counts") {
      for (size_t port = 0; port < 16; ++port) {
        uint32_t count = 0;
        if (table != nullptr) std::memcpy(&count, table + port * kEntryBytes, sizeof count);
        std::cout << (port == 0 ? "" : " ") << count;
      }
      std::cout << std::endl;
    } else if (line == "exit") {
      return 0;
    }
  }
  return 0;
}
