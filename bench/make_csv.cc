// Writes SIZE bytes of CSV to FILE, the same bytes for the same size: realistic records (quoted
// fields, names, amounts, dates), or with "numeric" records whose every field is a decimal
// number.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "csv_data.h"

int main(int argc, char** argv) {
  const bool numeric = argc == 4 && std::string(argv[3]) == "numeric";
  if (argc != 3 && !numeric) {
    std::fprintf(stderr, "usage: %s FILE SIZE_IN_MIB [numeric]\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  semicsv::bench::CsvWriter writer;
  const size_t total = std::strtoull(argv[2], nullptr, 10) << 20;
  std::string chunk;
  for (size_t written = 0; written < total;) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      if (numeric) {
        writer.AppendNumericRecord(chunk);
      } else {
        writer.AppendRecord(chunk);
      }
    }
    if (chunk.size() > total - written) chunk.resize(total - written);
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) return 1;
    written += chunk.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
