/*
 * Takes strerror's text and lowers its first byte, cast to unsigned char because tolower is
 * undefined for negative values.
 */
#include <cctype>
#include <cstring>

#include "platform/system_error.h"

namespace semicsv {

std::string SystemErrorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace semicsv
