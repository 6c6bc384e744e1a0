// norvane-demo: the transfer engine against the host stand-in. It starts a
// host with the sample database in a fresh data root, configures a
// socket-linked and an APPC-linked system, and runs a join, an aggregate and
// an EXTRACT listing through EHNTF_STF over both, printing the field
// descriptions and the rows as tables, and says whether the paths agree.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/program.h"
#include "net/host_log.h"
#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

using nvclient::FieldDescription;

// Passed to every TF_GET_RECORD call. FieldText assumes records arrive in this form, with binary
// fields low byte first.
constexpr uint8_t kConvert = 0x01;  // every field to workstation form

// Labels the type byte d[0] for the descriptions table; any code not listed prints as "other".
const char* TypeName(uint8_t type) {
  switch (type) {
    case 1: return "binary";
    case 2: return "character";
    case 3: return "zoned";
    case 4: return "packed";
    case 11: return "date";
    case 12: return "time";
    case 13: return "timestamp";
    default: return "other";
  }
}

// Drops leading zeros, then places the point `decimals` digits from the right: "00125" with 2
// decimals gives "1.25", and "0005" with 3 is padded to "0005" and gives "0.005"; all zeros give
// "0".
std::string WithDecimals(std::string digits, bool negative, int decimals) {
  const std::size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (decimals > 0) {
    if (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
  }
  // A zero value never gets a sign, so a negative zero prints as "0.00".
  return (negative && digits.find_first_not_of("0.") != std::string::npos ? "-" : "") + digits;
}

// One field of a workstation-form record as text.
std::string FieldText(const FieldDescription& d, const uint8_t* p) {
  const uint32_t length = nvclient::FieldLength(d);
  // Byte 2 holds decimals only for types 1, 3 and 4; the text branch ignores it.
  const int decimals = d[2];
  switch (d[0]) {
    case 1: {
      // The bytes are read as one little-endian 64-bit value, then 2- and 4-byte fields are
      // narrowed so their top bit acts as the sign: FF FF reads as 65535, becomes -1, and prints
      // as "-0.01" with 2 decimals.
      uint8_t wide[8] = {};  // workstation order: the low byte first
      std::memcpy(wide, p, std::min<std::size_t>(length, sizeof wide));
      auto v = static_cast<int64_t>(byteorder::read64le(wide));
      if (length == 2) v = static_cast<int16_t>(v);
      if (length == 4) v = static_cast<int32_t>(v);
      return WithDecimals(std::to_string(v < 0 ? -v : v), v < 0, decimals);
    }
    // Each low half byte is a digit, and a zone of B, 7 or D in the last byte means minus: F1 F2
    // D3 gives "-123".
    case 3: {  // digits with the sign in the zone of the last byte
      std::string digits;
      for (uint32_t i = 0; i < length; ++i) digits += static_cast<char>('0' + (p[i] & 0x0F));
      const uint8_t zone = p[length - 1] & 0xF0;
      return WithDecimals(digits, zone == 0xB0 || zone == 0x70 || zone == 0xD0, decimals);
    }
    // The last byte's low half is the sign, not a digit: 12 3D gives "123" with sign D, so "-123".
    case 4: {  // two digits a byte, the sign in the last half byte
      std::string digits;
      for (uint32_t i = 0; i < length; ++i) {
        digits += static_cast<char>('0' + (p[i] >> 4));
        if (i + 1 < length) digits += static_cast<char>('0' + (p[i] & 0x0F));
      }
      const uint8_t sign = p[length - 1] & 0x0F;
      return WithDecimals(digits, sign == 0x0B || sign == 0x0D, decimals);
    }
    // Any other type is OEM text, converted to UTF-8 and cut at the last non-blank; an all-blank
    // field gives "" because npos + 1 wraps to 0.
    default: {
      std::string text = platform::OemToUtf8(std::string(reinterpret_cast<const char*>(p), length));
      return text.substr(0, text.find_last_not_of(' ') + 1);
    }
  }
}

// Counts code points by skipping UTF-8 continuation bytes, so a two-byte "é" takes one column and
// the borders stay aligned.
std::size_t DisplayWidth(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Each column is as wide as its widest cell, header included; no row may have more cells than the
// header.
void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) widths[c] = DisplayWidth(header[c]);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string out = "  |";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // The pad is never negative, because widths[c] covers these same cells: width 5 and "ab"
      // give " ab    |".
      out += " " + cells[c] + std::string(widths[c] - DisplayWidth(cells[c]), ' ') + " |";
    }
    std::cout << out << "\n";
  };
  std::string rule = "  +";
  // Two extra dashes cover the blank on each side of a cell: widths 3 and 5 give "
  // +-----+-------+".
  for (std::size_t w : widths) rule += std::string(w + 2, '-') + "+";
  std::cout << rule << "\n";
  line(header);
  std::cout << rule << "\n";
  for (const auto& row : rows) line(row);
  std::cout << rule << "\n";
}

