#include "sheet/fields.h"

#include "sheet/dates.h"
#include "sheet/numbers.h"

namespace semicsv {
namespace sheet {

SheetField Rewrite(std::string_view field, char decimal_mark, std::string* out) {
  const size_t size = out->size();
  if (IsEnglishNumber(field)) {
    WriteNumber(field, decimal_mark, out);
    if (std::string_view(*out).substr(size) != field) return SheetField::kNumber;
    out->resize(size);
  } else if (ConvertDate(field, decimal_mark, out)) {
    if (std::string_view(*out).substr(size) != field) return SheetField::kDate;
    out->resize(size);
  }
  return SheetField::kText;
}

}  // namespace sheet

using sheet::ConvertDate;
using sheet::IsEnglishNumber;
using sheet::IsFormulaLead;
using sheet::MayBeNumberOrDate;
using sheet::Rewrite;

bool RunsAsFormula(std::string_view text) {
  // One byte alone ("-" for nothing, "=") has nothing to run.
  if (text.size() < 2 || !IsFormulaLead(text[0])) return false;
  // A signed time ("-1:30", which Calc reads as a negative duration) is a value too; its
  // digits and separators can call nothing.
  std::string date;
  const bool signed_value = (text[0] == '-' || text[0] == '+') && ConvertDate(text.substr(1), '.', &date);
  return !signed_value && !IsEnglishNumber(text) && !ConvertDate(text, '.', &date);
}

SheetField ConvertSheetField(std::string_view field, char decimal_mark, std::string* out) {
  if (MayBeNumberOrDate(field)) {
    const SheetField kind = Rewrite(field, decimal_mark, out);
    if (kind != SheetField::kText) return kind;
  }
  if (RunsAsFormula(field)) {
    *out += kFormulaGuard;
    *out += field;
    return SheetField::kFormulaText;
  }
  *out += field;
  return SheetField::kText;
}

}  // namespace semicsv
