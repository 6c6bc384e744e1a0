// norvane-mainjob-demo: the main job end to end on this machine. Starts the
// host stand-in with its sample database in a fresh folder, writes example
// queries with the composer core, runs each through the add-in in the
// headless spreadsheet host into an .xlsx, sends a range back into a new
// member, reads it back, and prints a table of what was done and where the
// files are.
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "composer/query_file.h"
#include "composer/query_model.h"
#include "demo_environment.h"
#include "main_job.h"

namespace {

struct Field {
  const char* name;
  const char* type;  // the catalog's type word
};

struct Example {
  const char* file;         // QDX file name
  const char* description;  // line 1 of the query file
  const char* table;        // LIB/FILE
  std::vector<Field> fields;
  const char* parameter = nullptr;  // a record condition on the first field, asked at run time
};

// A query as the composer writes it: one file, the chosen fields, column
// headers with best fit, optionally a parameter.
void WriteExample(const std::filesystem::path& path, const Example& example, const std::string& system) {
  composer::QueryModel model;
  model.setDescription(example.description);
  model.setSystemName(system);
  composer::QueryOptions options;
  options.columnHeaders = true;
  options.autoCellWidth = true;
  model.setOptions(options);
  composer::FileEntry file;
  file.text = example.table;
  file.description = example.description;
  model.takeOverFiles({file});
  for (std::size_t i = 0; i < example.fields.size(); ++i) {
    composer::CatalogField field;
    field.fileIndex = 0;
    field.name = example.fields[i].name;
    field.type = example.fields[i].type;
    field.description = example.fields[i].name;
    model.appendCatalogField(field);
    model.addSelectedField(i);
  }
  if (example.parameter) model.addRecordCondition(0, {composer::ConditionOperator::Equal, false, composer::kParameter, false, example.parameter});
  model.composeStatement();
  std::ofstream(path, std::ios::binary) << composer::FormatQueryFile(model.data());
}

struct Line {
  std::string what, system, result, file;
};

void PrintTable(const std::vector<Line>& lines) {
  std::size_t widths[4] = {4, 6, 6, 4};
  for (const Line& l : lines) {
    widths[0] = std::max(widths[0], l.what.size());
    widths[1] = std::max(widths[1], l.system.size());
    widths[2] = std::max(widths[2], l.result.size());
  }
  auto row = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    std::cout << std::left << std::setw(static_cast<int>(widths[0])) << a << "  " << std::setw(static_cast<int>(widths[1]))
              << b << "  " << std::setw(static_cast<int>(widths[2])) << c << "  " << d << "\n";
  };
  row("what", "system", "result", "file");
  for (const Line& l : lines) row(l.what, l.system, l.result, l.file);
}

std::string Outcome(const mainjob::JobResult& result) {
  if (result.exitCode == 0) return "done";
  return "failed (" + std::to_string(result.exitCode) + ")" + (result.error.empty() ? "" : ": " + result.error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::cout << "usage: norvane-mainjob-demo\n"
                 "Runs example queries through the add-in into .xlsx files and sends a range back into a new\n"
                 "member, against the host stand-in in a fresh folder (printed; kept for you to look at).\n";
    return std::string(argv[1]) == "--help" ? 0 : 2;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "norvane-mainjob-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::cerr << "norvane-mainjob-demo: cannot make a folder for the demo\n";
    return 1;
  }
  const std::filesystem::path folder = pattern;
  std::filesystem::create_directories(folder / "home");
  std::filesystem::create_directories(folder / "queries");
  setenv("NORVANE_HOME", (folder / "home").c_str(), 1);  // the demo's own data root
  try {
    nvclient::DemoEnvironment environment(folder / "host");
    const std::vector<Example> examples = {
        {"CUSTOMER.QDX", "Customers with their credit", "QGPL/CUSTOMER",
         {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"CITY", "CHAR"}, {"CREDIT", "PACK"}, {"SINCE", "DATE"}}},
        {"ORDERS.QDX", "Orders of every field type", "QGPL/ORDERS",
         {{"ORDNUM", "BIN "}, {"CUSNUM", "ZONE"}, {"ORDDAT", "DATE"}, {"ORDTIM", "TIME"}, {"AMOUNT", "PACK"},
          {"QTY", "BIN "}, {"STATUS", "CHAR"}}},
        {"ONECUST.QDX", "One customer, asked for when it runs", "QGPL/CUSTOMER",
         {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}, {"COUNTRY", "CHAR"}}, "Customer"},
    };
    std::vector<Line> lines;
    int failures = 0;
    for (const char* system : {nvclient::kSocketSystem, nvclient::kAppcSystem}) {
      for (const Example& example : examples) {
        auto query = folder / "queries" / (std::string(system) + "-" + example.file);
        WriteExample(query, example, system);
        mainjob::RunRequest request;
        request.query = query;
        request.output = folder / (std::string(system) + "-" + std::filesystem::path(example.file).stem().string() + ".xlsx");
        if (example.parameter) request.parameters = {{example.parameter, "1004"}};
        request.quiet = true;
        mainjob::JobResult result = mainjob::RunQuery(request);
        failures += result.exitCode != 0;
        lines.push_back({std::string("run ") + example.file + (example.parameter ? " (Customer=1004)" : ""), system,
                         Outcome(result), request.output.string()});
      }
    }
    // A range back into a new member, then read back through a query of it.
    auto range = folder / "to-send.csv";
    std::ofstream(range) << "CUSNUM,NAME,CITY,COUNTRY\r\n3001,Neu AG,Bern,CH\r\n3002,Nouvelle SARL,Geneve,CH\r\n";
    mainjob::SendRequest send;
    send.input = range;
    send.range = "A1:D3";
    send.system = nvclient::kSocketSystem;
    send.library = "QGPL";
    send.file = "CUSTOMER";
    send.member = "DEMOSENT";
    send.createMember = true;
    send.memberText = "Sent by the demo";
    send.quiet = true;
    mainjob::JobResult sent = mainjob::SendRange(send);
    failures += sent.exitCode != 0;
    lines.push_back({"send A1:D3 into QGPL/CUSTOMER(DEMOSENT)", send.system, Outcome(sent), range.string()});
    Example back{"SENT.QDX", "The member the demo sent", "QGPL/CUSTOMER(DEMOSENT)", {{"CUSNUM", "ZONE"}, {"NAME", "CHAR"}}};
    auto query = folder / "queries" / back.file;
    WriteExample(query, back, nvclient::kSocketSystem);
    mainjob::RunRequest readBack;
    readBack.query = query;
    readBack.output = folder / "sent-read-back.xlsx";
    readBack.quiet = true;
    mainjob::JobResult read = mainjob::RunQuery(readBack);
    failures += read.exitCode != 0;
    lines.push_back({"read back QGPL/CUSTOMER(DEMOSENT)", nvclient::kSocketSystem, Outcome(read), readBack.output.string()});

    PrintTable(lines);
    std::cout << "\nQuery files: " << (folder / "queries").string() << "\nOpen a result: ./norvane sheet "
              << lines.front().file << "\n";
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "norvane-mainjob-demo: " << e.what() << "\n";
    return 1;
  }
}