using Rows = std::vector<std::vector<std::string>>;

// Runs one statement and prints it; the rows as text, or nothing when the
// transfer failed.
std::optional<Rows> RunStatement(nvclient::TransferEngine& engine, const std::string& system,
                                 const std::string& statement) {
  std::cout << "\n" << system << ": " << statement << "\n";
  // Its destructor calls end() on every return below.
  nvclient::Conversation c(engine, system);
  const nvclient::CallResult started = c.start(statement);
  if (started.rc != TF_RC_OK) {
    std::cout << "  failed with code 0x" << std::hex << started.rc << std::dec << ": " << started.text() << "\n";
    return std::nullopt;
  }
  // fields() stops at the first call that is not OK or does not return a full description.
  const std::vector<FieldDescription> fields = c.fields();
  std::vector<std::vector<std::string>> descriptions;
  for (const FieldDescription& d : fields) {
    // Decimals are shown only where byte 2 means decimals; byte 34 holds the null-capable flag.
    descriptions.push_back({nvclient::FieldName(d), TypeName(d[0]), std::to_string(nvclient::FieldLength(d)),
                            d[0] == 1 || d[0] == 3 || d[0] == 4 ? std::to_string(d[2]) : "",
                            (d[34] & TF_FLAG_NULL_CAPABLE) ? "yes" : ""});
  }
  std::cout << "  Field descriptions\n";
  PrintTable({"field", "type", "length", "decimals", "null-capable"}, descriptions);

  Rows rows;
  // Fields lie end to end in the record. A field that runs past the record's end prints "?" while
  // later offsets still advance: with lengths 5 and 7 in 10 bytes, the second field is "?".
  for (const std::vector<uint8_t>& record : c.records(kConvert)) {
    std::vector<std::string> row;
    uint32_t offset = 0;
    for (const FieldDescription& d : fields) {
      const uint32_t length = nvclient::FieldLength(d);
      row.push_back(offset + length <= record.size() ? FieldText(d, record.data() + offset) : "?");
      offset += length;
    }
    rows.push_back(row);
  }
  std::vector<std::string> header;
  for (const FieldDescription& d : fields) header.push_back(nvclient::FieldName(d));
  std::cout << "  Rows (" << rows.size() << ")\n";
  PrintTable(header, rows);
  // Rows are printed even after another code, but only a run ending in TF_RC_NO_MORE_DATA returns
  // them, so a cut-short run counts as failed.
  if (c.lastRc() != TF_RC_NO_MORE_DATA) return std::nullopt;
  return rows;
}

// "APPC classic = socket database server: 6 rows identical", or where they
// part.
bool Compare(const std::string& what, const std::string& left, const Rows& a, const std::string& right,
             const Rows& b) {
  // On a difference, the first unequal row is named 1-based; when one list is a prefix of the
  // other, 6 rows against 5 matching ones give row 6.
  std::cout << "  " << what << ": " << left;
  if (a == b) {
    std::cout << " = " << right << ": " << a.size() << " rows identical\n";
    return true;
  }
  std::size_t row = 0;
  while (row < a.size() && row < b.size() && a[row] == b[row]) ++row;
  std::cout << " differs from " << right << " at row " << row + 1 << " (" << a.size() << " and " << b.size()
            << " rows)\n";
  return false;
}


struct Options {
  bool keep = false;
};

