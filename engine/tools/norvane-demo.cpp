// norvane-demo: the transfer engine against the host stand-in. It starts a
// host with the sample database in a fresh data root, configures a
// socket-linked and an APPC-linked system, and runs a join, an aggregate and
// an EXTRACT listing through EHNTF_STF over both, printing the field
// descriptions and the rows as tables.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "net/host_log.h"
#include "platform/codepage.h"
#include "tools/demo_environment.h"
#include "tools/transfer_client.h"

namespace {

using nvclient::FieldDescription;

constexpr uint8_t kConvert = 0x01;  // every field to workstation form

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

std::string WithDecimals(std::string digits, bool negative, int decimals) {
  const std::size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  if (decimals > 0) {
    if (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
  }
  return (negative && digits.find_first_not_of("0.") != std::string::npos ? "-" : "") + digits;
}

// One field of a workstation-form record as text.
std::string FieldText(const FieldDescription& d, const uint8_t* p) {
  const uint32_t length = nvclient::FieldLength(d);
  const int decimals = d[2];
  switch (d[0]) {
    case 1: {
      int64_t v = 0;
      for (uint32_t i = length; i-- > 0;) v = v << 8 | p[i];
      if (length == 2) v = static_cast<int16_t>(v);
      if (length == 4) v = static_cast<int32_t>(v);
      return WithDecimals(std::to_string(v < 0 ? -v : v), v < 0, decimals);
    }
    case 3: {  // digits with the sign in the zone of the last byte
      std::string digits;
      for (uint32_t i = 0; i < length; ++i) digits += static_cast<char>('0' + (p[i] & 0x0F));
      const uint8_t zone = p[length - 1] & 0xF0;
      return WithDecimals(digits, zone == 0xB0 || zone == 0x70 || zone == 0xD0, decimals);
    }
    case 4: {  // two digits a byte, the sign in the last half byte
      std::string digits;
      for (uint32_t i = 0; i < length; ++i) {
        digits += static_cast<char>('0' + (p[i] >> 4));
        if (i + 1 < length) digits += static_cast<char>('0' + (p[i] & 0x0F));
      }
      const uint8_t sign = p[length - 1] & 0x0F;
      return WithDecimals(digits, sign == 0x0B || sign == 0x0D, decimals);
    }
    default: {
      std::string text = platform::OemToUtf8(std::string(reinterpret_cast<const char*>(p), length));
      return text.substr(0, text.find_last_not_of(' ') + 1);
    }
  }
}

std::size_t DisplayWidth(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

void PrintTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) widths[c] = DisplayWidth(header[c]);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));
  }
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string out = "  |";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      out += " " + cells[c] + std::string(widths[c] - DisplayWidth(cells[c]), ' ') + " |";
    }
    std::cout << out << "\n";
  };
  std::string rule = "  +";
  for (std::size_t w : widths) rule += std::string(w + 2, '-') + "+";
  std::cout << rule << "\n";
  line(header);
  std::cout << rule << "\n";
  for (const auto& row : rows) line(row);
  std::cout << rule << "\n";
}

bool RunStatement(nvclient::TransferEngine& engine, const std::string& system, const std::string& statement) {
  std::cout << "\n" << system << ": " << statement << "\n";
  nvclient::Conversation c(engine, system);
  const nvclient::CallResult started = c.start(statement);
  if (started.rc != TF_RC_OK) {
    std::cout << "  failed with code 0x" << std::hex << started.rc << std::dec << ": " << started.text() << "\n";
    return false;
  }
  const std::vector<FieldDescription> fields = c.fields();
  std::vector<std::vector<std::string>> descriptions;
  for (const FieldDescription& d : fields) {
    descriptions.push_back({nvclient::FieldName(d), TypeName(d[0]), std::to_string(nvclient::FieldLength(d)),
                            d[0] == 1 || d[0] == 3 || d[0] == 4 ? std::to_string(d[2]) : "",
                            (d[34] & TF_FLAG_NULL_CAPABLE) ? "yes" : ""});
  }
  std::cout << "  Field descriptions\n";
  PrintTable({"field", "type", "length", "decimals", "null-capable"}, descriptions);

  std::vector<std::vector<std::string>> rows;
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
  return c.lastRc() == TF_RC_NO_MORE_DATA;
}

}  // namespace

int main() {
  std::string root = (std::filesystem::temp_directory_path() / "norvane-demo-XXXXXX").string();
  if (!mkdtemp(root.data())) {
    std::perror("norvane-demo: cannot make a data root");
    return 1;
  }
  setenv("NORVANE_HOME", root.c_str(), 1);
  hostemu::net::SetHostLogSink([](std::string_view) {});  // the host's log would interleave with the tables
  std::cout << "Data root: " << root << "\n";
  bool ok = true;
  try {
    nvclient::DemoEnvironment environment(std::filesystem::path(root) / "host");
    std::cout << "Host stand-in: database server on 127.0.0.1:" << environment.host().databasePort()
              << ", APPC on 127.0.0.1:" << environment.host().appcPort() << "\n"
              << "Systems: " << nvclient::kSocketSystem << " (socket link), " << nvclient::kAppcSystem
              << " (APPC link)\n";
    nvclient::TransferEngine engine;
    const std::vector<std::string> statements = {
        "SELECT T1.CUSNUM, T1.NAME, T1.CITY, T2.ORDNUM, T2.ORDDAT, T2.AMOUNT FROM QGPL/CUSTOMER T1, "
        "QGPL/ORDERS T2 *INNER WHERE T1.CUSNUM = T2.CUSNUM ORDER BY T2.ORDNUM",
        "SELECT COUNTRY, COUNT(*), SUM(CREDIT) FROM QGPL/CUSTOMER GROUP BY COUNTRY ORDER BY COUNTRY",
        "EXTRACT COLUMNS QGPL/ORDERS",
    };
    // A socket link always takes the database-server stream; an APPC link
    // takes the classic transfer server unless the database server is
    // preferred, so the APPC system is shown both ways.
    struct Run {
      const char* system;
      bool preferDatabaseServer;
      const char* stream;
    };
    const Run runs[] = {{nvclient::kSocketSystem, false, "database-server stream"},
                        {nvclient::kAppcSystem, false, "classic stream"},
                        {nvclient::kAppcSystem, true, "database-server stream"}};
    for (const Run& run : runs) {
      nvclient::DemoEnvironment::PreferDatabaseServer(run.preferDatabaseServer);
      std::cout << "\n=== " << run.system << " over the " << run.stream << " ===\n";
      for (const std::string& statement : statements) ok = RunStatement(engine, run.system, statement) && ok;
    }
  } catch (const std::exception& e) {
    std::cerr << "norvane-demo: " << e.what() << "\n";
    ok = false;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return ok ? 0 : 1;
}
