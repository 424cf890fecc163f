/*
 * Turns command-line arguments into named text settings and renders the help for them. Define
 * fills a map of options, Parse overwrites the values held there, and Usage walks the same map.
 * Callers keep the references that Define returns, so options are defined before Parse runs and
 * read after it. A failed Parse leaves its message in error_ and keeps the values that earlier
 * arguments set.
 */
#include "platform/flags.h"

#include <cstdio>

namespace semicsv {
namespace {

// The text in double quotes, with a backslash before '"' and '\', and control bytes escaped,
// so that a default that holds them still shows on one line.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        // `b` is unsigned so that bytes from 0x80 up, as in UTF-8, pass through unchanged; ESC
        // becomes \x1b.
        if (b < 0x20 || b == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", b);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace

const std::string& FlagSet::Define(const std::string& name, const std::string& default_value,
                                   const std::string& help) {
  // Map nodes do not move, so the returned reference survives later definitions; defining a name
  // again resets its value.
  Flag& flag = flags_[name];
  flag = Flag{default_value, default_value, help};
  return flag.value;
}

FlagSet::Outcome FlagSet::Fail(std::string message) {
  error_ = std::move(message);
  return Outcome::kError;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args, size_t first) {
  for (size_t i = first; i < args.size();) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    ++i;
    if (arg == "--") break;
    // "--input=a" leaves "input=a", while "---input" leaves "-input", which the next check
    // refuses.
    std::string_view name = std::string_view(arg).substr(arg[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + arg);

    std::string_view value;
    bool has_value = false;
    if (const size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      has_value = true;
    }
    const auto flag = flags_.find(std::string(name));
    if (flag == flags_.end()) {
      // Reached only where no option of that name is defined, so a defined "h" would win.
      if (name == "h" || name == "help") return Outcome::kHelp;
      return Fail("flag provided but not defined: -" + std::string(name));
    }
    if (!has_value) {
      if (i == args.size()) return Fail("flag needs an argument: -" + std::string(name));
      // The next argument is taken whatever it looks like: "-input -log" sets input to "-log".
      value = args[i++];
    }
    flag->second.value = std::string(value);
  }
  return Outcome::kSettings;
}

std::string FlagSet::Usage() const {
  std::string usage = "Usage of " + program_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    usage += "  -" + name + " string\n    \t" + flag.help;
    if (!flag.default_value.empty()) usage += " (default " + Quote(flag.default_value) + ")";
    usage += "\n";
  }
  return usage;
}

}  // namespace semicsv
