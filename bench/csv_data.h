// Realistic CSV for measurements: quoted fields with commas and doubled quotes, some ";" in the
// data, accented names in UTF-8, numbers, CR LF line ends. The same seed gives the same bytes.
#ifndef SEMICSV_BENCH_CSV_DATA_H_
#define SEMICSV_BENCH_CSV_DATA_H_

#include <cstdint>
#include <string>

namespace semicsv::bench {

class CsvWriter {
 public:
  explicit CsvWriter(uint64_t seed = 42) : state_(seed) {}

  /// Appends whole records to `out` until it holds at least `size` bytes, then cuts it there.
  void Fill(std::string& out, size_t size) {
    while (out.size() < size) AppendRecord(out);
    out.resize(size);
  }

  /// One record of five decimal numbers, as measurements are exported: 2 to 5 decimals, some
  /// negative, about 40 bytes.
  void AppendNumericRecord(std::string& out) {
    for (int field = 0; field < 5; ++field) {
      if (field > 0) out += ',';
      const uint64_t r = Next();
      if (r % 5 == 0) out += '-';
      out += std::to_string((r >> 3) % 10000);
      out += '.';
      const int decimals = 2 + static_cast<int>((r >> 20) % 4);
      std::string digits = std::to_string((r >> 24) % 100000 + 100000);
      out.append(digits, digits.size() - decimals, decimals);
    }
    out += "\r\n";
  }

  /// One record of about 90 bytes.
  void AppendRecord(std::string& out) {
    static const char* const kNames[] = {"M\xC3\xBCller, J\xC3\xBCrgen",
                                         "Ana P\xC3\xA9rez",
                                         "O'Brien, Siobh\xC3\xA1n",
                                         "\xC5\x81ukasz \xC5\xBB\xC3\xB3\xC5\x82w",
                                         "Smith, John",
                                         "Nguy\xE1\xBB\x85n V\xC4\x83n An",
                                         "Lee",
                                         "Dubois, Ren\xC3\xA9"};
    static const char* const kCities[] = {"Z\xC3\xBCrich", "Sevilla",  "Cork",
                                          "Krak\xC3\xB3w", "New York", "H\xC3\xA0 N\xE1\xBB\x99i",
                                          "Lyon"};
    static const char* const kNotes[] = {
        "paid",    "\"call back; ask for invoice\"", "",           "\"said \"\"hello, world\"\"\"",
        "pending", "\"net 30, 2% discount\"",        "ok; checked"};
    out += std::to_string(++record_);
    out += ',';
    const char* name = kNames[Next() % 8];
    const bool quote = std::string(name).find(',') != std::string::npos;
    if (quote) out += '"';
    out += name;
    if (quote) out += '"';
    out += ',';
    out += kCities[Next() % 7];
    out += ",\"";
    out += std::to_string(Next() % 10) + "," + std::to_string(100 + Next() % 900) + "." +
           std::to_string(10 + Next() % 90);
    out += "\",2026-";
    out += std::to_string(10 + Next() % 3) + "-" + std::to_string(10 + Next() % 19);
    out += ',';
    out += kNotes[Next() % 7];
    out += "\r\n";
  }

 private:
  uint64_t Next() {  // xorshift64: fast and the same everywhere
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ >> 8;
  }

  uint64_t state_;
  uint64_t record_ = 0;
};

}  // namespace semicsv::bench

#endif  // SEMICSV_BENCH_CSV_DATA_H_
