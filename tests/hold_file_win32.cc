// Holds a file open the way another program does (a spreadsheet showing it, say), so that the
// tests can meet the sharing rules of Windows.
// Usage: semicsv_hold_file PATH SHARE, where SHARE is what the holder lets others do: "none",
// "read" or "write". Opens PATH for reading and writing, prints "holding" and a line end once it
// holds the file, and lets go when its standard input ends.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: semicsv_hold_file PATH none|read|write\n", stderr);
    return 2;
  }
  DWORD share;
  if (std::wcscmp(argv[2], L"none") == 0) {
    share = 0;
  } else if (std::wcscmp(argv[2], L"read") == 0) {
    share = FILE_SHARE_READ;
  } else if (std::wcscmp(argv[2], L"write") == 0) {
    share = FILE_SHARE_WRITE;
  } else {
    std::fputs("share must be none, read or write\n", stderr);
    return 2;
  }
  const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
    return 1;
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "holding\n", 8, &written, nullptr);
  // Until the test closes our standard input, however long that takes: no fixed wait.
  char byte;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
