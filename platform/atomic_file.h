// Files replaced whole: a reader, or the disk after a crash, sees either the
// old file or the whole new one, never a mixture or a truncated file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The new content of a file, written into a temporary file beside it and put
// in its place in one step once complete. A path that is a symbolic link is
// followed to the file it names: the link stays, the file is replaced. The
// new file keeps the mode and (where the system lets the writer) the owner
// of the file it replaces; a file made anew gets the mode of any new file of
// the user. Every call returns 0 or the system's code (platform/errors.h);
// after a failure the old file is whole and the temporary file is gone.
// Windows: the temporary file is "RK….tmp" beside the target, and an old
// file is replaced with ReplaceFile, which keeps its attributes, owner and
// security; a new file has those its directory gives.
class AtomicFile {
 public:
  AtomicFile();
  // Removes the temporary file of a replacement that was not committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // Creates the temporary file beside the file that path names. A path that
  // names a directory, or anything else that is not a regular file, is
  // refused.
  uint32_t create(const std::string &path);
  // Appends to the temporary file.
  uint32_t write(const void *data, size_t size);
  // Flushes the temporary file to the disk, renames it over the target and
  // flushes the directory, so that the rename survives a crash.
  uint32_t commit();
  // As commit, but only where the target does not exist yet: a file that is
  // there (made meanwhile by another writer too) stays as it is and the
  // result is kErrFileExists. For files that are never replaced by others.
  uint32_t commitNew();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The step of writeFileAtomically that failed.
enum class AtomicWriteStep { Create, Write, Commit };

// Replaces the content of path with size bytes of data through an
// AtomicFile: 0, or the system's code and, where failedStep is given, the
// step that failed.
uint32_t writeFileAtomically(const std::string &path, const void *data, size_t size,
                             AtomicWriteStep *failedStep = nullptr);

}  // namespace platform
