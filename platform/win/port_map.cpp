#include "platform/port_map.h"

namespace platform {

// Windows names its serial ports itself; the device namespace reaches COM10
// and above too.
std::string comDevicePath(int com) {
  if (com < 1) return {};
  return "\\\\.\\COM" + std::to_string(com);
}

}  // namespace platform
