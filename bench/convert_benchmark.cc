// Throughput of every kernel on realistic CSV, beside memcpy of the same buffer as the
// yardstick: compare the bytes per second of a kernel with memcpy's in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "convert.h"
#include "csv_data.h"
#include "decode.h"
#include "sheet/sheet.h"

namespace semicsv::bench {
namespace {

enum class Data { kCsv, kAsciiCsv, kBarSeparated, kUtf16, kNumeric, kDecimals };

// The UTF-16LE code units of UTF-8 text, which the CSV is.
std::string Utf16Le(const std::string& utf8) {
  std::string units;
  const auto put = [&units](uint32_t unit) {
    units += static_cast<char>(unit & 0xFF);
    units += static_cast<char>(unit >> 8);
  };
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    const int length = p[i] < 0x80 ? 1 : p[i] < 0xE0 ? 2 : p[i] < 0xF0 ? 3 : 4;
    uint32_t code_point = length == 1 ? p[i] : p[i] & (0x7F >> length);
    for (int k = 1; k < length; ++k) code_point = (code_point << 6) | (p[i + k] & 0x3F);
    if (code_point >= 0x10000) {
      put(0xD800 + ((code_point - 0x10000) >> 10));
      put(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
      put(code_point);
    }
    i += static_cast<size_t>(length);
  }
  return units;
}

// Measurements as an English spreadsheet exports them: an integer, amounts with two decimals,
// small fractions, grouped amounts in quotes and a date on each line, which the sheet
// conversion rewrites nearly all of.
std::string NumericCsv(size_t size) {
  std::string csv;
  uint64_t state = 42;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (uint64_t record = 1; csv.size() < size; ++record) {
    csv += std::to_string(record) + ',' + std::to_string(next() % 1000) + '.' +
           std::to_string(10 + next() % 90) + ",0." + std::to_string(next() % 1000) + ",\"" +
           std::to_string(1 + next() % 9) + ',' + std::to_string(100 + next() % 900) + '.' +
           std::to_string(10 + next() % 90) + "\"," + std::to_string(1 + next() % 12) + '/' +
           std::to_string(1 + next() % 28) + "/2024\r\n";
  }
  csv.resize(size);
  return csv;
}

// The realistic CSV; the same with every non-ASCII byte made "x"; the same with every "," made
// "||", for the delimiter of several bytes; the same text in UTF-16LE.
const std::string& Source(Data kind, size_t size) {
  static std::string sources[6];
  std::string& data = sources[static_cast<int>(kind)];
  if (data.size() >= size) return data;
  if (kind == Data::kNumeric) return data = NumericCsv(size);
  if (kind == Data::kDecimals) {  // every field a decimal number
    CsvWriter writer;
    data.clear();
    while (data.size() < size) writer.AppendNumericRecord(data);
    data.resize(size);
    return data;
  }
  std::string csv;
  CsvWriter().Fill(csv, size);
  if (kind == Data::kUtf16) {
    data = Utf16Le(csv);
    data.resize(size);
    return data;
  }
  data.clear();
  for (const char c : csv) {
    if (kind == Data::kAsciiCsv && static_cast<unsigned char>(c) >= 0x80) {
      data += 'x';
    } else if (kind == Data::kBarSeparated && c == ',') {
      data += "||";
    } else {
      data += c;
    }
  }
  data.resize(size);
  return data;
}

// Times only the work on the buffer: refilling it from the source is left out of the figure.
template <typename Work>
void Measure(benchmark::State& state, Data kind, size_t capacity, Work work) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string& source = Source(kind, size);
  std::string buffer(capacity, '\0');
  for (auto _ : state) {
    std::memcpy(buffer.data(), source.data(), size);
    const auto start = std::chrono::steady_clock::now();
    work(buffer.data(), source.data(), size);
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_Memcpy(benchmark::State& state) {
  Measure(state, Data::kCsv, static_cast<size_t>(state.range(0)),
          [](char* buffer, const char* source, size_t size) { std::memcpy(buffer, source, size); });
}

void BM_Replace(benchmark::State& state, Kernel kernel, Data kind, std::string_view delimiter) {
  Measure(state, kind, static_cast<size_t>(state.range(0)),
          [&](char* buffer, const char*, size_t size) {
            benchmark::DoNotOptimize(ReplaceInPlace(kernel, buffer, size, delimiter));
          });
}

void BM_Interleave(benchmark::State& state, Kernel kernel, Data kind) {
  const size_t size = static_cast<size_t>(state.range(0));
  Measure(state, kind, 2 * size + 1, [&](char* buffer, const char*, size_t n) {
    benchmark::DoNotOptimize(InterleaveInPlace(kernel, buffer, n));
  });
}

// The UTF-8 check that text with a byte above 7F gets on its way through the read, on a part
// of the read's size (256 KiB, in the cache) and on a whole buffer.
void BM_Utf8Check(benchmark::State& state, Kernel kernel) {
  Measure(state, Data::kCsv, static_cast<size_t>(state.range(0)),
          [&](char* buffer, const char*, size_t size) {
            benchmark::DoNotOptimize(FirstInvalidUtf8(kernel, buffer, size));
          });
}

// UTF-16 text decoded in place, as the read does with each part: 256 KiB, in the cache, and a
// whole buffer. The bytes per second are those of the UTF-16 input.
void BM_DecodeUtf16(benchmark::State& state, Kernel kernel) {
  const size_t size = static_cast<size_t>(state.range(0));
  Measure(state, Data::kUtf16, TextDecoder::MaxOutput(size),
          [&](char* buffer, const char*, size_t n) {
            TextDecoder decoder(TextForm::kUtf16Le, kernel);
            size_t left = 0;
            benchmark::DoNotOptimize(decoder.Decode(buffer, n, buffer, &left));
          });
}

// The sheet conversion for a German sheet, into an output string whose room is made before the
// clock starts, as a caller that knows the file's size would.
void BM_Sheet(benchmark::State& state, Data kind) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::string out;
  out.reserve(2 * size + 3);
  Measure(state, kind, size, [&](char*, const char* source, size_t n) {
    out.clear();
    SheetCounts counts;
    ConvertSheet(std::string_view(source, n), ',', ',', &out, &counts);
    benchmark::DoNotOptimize(out.data());
  });
}

// The same over its own input, as the drop program converts a file: 3 bytes of room in front.
void BM_SheetInPlace(benchmark::State& state, Data kind) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string& source = Source(kind, size);
  std::string buffer(size + 3, '\0');
  std::string rest;
  for (auto _ : state) {
    std::memcpy(buffer.data() + 3, source.data(), size);
    const auto start = std::chrono::steady_clock::now();
    SheetCounts counts;
    benchmark::DoNotOptimize(
        ConvertSheetInPlace(buffer.data() + 3, size, ',', ',', &rest, &counts));
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The same as the drop program now calls it: a long input in two parts on two threads, put
// together (below 4 MiB, one part, as above).
void BM_SheetInParts(benchmark::State& state, Data kind) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string& source = Source(kind, size);
  std::string buffer(2 * size + 3, '\0');
  for (auto _ : state) {
    std::memcpy(buffer.data() + 3, source.data(), size);
    const auto start = std::chrono::steady_clock::now();
    SheetCounts counts;
    std::vector<SheetPart> parts = ConvertSheetInParts(buffer.data() + 3, size, ',', ',', &counts);
    JoinSheetParts(buffer.data() + 3, &parts);
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void Register() {
  const int64_t kSizes[] = {4 << 10, 1 << 20, 64 << 20};
  auto sizes = [&](benchmark::internal::Benchmark* b) {
    for (const int64_t size : kSizes) b->Arg(size);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
  };
  sizes(benchmark::RegisterBenchmark("memcpy", BM_Memcpy));
  sizes(benchmark::RegisterBenchmark("sheet_realistic/scalar", BM_Sheet, Data::kCsv));
  sizes(benchmark::RegisterBenchmark("sheet_numeric/scalar", BM_Sheet, Data::kNumeric));
  sizes(benchmark::RegisterBenchmark("sheet_realistic/in_place", BM_SheetInPlace, Data::kCsv));
  sizes(benchmark::RegisterBenchmark("sheet_numeric/in_place", BM_SheetInPlace, Data::kNumeric));
  sizes(benchmark::RegisterBenchmark("sheet_decimals/scalar", BM_Sheet, Data::kDecimals));
  sizes(benchmark::RegisterBenchmark("sheet_decimals/in_place", BM_SheetInPlace, Data::kDecimals));
  sizes(benchmark::RegisterBenchmark("sheet_realistic/in_parts", BM_SheetInParts, Data::kCsv));
  sizes(benchmark::RegisterBenchmark("sheet_numeric/in_parts", BM_SheetInParts, Data::kNumeric));
  sizes(benchmark::RegisterBenchmark("sheet_decimals/in_parts", BM_SheetInParts,
                                     Data::kDecimals));
  for (const Kernel kernel : SupportedKernels()) {
    const std::string name = KernelName(kernel);
    sizes(benchmark::RegisterBenchmark(("one_byte/" + name).c_str(), BM_Replace, kernel, Data::kCsv,
                                       ","));
    sizes(benchmark::RegisterBenchmark(("several_bytes/" + name).c_str(), BM_Replace, kernel,
                                       Data::kBarSeparated, "||"));
    sizes(benchmark::RegisterBenchmark(("empty_ascii/" + name).c_str(), BM_Interleave, kernel,
                                       Data::kAsciiCsv));
    sizes(benchmark::RegisterBenchmark(("empty_utf8/" + name).c_str(), BM_Interleave, kernel,
                                       Data::kCsv));
    benchmark::RegisterBenchmark(("utf8_check/" + name).c_str(), BM_Utf8Check, kernel)
        ->Arg(256 << 10)
        ->Arg(64 << 20)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("utf16_decode/" + name).c_str(), BM_DecodeUtf16, kernel)
        ->Arg(256 << 10)
        ->Arg(64 << 20)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace
}  // namespace semicsv::bench

int main(int argc, char** argv) {
  semicsv::bench::Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
