#include "platform/drop_inputs.h"

// clang-format off
#include <windows.h>
#include <shlwapi.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "drop/rules.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace semicsv {
namespace {

// The first line of a header hardly ever runs longer; a longer one is judged by this much.
constexpr DWORD kHeadSize = 64 * 1024;

std::wstring Wide(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const std::wstring& text) {
  return Utf16ToUtf8(std::u16string(text.begin(), text.end()));
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// What makes a name in `folder` ("" for the working folder) a path.
std::string PathPrefix(const std::string& folder) {
  const bool ends_in_separator =
      !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
  return folder.empty() || ends_in_separator ? folder : folder + "\\";
}

// Hands `each` every entry under `prefix` that is not a folder; the reason where the folder
// cannot be read.
std::optional<std::string> ForEachEntry(const std::string& prefix,
                                        const std::function<void(const WIN32_FIND_DATAW&)>& each) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileExW(Wide(prefix + "*").c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) each(entry);
  } while (FindNextFileW(find, &entry));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) return SystemErrorText(error);
  return std::nullopt;
}

// The path of the file or folder open as `file` on its volume ("\folder\name"), as the system
// resolves it; empty on failure. (GetFinalPathNameByHandle would add the volume, but Wine fails
// it on paths longer than MAX_PATH.)
std::wstring PathOnVolume(HANDLE file) {
  std::vector<char> buffer(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  if (!GetFileInformationByHandleEx(file, FileNameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size()))) {
    return L"";
  }
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

}  // namespace

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> FolderTextFiles(const std::string& folder,
                                           std::vector<std::string>* paths) {
  const std::string prefix = PathPrefix(folder);
  std::vector<std::wstring> names;
  const auto error = ForEachEntry(prefix, [&names](const WIN32_FIND_DATAW& entry) {
    if (IsTextFileName(Narrow(entry.cFileName))) names.push_back(entry.cFileName);
  });
  if (error) return error;
  // As Explorer lists them.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order = StrCmpLogicalW(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
  });
  for (const std::wstring& name : names) paths->push_back(prefix + Narrow(name));
  return std::nullopt;
}

std::vector<std::string> RemoveLeftoverPartials(const std::string& folder) {
  std::vector<std::string> removed;
  const std::string prefix = PathPrefix(folder);
  FILETIME now_time;
  GetSystemTimeAsFileTime(&now_time);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  };
  constexpr uint64_t kTicksPerSecond = 10000000;  // of 100 ns
  const uint64_t now = ticks(now_time);
  // Wine shows a Unix link as the file it leads to, with no sign of a link, and opens and
  // deletes that file through it: a file goes only where the system finds it in this folder
  // under its listed name.
  const HANDLE opened = CreateFileW(Wide(folder.empty() ? "." : folder).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return removed;
  std::wstring inside = PathOnVolume(opened);
  CloseHandle(opened);
  if (inside.empty()) return removed;
  if (inside.back() != L'\\') inside += L'\\';
  (void)ForEachEntry(prefix, [&](const WIN32_FIND_DATAW& entry) {
    const std::string path = prefix + Narrow(entry.cFileName);
    if (!IsPartialResult(path)) return;
    // Opened to share nothing: a run still writing holds the file open, and the open fails. The
    // link itself, where the name is one, and judged by the open file, not by the listing.
    const HANDLE file = CreateFileW(Wide(path).c_str(), DELETE | GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    constexpr DWORD kNotPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    bool leftover = GetFileInformationByHandle(file, &info) &&
                    (info.dwFileAttributes & kNotPlain) == 0 && info.nNumberOfLinks == 1 &&
                    CompareStringOrdinal(PathOnVolume(file).c_str(), -1,
                                         (inside + entry.cFileName).c_str(), -1,
                                         TRUE) == CSTR_EQUAL;
    const uint64_t written = leftover ? ticks(info.ftLastWriteTime) : now;
    leftover = leftover && written <= now && now - written >= kLeftoverSeconds * kTicksPerSecond;
    char head[3];
    DWORD got = 0;
    leftover = leftover && ReadFile(file, head, sizeof head, &got, nullptr) &&
               BeginsAsPartialResult(std::string_view(head, got));
    FILE_DISPOSITION_INFO disposition = {TRUE};
    leftover = leftover && SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                      sizeof disposition);
    CloseHandle(file);
    if (leftover) removed.push_back(path);
  });
  std::sort(removed.begin(), removed.end());
  return removed;
}

Head ReadHead(const std::string& path, bool) {
  Head head;
  const HANDLE file =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    head.failure = "open " + path + ": " + SystemErrorText(GetLastError());
    return head;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
    head.not_a_file = true;
    CloseHandle(file);
    return head;
  }
  head.identity = {info.dwVolumeSerialNumber,
                   (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  head.bytes.resize(kHeadSize);
  size_t filled = 0;
  while (filled < head.bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file, head.bytes.data() + filled,
                  static_cast<DWORD>(head.bytes.size() - filled), &got, nullptr)) {
      head.failure = "read " + path + ": " + SystemErrorText(GetLastError());
      break;
    }
    if (got == 0) break;
    filled += got;
  }
  CloseHandle(file);
  head.whole = filled < head.bytes.size();
  head.bytes.resize(filled);
  return head;
}

Hint HintFor(const std::string& failure, bool writing) {
  for (const DWORD held : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
    if (EndsWith(failure, SystemErrorText(held))) return Hint::kFileHeld;
  }
  if (writing && EndsWith(failure, SystemErrorText(ERROR_ACCESS_DENIED))) {
    return Hint::kFolderDenied;
  }
  return Hint::kNone;
}

}  // namespace semicsv
