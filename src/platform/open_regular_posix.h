// Opening a file that a drop named only when it is the regular file looked at before, so that a
// name swapped meanwhile for a pipe, a device or another file is never read, and nothing that
// is not a regular file is ever opened.
#ifndef SEMICSV_PLATFORM_OPEN_REGULAR_POSIX_H_
#define SEMICSV_PLATFORM_OPEN_REGULAR_POSIX_H_

#include <sys/stat.h>

namespace semicsv {

/// Opens `path` for reading, past a symbolic link in its last part where `follow`, only where
/// it names the regular file whose device and inode `expected` holds: a descriptor (blocking
/// reads), or -1 with errno, ESTALE where the name now names another file or one that is not
/// regular. Where the system has O_PATH, the file is looked at before it is opened for reading,
/// so that a device is never opened; without /proc to open it from there (an empty root), and
/// elsewhere, it is opened without blocking and without becoming a terminal's, then looked at.
int OpenSameRegularFile(const char* path, const struct stat& expected, bool follow);

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_OPEN_REGULAR_POSIX_H_
