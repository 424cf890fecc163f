#include <windows.h>

#include <algorithm>
#include <vector>
#include <cstring>
#include <string>
#include <utility>

#include "platform/file.h"
#include "platform/read_all.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace semicsv {
namespace {

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // missing from some mingw-w64 headers
#endif

// Each ReadFile and WriteFile call moves less than 4 GiB; 1 GiB keeps every call whole.
constexpr DWORD kMaxIoSize = DWORD{1} << 30;

std::wstring WidePath(const std::string& path) {
  const std::u16string wide = Utf8ToUtf16(path);
  return std::wstring(wide.begin(), wide.end());
}

FileError Error(const char* op, const std::string& path, DWORD error) {
  return FileError{op, path, SystemErrorText(error)};
}

SECURITY_ATTRIBUTES NotInherited() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = FALSE;
  return attributes;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Reserves the room of `size` bytes for the file; returns the error where the disk or the quota
// is full, and 0 otherwise, also where the file system does not reserve.
DWORD ReserveSpace(HANDLE file, size_t size) {
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
    return 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ||
                 error == ERROR_DISK_QUOTA_EXCEEDED
             ? error
             : 0;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  /// Closes now; returns false when closing failed.
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Writes all of data[0, size) from `offset` on (for a disk file; other handles ignore it).
bool WriteAt(HANDLE file, size_t offset, const char* data, size_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
      GetFileType(file) == FILE_TYPE_DISK) {
    return false;
  }
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, kMaxIoSize));
    if (!WriteFile(file, data, chunk, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

// Windows has no file-size limit that ends a process.
void ReportFileSizeLimitsAsErrors() {}

std::optional<FileError> ReadWholeFile(const std::string& path, ByteBuffer* buffer,
                                       const OnRead& on_read, const FileIdentity& same_as) {
  if (path.empty()) return Error("open", path, ERROR_FILE_NOT_FOUND);
  SECURITY_ATTRIBUTES attributes = NotInherited();
  // Backup semantics let a folder open too, so that reading it is what fails, as on POSIX.
  Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &attributes, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return Error("open", path, GetLastError());
  if (same_as.known()) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        info.dwVolumeSerialNumber != same_as.device ||
        ((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow) != same_as.file) {
      FileError error{"open", path, "the file was replaced while it was being read"};
      error.replaced = true;
      return error;
    }
  }

  LARGE_INTEGER reported{};
  const bool sized = GetFileType(file.get()) == FILE_TYPE_DISK &&
                     GetFileSizeEx(file.get(), &reported) && reported.QuadPart > 0;
  const bool read = ReadAll(
      sized ? static_cast<size_t>(reported.QuadPart) : 0, buffer,
      [&](char* data, size_t size) -> long long {
        DWORD got = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, kMaxIoSize));
        if (!ReadFile(file.get(), data, chunk, &got, nullptr)) {
          // A pipe whose writer has gone has simply ended.
          return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
        }
        return got;
      },
      on_read);
  if (!read) return Error("read", path, GetLastError());
  return std::nullopt;  // a failure to close the input loses nothing and is ignored
}

std::optional<FileError> WriteWholeFile(const std::string& path, const char* data, size_t size) {
  if (path.empty()) return Error("open", path, ERROR_FILE_NOT_FOUND);
  const std::wstring wide_path = WidePath(path);
  SECURITY_ATTRIBUTES attributes = NotInherited();
  // Opened, or created, without truncating: the old content stays until the new one is sure to
  // fit. A file created here has normal attributes, so it is not read-only.
  Handle file(CreateFileW(wide_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsFolder(wide_path)) {
      return FileError{"open", path, "is a directory"};
    }
    return Error("open", path, error);
  }

  const bool disk_file = GetFileType(file.get()) == FILE_TYPE_DISK;
  LARGE_INTEGER old_size{};
  if (disk_file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file.get(), &info) &&
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
      // Rewriting a read-only, hidden or system file is refused, as creating over one is, and
      // it stays as it is. Windows refuses a read-only one at the open already; this also holds
      // where the open is not checked that way (an administrator under Wine).
      return Error("open", path, ERROR_ACCESS_DENIED);
    }
    GetFileSizeEx(file.get(), &old_size);
  }
  const size_t kept_size = disk_file ? static_cast<size_t>(old_size.QuadPart) : 0;
  if (disk_file && size > kept_size) {
    // Reserve the new content's space first: a full disk then leaves the file as it was.
    if (const DWORD error = ReserveSpace(file.get(), size)) return Error("write", path, error);
    // Not every file system honours the reservation (Wine's does not), so the part past the old
    // end is written first: if it does not fit, the file is cut back to its old size, and not
    // one old byte has been touched.
    if (!WriteAt(file.get(), kept_size, data + kept_size, size - kept_size)) {
      const DWORD error = GetLastError();
      LARGE_INTEGER end;
      end.QuadPart = old_size.QuadPart;
      SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN);
      SetEndOfFile(file.get());
      return Error("write", path, error);
    }
    size = kept_size;
  }
  if (!WriteAt(file.get(), 0, data, size)) return Error("write", path, GetLastError());
  // Cut what is left of a longer old content: the file position is the new content's end.
  if (disk_file && size < kept_size && !SetEndOfFile(file.get())) {
    return Error("write", path, GetLastError());
  }
  if (!file.Close()) return Error("close", path, GetLastError());
  return std::nullopt;
}

