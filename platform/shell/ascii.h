// ASCII-only case folding for the shell's names (verbs, key paths, MIME types, library
// names), which compare without regard to case in 'A' to 'Z' alone, whatever the locale.
#pragma once

#include <string>

namespace shell {

inline std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace shell
