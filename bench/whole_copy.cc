// The floor for a whole run: read a whole file into memory and write it out, with the same
// file functions as the tool and nothing in between.
#include <cstdio>

#include "platform/file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  semicsv::ByteBuffer buffer;
  if (const auto error = semicsv::ReadWholeFile(argv[1], &buffer)) {
    std::fprintf(stderr, "%s\n", error->Message().c_str());
    return 1;
  }
  if (const auto error = semicsv::WriteWholeFile(argv[2], buffer.data(), buffer.size())) {
    std::fprintf(stderr, "%s\n", error->Message().c_str());
    return 1;
  }
  return 0;
}
