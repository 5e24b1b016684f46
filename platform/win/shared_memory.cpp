#include "platform/shared_memory.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {

SharedMemory::~SharedMemory() {
  close();
}

void SharedMemory::close() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
  if (mapping_ != nullptr) ::CloseHandle(mapping_);
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
}

uint32_t SharedMemory::openOrCreate(const std::string &name, size_t size, const Initialiser &init,
                                    bool *created) {
  close();
  const auto bytes = static_cast<uint64_t>(size);
  HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes),
                                        name.c_str());
  if (mapping == nullptr) return lastErrorCode();
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  void *view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (view == nullptr) {
    const uint32_t rc = lastErrorCode();
    ::CloseHandle(mapping);
    return rc;
  }
  if (!existed && init) init(view);
  mapping_ = mapping;
  data_ = view;
  size_ = size;
  if (created != nullptr) *created = !existed;
  return 0;
}

// The system counts the handles of a named object and removes it with the
// last one: there is nothing for the library to remove.
bool SharedMemory::markUser() {
  return data_ != nullptr;
}

bool SharedMemory::markForkedChild() {
  return false;
}

bool SharedMemory::soleUser() {
  return false;
}

void SharedMemory::unlink(const std::string & /*name*/) {}

}  // namespace platform
