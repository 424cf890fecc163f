#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "drop/rules.h"
#include "platform/drop_inputs.h"
#include "platform/file_posix.h"
#include "platform/open_regular_posix.h"
#include "platform/system_error.h"

namespace semicsv {
namespace {

constexpr size_t kHeadSize = 64 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// As desktop file managers list names: letters without case, a run of digits by its value.
// Names equal so (a.csv and A.csv) keep a fixed order by their bytes.
bool NameBefore(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t a_start = i, b_start = j;
      while (a_start < a.size() && a[a_start] == '0') ++a_start;
      while (b_start < b.size() && b[b_start] == '0') ++b_start;
      size_t a_end = a_start, b_end = b_start;
      while (a_end < a.size() && IsDigit(a[a_end])) ++a_end;
      while (b_end < b.size() && IsDigit(b[b_end])) ++b_end;
      if (a_end - a_start != b_end - b_start) return a_end - a_start < b_end - b_start;
      const int order = a.compare(a_start, a_end - a_start, b, b_start, b_end - b_start);
      if (order != 0) return order < 0;
      i = a_end;
      j = b_end;
      continue;
    }
    if (Lower(a[i]) != Lower(b[j])) {
      return static_cast<unsigned char>(Lower(a[i])) < static_cast<unsigned char>(Lower(b[j]));
    }
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

// What makes a name in `folder` ("" for the working folder) a path.
std::string PathPrefix(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The names in `folder` that `wanted` takes; the reason where the folder cannot be read.
std::optional<std::string> NamesIn(const std::string& folder, std::vector<std::string>* names,
                                   const std::function<bool(const std::string&)>& wanted) {
  DIR* const dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return SystemErrorText(errno);
  for (;;) {
    errno = 0;
    const dirent* const entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (wanted(name)) names->push_back(name);
  }
  const int error = errno;
  closedir(dir);
  if (error != 0) return SystemErrorText(error);
  return std::nullopt;
}

}  // namespace

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> FolderTextFiles(const std::string& folder,
                                           std::vector<std::string>* paths) {
  const std::string prefix = PathPrefix(folder);
  std::vector<std::string> names;
  // A folder named like a file, or a link to one, is not a file to convert.
  const auto error = NamesIn(folder, &names, [&prefix](const std::string& name) {
    return IsTextFileName(name) && !IsFolder(prefix + name);
  });
  if (error) return error;
  std::sort(names.begin(), names.end(), NameBefore);
  for (const std::string& name : names) paths->push_back(prefix + name);
  return std::nullopt;
}

std::vector<std::string> RemoveLeftoverPartials(const std::string& folder) {
  std::vector<std::string> removed;
  std::vector<std::string> names;
  if (NamesIn(folder, &names, [](const std::string& name) { return IsPartialResult(name); })) {
    return removed;
  }
  std::sort(names.begin(), names.end());
  const std::string prefix = PathPrefix(folder);
  const time_t now = time(nullptr);
  for (const std::string& name : names) {
    const std::string path = prefix + name;
    // A device or a pipe is not opened at all: opening some of them does something.
    struct stat listed;
    if (lstat(path.c_str(), &listed) != 0 || !S_ISREG(listed.st_mode)) continue;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    char head[3];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    // A run that is still writing holds the lock from the file's making to its close, and the
    // time keeps the moment between its close and its rename safe too.
    if (got >= 0 && BeginsAsPartialResult(std::string_view(head, static_cast<size_t>(got))) &&
        fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        now - opened.st_mtime >= kLeftoverSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino && unlink(path.c_str()) == 0) {
      removed.push_back(path);
    }
    close(fd);
  }
  return removed;
}

Head ReadHead(const std::string& path, bool listed) {
  Head head;
  // Looked at before anything is opened: a pipe without a writer would hold the drop up at its
  // open, and opening some devices does something.
  struct stat named, status;
  if (lstat(path.c_str(), &named) != 0 ||
      (S_ISLNK(named.st_mode) ? stat(path.c_str(), &status) : (status = named, 0)) != 0) {
    head.failure = "open " + path + ": " + SystemErrorText(errno);
    return head;
  }
  const bool link = S_ISLNK(named.st_mode);
  if (link && listed && named.st_uid != geteuid() && named.st_uid != status.st_uid) {
    head.foreign_link = true;
    return head;
  }
  if (!S_ISREG(status.st_mode)) {
    head.not_a_file = true;
    return head;
  }
  const int fd = OpenSameRegularFile(path.c_str(), status, link);
  if (fd < 0) {
    if (errno == ESTALE) {
      head.replaced = true;
    } else {
      head.failure = "open " + path + ": " + SystemErrorText(errno);
    }
    return head;
  }
  head.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  // With a list, the group's bits are its mask: every user but the owner gets no more than the
  // least of what its entries and others may do, so that nobody whom the list shuts out reads
  // the result through its mode.
  const unsigned mode = status.st_mode & 0777;
  if (posix_file::HasAccessList(fd)) {
    const unsigned least = posix_file::LeastAccessOfList(fd);
    head.permissions = (mode & 0700) | least << 3 | least;
  } else {
    head.permissions = mode;
  }
  head.group = status.st_gid;
  head.bytes.resize(kHeadSize);
  size_t filled = 0;
  while (filled < head.bytes.size()) {
    const ssize_t got = read(fd, head.bytes.data() + filled, head.bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      head.failure = "read " + path + ": " + SystemErrorText(errno);
      break;
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  close(fd);
  head.whole = filled < head.bytes.size();
  head.bytes.resize(filled);
  return head;
}

Hint HintFor(const std::string& failure, bool writing) {
  const std::string denied = SystemErrorText(EACCES);
  if (writing && failure.size() >= denied.size() &&
      failure.compare(failure.size() - denied.size(), denied.size(), denied) == 0) {
    return Hint::kFolderDenied;
  }
  return Hint::kNone;
}

}  // namespace semicsv
