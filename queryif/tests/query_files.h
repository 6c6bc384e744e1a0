// Query files as the composer core writes them, for the statement reader
// and prompt tests: a query on TESTLIB/CUST of the host fixture.
#pragma once

#include <filesystem>
#include <string>

namespace queryif_test {

// ID and NAME of TESTLIB/CUST where NAME = '[Customer name]' (a parameter)
// sorted on ID, system SOCKHOST, Column Headers: the bytes of its file.
std::string CustomerByNameFile(const std::string& system = "SOCKHOST");

// The statement the composer composes for it.
inline constexpr const char* kCustomerByNameStatement =
    "SELECT ID, NAME FROM TESTLIB/CUST WHERE NAME = '[Customer name]' ORDER BY  ID ASC";

void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace queryif_test
