#include "platform/shared_memory.h"

#include <windows.h>

#include <algorithm>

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
                                    bool *created, size_t leastSize) {
  close();
  leastSize = leastSize == 0 ? size : std::min(leastSize, size);
  const auto bytes = static_cast<uint64_t>(size);
  HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes),
                                        name.c_str());
  if (mapping == nullptr) return lastErrorCode();
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  // An existing mapping keeps the size its creator gave it, and a view
  // beyond that fails; one made by a version that knew a shorter layout is
  // joined for what it has. (The system may round a mapping up to whole
  // pages, and then the longer view succeeds over zeros that every such
  // view shares.)
  size_t mapped = size;
  void *view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
  if (view == nullptr && existed && leastSize < size) {
    mapped = leastSize;
    view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, mapped);
  }
  if (view == nullptr) {
    const uint32_t rc = lastErrorCode();
    ::CloseHandle(mapping);
    return rc;
  }
  if (!existed && init) init(view);
  mapping_ = mapping;
  data_ = view;
  size_ = mapped;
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
