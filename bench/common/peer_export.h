// The peer line of the stream benchmarks: the SQLite command-line program
// exporting a table of a database file as CSV, read through a pipe.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace nvbench {

// Runs `sqlite3 -csv FILE "SELECT * FROM table"` and reads all it writes;
// answers the lines read, or 0 when the program cannot be run.
std::size_t SqliteCsvExport(const std::filesystem::path& database, const std::string& table);

}  // namespace nvbench
