// norvane-job: ./norvane run and ./norvane send.
#include <cstring>
#include <iostream>
#include <string>

#include "main_job.h"

namespace {

const char* kUsage =
    "usage: norvane-job run QUERY.QDX OUT.xlsx|OUT.csv [--param NAME=VALUE]... [--at CELL] [--sheet FILE] [--quiet]\n"
    "       norvane-job send IN.xlsx|IN.csv RANGE SYSTEM LIB/FILE[(MEMBER)] [--create-member [TEXT]] [--quiet]\n"
    "run   runs a saved query through the add-in into a new sheet (or into FILE at CELL, default A1)\n"
    "      and saves the workbook as OUT; a query with parameters needs --param for each of them.\n"
    "send  sends RANGE of the active sheet of IN (first row: the field names) into the host file\n"
    "      member, creating the member (with TEXT as its description) on request.\n"
    "Progress and the host's and the add-in's messages go to stderr. Exit status: 0 done,\n"
    "1 the host or the add-in refused (its message is on stderr), 2 usage, 3 a file could not be\n"
    "read or written, 4 the add-in could not be opened.\n";

int Usage(const std::string& why) {
  std::cerr << "norvane-job: " << why << "\n" << kUsage;
  return 2;
}

int Help() {
  std::cout << kUsage;
  return 0;
}

int Finish(const mainjob::JobResult& result) {
  if (!result.error.empty()) std::cerr << "norvane-job: " << result.error << "\n";
  return result.exitCode;
}

int Run(int argc, char** argv) {
  mainjob::RunRequest request;
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") return Help();
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--param") {
      const char* value = next();
      const char* equals = value ? std::strchr(value, '=') : nullptr;
      if (!equals || equals == value) return Usage("--param needs NAME=VALUE");
      request.parameters.emplace_back(std::string(value, equals), std::string(equals + 1));
    } else if (arg == "--at") {
      const char* value = next();
      if (!value) return Usage("--at needs a cell");
      request.at = value;
    } else if (arg == "--sheet") {
      const char* value = next();
      if (!value) return Usage("--sheet needs a workbook");
      request.sheet = value;
    } else if (arg == "--quiet") {
      request.quiet = true;
    } else if (arg.starts_with("--")) {
      return Usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return Usage("run needs a query file and an output file");
  request.query = positional[0];
  request.output = positional[1];
  return Finish(mainjob::RunQuery(request));
}

int Send(int argc, char** argv) {
  mainjob::SendRequest request;
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") return Help();
    if (arg == "--create-member") {
      request.createMember = true;
      if (i + 1 < argc && !std::string(argv[i + 1]).starts_with("--")) request.memberText = argv[++i];
    } else if (arg == "--quiet") {
      request.quiet = true;
    } else if (arg.starts_with("--")) {
      return Usage("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  // A member text after --create-member is taken as such only when all four positionals came before it.
  if (positional.size() != 4) return Usage("send needs an input file, a range, a system and LIB/FILE[(MEMBER)]");
  request.input = positional[0];
  request.range = positional[1];
  request.system = positional[2];
  if (!mainjob::ParseTarget(positional[3], request.library, request.file, request.member))
    return Usage(positional[3] + " is not LIB/FILE or LIB/FILE(MEMBER) (names of at most 10 characters)");
  return Finish(mainjob::SendRange(request));
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") return Help();
  if (command == "run") return Run(argc, argv);
  if (command == "send") return Send(argc, argv);
  return Usage(command.empty() ? "no command" : "unknown command " + command);
}
