// Whole-file read and write, and the errors they report.
#ifndef SEMICSV_PLATFORM_FILE_H_
#define SEMICSV_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "buffer/byte_buffer.h"

namespace semicsv {

/// What a whole-file operation failed at: the operation word ("open", "read", "write" or
/// "close"), the path exactly as given, and the system's reason.
struct FileError {
  std::string op;
  std::string path;
  std::string reason;
  /// Whether the path no longer named the file that was looked at before (ReadWholeFile's
  /// `same_as`): the reason then says so in English, for callers that have no words of their own.
  bool replaced = false;

  /// "<op> <path>: <reason>", the text the fatal reports print.
  std::string Message() const { return op + " " + path + ": " + reason; }
};

/// What the read hands each part of the data to, in order, as soon as it is in the buffer and
/// while it is still in the cache. It may change the bytes in place, and returns the length of
/// the buffer's content with the part: the part's end, or, where it turned the part into
/// something shorter or longer (growing the buffer for it), that thing's end. The next part
/// is read there.
using OnRead = std::function<size_t(char* data, size_t size)>;

/// Makes a write that passes the file-size limit (ulimit -f) fail with an error that the tool
/// reports ("file too large"), as any failed write is, instead of ending the process silently
/// through a signal (POSIX's SIGXFSZ). Called once at start-up.
void ReportFileSizeLimitsAsErrors();

/// Which file a name named when it was looked at: its device and file number (POSIX), or its
/// volume's serial number and file index (Windows). Both 0 where it is not known.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool known() const { return device != 0 || file != 0; }
};

/// Reads the whole file at `path` into `buffer` (replacing its content) and closes the file,
/// handing each part to `on_read` if there is one. With `same_as` known, only that regular file
/// is read: a name that names another file by now, or a pipe or a device, is not opened for
/// reading (a pipe never waited on) and fails as replaced. On failure the buffer's content is
/// unspecified.
std::optional<FileError> ReadWholeFile(const std::string& path, ByteBuffer* buffer,
                                       const OnRead& on_read = {},
                                       const FileIdentity& same_as = {});

/// Writes `size` bytes as the whole content of the file at `path`, creating it with the
/// permission bits 0644 (before the umask) when it is missing. When the disk is full, or the
/// result passes the file-size limit, the report is a failed write and the file is as it was,
/// its length too (a new file: empty). An existing file is rewritten in place, keeping its
/// identity, links, owner and mode, where that is safe: the space past its old end is reserved
/// or written first, and given back when it does not fit, before any old byte is touched; on
/// btrfs the content is written whole beside the file first and then cloned into it. On a file
/// system where overwriting may itself need room, or that the tool cannot know, the content is
/// written whole and flushed beside the file first, then takes its name (keeping owner, group
/// and mode), or, where that would part links, is copied into it. Should a step that touches
/// the old file fail, the reason ends with where the whole result was kept.
std::optional<FileError> WriteWholeFile(const std::string& path, const char* data, size_t size);

/// The longest name a folder entry may have: 255 bytes on POSIX, 255 UTF-16 units on Windows.
constexpr size_t kNameMax = 255;
/// The most a name cut by NameBeside falls short of kNameMax: the bytes of a UTF-8
/// character but its first (a UTF-16 pair but its first unit is less).
constexpr size_t kCutNameShortfall = 3;

/// Whether a name cut before `next` would cut a character: a UTF-8 continuation byte, or the
/// second half of a UTF-16 pair.
inline bool InsideCharacter(char next) { return (static_cast<unsigned char>(next) & 0xC0) == 0x80; }
inline bool InsideCharacter(wchar_t next) { return next >= 0xDC00 && next <= 0xDFFF; }

/// The name of a file of the tool's own beside `file`: the file's name and `suffix`, the name
/// cut short where the whole would pass kNameMax, never inside a character, so that it is at
/// most kCutNameShortfall shorter than kNameMax.
template <typename Char>
std::basic_string<Char> NameBeside(const std::basic_string<Char>& file,
                                   const std::basic_string<Char>& suffix, const Char* separators) {
  const size_t separator = file.find_last_of(separators);
  const size_t name_begin = separator == std::basic_string<Char>::npos ? 0 : separator + 1;
  size_t name_size = file.size() - name_begin;
  if (name_size + suffix.size() > kNameMax) {
    name_size = kNameMax - suffix.size();
    while (name_size > 0 && InsideCharacter(file[name_begin + name_size])) --name_size;
  }
  return file.substr(0, name_begin + name_size) + suffix;
}

/// What a file holds next to data[0, size).
enum class Holds { kNoFile, kSame, kOther };
/// Whether the file at `path` holds exactly data[0, size); kNoFile where nothing has the name,
/// and kOther also where the file cannot be read, or the name is a link, a pipe or a device
/// (which is not opened).
Holds FileHolds(const std::string& path, const char* data, size_t size);

/// A new file that takes its name only when it is whole, for results that must never replace a
/// file nor be mistaken for whole when a run is stopped. It is made at once beside the first of
/// its names, under a name of its own that ends in ".semicsv-partial" (so that a folder that may
/// not be written to is known before any work), never through a link. Write fills it, and then
/// gives it the first of `name(1)`, ..., `name(count)` that nothing holds, in a step that never
/// replaces a file, whatever made one there meanwhile. A run stopped part way leaves only the
/// partial file; a failure, nothing.
class NewFile {
 public:
  using NameFor = std::function<std::string(int number)>;
  /// `permissions`: the bits it is made with, less the umask (POSIX; Windows gives a new file
  /// its folder's rights). With `group` (a group id, POSIX), the group's bits are taken away
  /// again where the file gets another group (a folder's, or the user's own) or inherits an
  /// access control list, so that it is never more readable than a file of that group with
  /// `permissions`.
  NewFile(NameFor name, int count, unsigned permissions = 0666, long long group = -1);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  /// Why the file could not be made ("open NAME: reason", NAME the first name), if it could not.
  const std::optional<FileError>& failure() const { return failure_; }
  /// Writes data[0, size) as the whole content and names the file; once. A full disk or the
  /// file-size limit is reported as a failed write, and nothing is left.
  std::optional<FileError> Write(const char* data, size_t size);
  /// The name the file got; empty until then.
  const std::string& path() const { return path_; }

 private:
  NameFor name_;
  int count_;
  std::string partial_;  // the partial file's name, while there is one
  std::string path_;
  std::optional<FileError> failure_;
  intptr_t native_ = -1;  // the partial file's descriptor or handle, while open
};

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_FILE_H_
