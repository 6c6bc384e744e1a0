/*
 * Tests cli::Run on a small demo app with a range-checked --port option and a users subcommand
 * whose name argument is required, capturing stdout and stderr to check the exit code and where
 * each message goes.
 */
#include "cli/program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

// A program with one option, one flag and a subcommand, run on `args`.
Outcome RunDemo(std::vector<std::string> args, const std::function<int()>& body = [] { return 0; }) {
  CLI::App app{"Demo program.", "demo"};
  int port = 0;
  app.add_option("--port", port, "port to listen on")->check(cli::kPort);
  CLI::App* users = app.add_subcommand("users", "manage users");
  users->add_option("name", "user name")->required();
  // CLI11 takes argv[0] as the program's name, so "demo" is put first; argv points into the
  // strings of args, which lives until Run returns.
  args.insert(args.begin(), "demo");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome o;
  o.code = cli::Run(app, static_cast<int>(argv.size()), argv.data(), body);
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

TEST(ProgramTest, HelpGoesToStdoutWithEveryOptionAndExitsZero) {
  const Outcome o = RunDemo({"--help"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("--port"), std::string::npos);
  EXPECT_NE(o.out.find("users"), std::string::npos);
  EXPECT_TRUE(o.err.empty());
}

TEST(ProgramTest, SubcommandHelpShowsTheSubcommand) {
  const Outcome o = RunDemo({"users", "--help"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find("user name"), std::string::npos);
}

// 99999 is past kPort's 65535, "abc" is not a number, --nope is unknown, and users lacks its
// required name; each must name the culprit on stderr with the --help hint.
TEST(ProgramTest, BadOptionsNameThemselvesAndExitTwo) {
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"--port", "99999"}, "--port"},
      {{"--port", "abc"}, "--port"},
      {{"--nope"}, "--nope"},
      {{"users"}, "name"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunDemo(c.args);
    EXPECT_EQ(o.code, cli::kExitUsage) << c.named;
    EXPECT_NE(o.err.find(c.named), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("demo --help"), std::string::npos) << o.err;
  }
}

TEST(ProgramTest, ExceptionsFromTheProgramBecomeAMessage) {
  const Outcome o = RunDemo({}, []() -> int { throw cli::Failure("cannot open the data folder"); });
  EXPECT_EQ(o.code, cli::kExitFailure);
  // The whole of stderr is the program's name, a colon and the message, with no usage hint.
  EXPECT_EQ(o.err, "demo: cannot open the data folder\n");
}

}  // namespace
