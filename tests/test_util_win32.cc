#include <windows.h>

#include <cstdlib>

#include "platform/wide_text.h"
#include "test_util.h"

namespace semicsv::testing {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

// Quotes one argument so that the C runtime's rules give it back unchanged.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(2 * backslashes + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::wstring ProgramPath(const char* build_path) {
  std::wstring path = Wide(build_path);
  if (!path.empty() && path[0] == L'/') {
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    path = L"Z:" + path;
  }
  return path;
}

namespace {

HANDLE InheritableFile(const fs::path& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &attributes, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// "CALL: the system's text (error N)", for a call that failed with that code.
std::string CallFailed(const std::string& call, DWORD code) {
  return call + ": " + SystemErrorText(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace

bool RunsUnderWrapper() { return false; }

RunResult RunTool(const std::vector<std::string>& args, const fs::path& cwd,
                  const RunOptions& options) {
  TempDir streams;
  const fs::path out_path = streams.path() / "stdout";
  const fs::path err_path = streams.path() / "stderr";
  std::wstring line = options.without_argument0 ? L"" : Quote(Wide(options.program_name));
  for (const std::string& arg : args) line += L" " + Quote(Wide(arg));
  if (!options.raw_arguments.empty()) line += L" " + Wide(options.raw_arguments);

  RunResult result;
  // Why the test could not run the tool or learn how it ended, if so. A failure here would
  // otherwise show only as exit status -1 and empty output, which says nothing.
  // The first failure is kept: the later ones may only follow from it.
  std::string failure;
  const auto failed = [&failure](const char* call) {
    const DWORD code = GetLastError();
    if (failure.empty()) failure = CallFailed(call, code);
  };
  const HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  if (in == INVALID_HANDLE_VALUE) failed("CreateFileW NUL");
  const HANDLE out = InheritableFile(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  if (out == INVALID_HANDLE_VALUE) failed("CreateFileW stdout");
  const HANDLE err = InheritableFile(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  if (err == INVALID_HANDLE_VALUE) failed("CreateFileW stderr");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring program = ProgramPath(options.binary.c_str());
  // Wine now and then fails to start a process at all, busy as the machine may be, with an
  // internal error and nothing run: that start is tried again, a few times.
  bool started = false;
  for (int attempt = 1; attempt <= 4 && !started; ++attempt) {
    started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             cwd.wstring().c_str(), &startup, &process);
    if (started || GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4) break;
    Sleep(200 * attempt);
  }
  if (!started) {
    failed("CreateProcessW");
  } else {
    // Wine starts a file it does not take for a Windows program as a program of its host, and
    // then gives no process to wait for.
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) {
      failed("WaitForSingleObject");
    } else if (DWORD code = 0; GetExitCodeProcess(process.hProcess, &code)) {
      result.exit_status = static_cast<int>(code);
    } else {
      failed("GetExitCodeProcess");
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  result.out = ReadFileBytes(out_path);
  result.err = ReadFileBytes(err_path);
  if (!failure.empty()) {
    // Said where the tool's standard error would be, so that the failing comparison tells why.
    result.err = "the test could not run the tool: " + failure + "; its standard error: \"" +
                 result.err + "\"";
  }
  return result;
}

fs::path MakeFolderPast260Characters(const fs::path& base) {
  fs::path deep = base;
  while (deep.wstring().size() < 300) deep /= std::wstring(60, L'd');
  fs::create_directories(deep);
  return deep;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string wide(reinterpret_cast<const char16_t*>(text), length);
  LocalFree(text);
  while (!wide.empty() && (wide.back() == u'\n' || wide.back() == u'\r' || wide.back() == u' ')) {
    wide.pop_back();
  }
  return Utf16ToUtf8(wide);
}

HeldFile::HeldFile(const fs::path& path, const char* share) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE input_read, input_write, output_read, output_write;
  if (!CreatePipe(&input_read, &input_write, &inherited, 0)) {
    failure_ = CallFailed("CreatePipe", GetLastError());
    return;
  }
  if (!CreatePipe(&output_read, &output_write, &inherited, 0)) {
    failure_ = CallFailed("CreatePipe", GetLastError());
    CloseHandle(input_read);
    CloseHandle(input_write);
    return;
  }
  // Only the child's ends are inherited.
  SetHandleInformation(input_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_read;
  startup.hStdOutput = output_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const std::wstring program = ProgramPath(SEMICSV_HOLD_FILE);
  std::wstring line = Quote(program) + L" " + Quote(path.wstring()) + L" " + Quote(Wide(share));
  const bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  if (!started) failure_ = CallFailed("CreateProcessW", GetLastError());
  CloseHandle(input_read);
  CloseHandle(output_write);
  release_ = input_write;
  if (started) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    // It says "holding" once it holds the file, or ends without a word when it cannot.
    std::string said;
    char c;
    DWORD got = 0;
    while (said.size() < 8 && ReadFile(output_read, &c, 1, &got, nullptr) && got == 1) said += c;
    if (said != "holding\n") {
      failure_ =
          "the holder said \"" + said + "\", not \"holding\" (its reason is on standard error)";
    }
  }
  CloseHandle(output_read);
}

HeldFile::~HeldFile() {
  CloseHandle(release_);
  if (process_ != nullptr) {
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
}

}  // namespace semicsv::testing
