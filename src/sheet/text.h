// The character tests that every stage of the sheet conversion shares: ASCII only, since the
// bytes that decide a field's kind (digits, signs, separators) all are.
#ifndef SEMICSV_SHEET_TEXT_H_
#define SEMICSV_SHEET_TEXT_H_

namespace semicsv::sheet {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsBlank(char c) { return c == ' '; }
inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace semicsv::sheet

#endif  // SEMICSV_SHEET_TEXT_H_
