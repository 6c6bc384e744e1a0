// Texts handed to the extension's Python side as JSON: the generated
// strings and dialogs, and the rows of a query run. The texts are UTF-8
// already, so bytes from 0x80 up pass as they are; only what JSON forbids
// in a string is escaped.
#ifndef NORVANE_CALC_JSON_TEXT_H
#define NORVANE_CALC_JSON_TEXT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace calc {

inline void AppendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

inline std::string JsonText(std::string_view text) {
  std::string out;
  AppendJsonText(out, text);
  return out;
}

}  // namespace calc

#endif
