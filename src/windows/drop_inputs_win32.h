// What the drop program does around each conversion: folders opened into their files, files it
// must not convert left alone, a free name for each result, and a hint where a failure has one.
#ifndef SEMICSV_WINDOWS_DROP_INPUTS_WIN32_H_
#define SEMICSV_WINDOWS_DROP_INPUTS_WIN32_H_

#include <optional>
#include <string>
#include <vector>

namespace semicsv {

/// One dropped file to convert, or, with `note`, a line to report about a dropped folder: a
/// warning, or when `failed` an error.
struct DroppedFile {
  std::string path;
  std::string note;
  bool failed = false;
};

/// The arguments after argument 0, in their order, with every folder among them replaced by the
/// .csv, .tsv and .txt files directly in it (not in its subfolders), in Explorer's name order.
/// A folder with none gives a warning, one that cannot be listed an error.
std::vector<DroppedFile> DroppedFiles(const std::vector<std::string>& args);

/// Why the file at `path` is not to be converted, with what to do instead, or nothing: a
/// workbook by its name or its first bytes, or a file whose first line is already separated by
/// ";". A file that cannot be read is left for the conversion to report.
std::optional<std::string> ReasonNotToConvert(const std::string& path);

/// The name a result takes: the first free one of `wanted`, "wanted (2)", "wanted (3)" and so
/// on, made at once as an empty file, so that nothing existing is replaced and no other drop
/// running at the same time takes the same name. The file is removed again at destruction while
/// it is still empty: the conversion into it failed.
class OutputReservation {
 public:
  explicit OutputReservation(const std::string& wanted);
  ~OutputReservation();
  OutputReservation(const OutputReservation&) = delete;
  OutputReservation& operator=(const OutputReservation&) = delete;

  /// The path reserved; empty when none could be.
  const std::string& path() const { return path_; }
  /// The report when no name could be reserved.
  const std::string& failure() const { return failure_; }

 private:
  std::string path_;
  std::string failure_;
};

/// `report` with a short hint behind it where the system's reason has one a user can act on.
std::string WithHint(const std::string& report);

}  // namespace semicsv

#endif  // SEMICSV_WINDOWS_DROP_INPUTS_WIN32_H_
