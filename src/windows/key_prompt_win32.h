// A prompt on a console of the program's own, answered by one key.
#ifndef SEMICSV_WINDOWS_KEY_PROMPT_WIN32_H_
#define SEMICSV_WINDOWS_KEY_PROMPT_WIN32_H_

#include <optional>
#include <string_view>

namespace semicsv {

/// Writes `prompt` to standard error, then waits for a key pressed on the console. Keys pressed
/// before the prompt do not count, nor does Shift, Ctrl, Alt or a lock key alone, so that Shift+S
/// is read as "S". Returns the key's character (0 for a key without one), or nothing once
/// `timeout_ms` milliseconds have passed or when the console cannot be read.
std::optional<char16_t> ReadKey(std::string_view prompt, unsigned long timeout_ms);

}  // namespace semicsv

#endif  // SEMICSV_WINDOWS_KEY_PROMPT_WIN32_H_
