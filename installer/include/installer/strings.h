// The installer's own string table: numbered texts in groups, in which "|1"
// and "|2" stand for values (the application's name, a file or a folder).
#pragma once

#include <string>

namespace installer {

// The text of number `id`; empty for a number the table lacks.
const std::string& Str(int id);
// The text with "|1" and "|2" replaced.
std::string Fmt(int id, const std::string& first = {}, const std::string& second = {});

}  // namespace installer
