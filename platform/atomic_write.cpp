// The whole write of a file through an AtomicFile, the same on every platform.
#include "platform/atomic_file.h"

namespace platform {

uint32_t writeFileAtomically(const std::string &path, const void *data, size_t size,
                             AtomicWriteStep *failedStep) {
  AtomicWriteStep ignored{};
  AtomicWriteStep &step = failedStep != nullptr ? *failedStep : ignored;
  AtomicFile file;
  step = AtomicWriteStep::Create;
  uint32_t rc = file.create(path);
  if (rc == 0) {
    step = AtomicWriteStep::Write;
    rc = file.write(data, size);
  }
  if (rc == 0) {
    step = AtomicWriteStep::Commit;
    rc = file.commit();
  }
  return rc;
}

}  // namespace platform