Holds FileHolds(const std::string& path, const char* data, size_t size) {
  SECURITY_ATTRIBUTES attributes = NotInherited();
  Handle file(CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Holds::kNoFile
                                                                            : Holds::kOther;
  }
  LARGE_INTEGER file_size{};
  bool same = GetFileType(file.get()) == FILE_TYPE_DISK && GetFileSizeEx(file.get(), &file_size) &&
              static_cast<unsigned long long>(file_size.QuadPart) == size;
  // Compared a piece at a time, so that a large result is not held twice.
  std::vector<char> piece(size_t{1} << 20);
  for (size_t at = 0; same && at < size;) {
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min(piece.size(), size - at));
    same = ReadFile(file.get(), piece.data(), chunk, &got, nullptr) && got > 0 &&
           std::memcmp(piece.data(), data + at, got) == 0;
    at += got;
  }
  return same ? Holds::kSame : Holds::kOther;
}

namespace {

// The partial file's name beside `file`.
std::wstring PartialName(const std::wstring& file, int attempt) {
  const std::wstring suffix =
      L".semicsv-partial" + (attempt == 1 ? std::wstring() : L"-" + std::to_wstring(attempt));
  return NameBeside(file, suffix, L"\\/");
}

bool NameTaken(DWORD error, const std::wstring& name) {
  // A folder or a read-only file under the name refuses with access denied.
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
         (error == ERROR_ACCESS_DENIED && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
}

}  // namespace

NewFile::NewFile(NameFor name, int count, unsigned, long long)
    : name_(std::move(name)), count_(count) {
  const std::string first = name_(1);
  DWORD error = ERROR_FILE_NOT_FOUND;
  for (int attempt = 1; !first.empty() && attempt <= 100; ++attempt) {
    const std::wstring wide = PartialName(WidePath(first), attempt);
    partial_ = Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
    SECURITY_ATTRIBUTES attributes = NotInherited();
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      native_ = reinterpret_cast<intptr_t>(file);
      return;
    }
    error = GetLastError();
    if (!NameTaken(error, wide)) break;
  }
  // Where every partial name is taken, the report names the last one, which is in the way.
  failure_ = Error("open", NameTaken(error, WidePath(partial_)) ? partial_ : first, error);
  partial_.clear();
}

NewFile::~NewFile() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
  if (!partial_.empty()) DeleteFileW(WidePath(partial_).c_str());
}

std::optional<FileError> NewFile::Write(const char* data, size_t size) {
  if (failure_) return failure_;
  if (native_ == -1) return Error("write", name_(1), ERROR_INVALID_HANDLE);
  Handle file(reinterpret_cast<HANDLE>(native_));
  native_ = -1;
  const std::string first = name_(1);
  // The space is reserved first where the file system honours it, so that a full disk is
  // known before any writing.
  if (const DWORD error = ReserveSpace(file.get(), size)) return Error("write", first, error);
  if (!WriteAt(file.get(), 0, data, size)) return Error("write", first, GetLastError());
  if (!file.Close()) return Error("close", first, GetLastError());
  const std::wstring from = WidePath(partial_);
  for (int number = 1; number <= count_; ++number) {
    const std::string name = number == 1 ? first : name_(number);
    const std::wstring to = WidePath(name);
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that anything holds.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) {
      partial_.clear();
      path_ = name;
      return std::nullopt;
    }
    const DWORD error = GetLastError();
    if (!NameTaken(error, to)) return Error("write", name, error);
  }
  return Error("open", name_(count_), ERROR_FILE_EXISTS);
}

}  // namespace semicsv