// True only if every compared pair matched and no compared run failed.
bool RunDemo(const std::string& root) {
  nvclient::DemoEnvironment environment(std::filesystem::path(root) / "host");
  std::cout << "Host stand-in: database server on 127.0.0.1:" << environment.host().databasePort()
            << ", APPC on 127.0.0.1:" << environment.host().appcPort() << "\n"
            << "Systems: " << nvclient::kSocketSystem << " (socket link), " << nvclient::kAppcSystem
            << " (APPC link)\n";
  // Declared after the environment, so it is destroyed first, while the host is still up.
  nvclient::TransferEngine engine;
  struct Statement {
    const char* what;
    const char* text;
    bool sameLayoutOnBothStreams;  // the classic stream lists fields in a layout of its own
  };
  const Statement statements[] = {
      {"join", "SELECT T1.CUSNUM, T1.NAME, T1.CITY, T2.ORDNUM, T2.ORDDAT, T2.AMOUNT FROM QGPL/CUSTOMER T1, "
               "QGPL/ORDERS T2 *INNER WHERE T1.CUSNUM = T2.CUSNUM ORDER BY T2.ORDNUM",
       true},
      {"aggregate", "SELECT COUNTRY, COUNT(*), SUM(CREDIT) FROM QGPL/CUSTOMER GROUP BY COUNTRY ORDER BY COUNTRY",
       true},
      {"field listing", "EXTRACT COLUMNS QGPL/ORDERS", false},
  };
  // A socket link always takes the database-server stream; an APPC link
  // takes the classic transfer server unless the database server is
  // preferred, so the APPC system is shown both ways.
  struct Run {
    const char* system;
    bool preferDatabaseServer;
    const char* stream;
    const char* label;
  };
  // runs[0] is the reference for every comparison.
  const Run runs[] = {{nvclient::kSocketSystem, false, "database-server stream", "socket database server"},
                      {nvclient::kAppcSystem, false, "classic stream", "APPC classic"},
                      {nvclient::kAppcSystem, true, "database-server stream", "APPC database server"}};
  // Indexed as results[run][statement]; an empty entry means the transfer failed or ended on
  // another code.
  std::vector<std::vector<std::optional<Rows>>> results(std::size(runs));
  for (std::size_t r = 0; r < std::size(runs); ++r) {
    // Rewritten before each run, so the second and third runs differ only in this value.
    nvclient::DemoEnvironment::PreferDatabaseServer(runs[r].preferDatabaseServer);
    std::cout << "\n=== " << runs[r].system << " over the " << runs[r].stream << " ===\n";
    for (const Statement& statement : statements) {
      results[r].push_back(RunStatement(engine, runs[r].system, statement.text));
    }
  }
  std::cout << "\nDo the three paths agree?\n";
  bool ok = true;
  for (std::size_t s = 0; s < std::size(statements); ++s) {
    for (std::size_t r = 1; r < std::size(runs); ++r) {
      // For the field listing, APPC classic is skipped and APPC database server is compared.
      if (!statements[s].sameLayoutOnBothStreams && !runs[r].preferDatabaseServer) {
        std::cout << "  " << statements[s].what << ": " << runs[r].label
                  << " has its own layout (an INFO column), not compared\n";
        continue;
      }
      if (!results[0][s] || !results[r][s]) {
        std::cout << "  " << statements[s].what << ": " << runs[r].label << " or " << runs[0].label << " failed\n";
        ok = false;
        continue;
      }
      // Compare is called first, so every pair is still compared and printed after a mismatch.
      ok = Compare(statements[s].what, runs[r].label, *results[r][s], runs[0].label, *results[0][s]) && ok;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the transfer engine against the host stand-in with its sample database: a join, an aggregate "
               "and a field listing over a socket-linked system and an APPC-linked one (classic stream and "
               "database-server stream), printed as tables, then says whether the three paths agree.",
               "norvane-demo"};
  Options options;
  app.add_flag("--keep", options.keep, "keep the demo's data root (host database, router.ini) and print where");
  return cli::Run(app, argc, argv, [&] {
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) throw cli::Failure("no folder for temporary files (TMPDIR): " + error.message());
    // mkdtemp fills in the XXXXXX in place, which is why it writes through root.data().
    std::string root = (temp / "norvane-demo-XXXXXX").string();
    if (!mkdtemp(root.data())) throw cli::Failure("cannot make a data root in " + temp.string() + ": " + std::strerror(errno));
    // DemoEnvironment needs NORVANE_HOME set before it is built.
    setenv("NORVANE_HOME", root.c_str(), 1);
    hostemu::net::SetHostLogSink([](std::string_view) {});  // the host's log would interleave with the tables
    std::cout << "Data root: " << root << "\n";
    bool ok = false;
    try {
      ok = RunDemo(root);
    } catch (...) {
      // The error_code overload keeps a failed removal from throwing over the rethrown exception.
      if (!options.keep) std::filesystem::remove_all(root, error);
      throw;
    }
    if (options.keep) {
      std::cout << "\nThe data root is kept: " << root << "\n";
    } else {
      std::filesystem::remove_all(root, error);
    }
    // Returns 1 when any path failed or the paths disagreed.
    return ok ? 0 : 1;
  });
}
