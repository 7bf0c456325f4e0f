// What setlet's command line accepts, and which of set's and find's
// options an argument belongs to.
#include "setlet/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tool::setlet {
namespace {

// Each parameter is a whole argument vector that the parser must refuse.
class SetletCommandLineTest
    : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SetletCommandLineTest, RefusesUsage) {
  Options options;
  std::string error;
  EXPECT_FALSE(ParseCommandLine(GetParam(), &options, &error));
  // A refusal must always come with a message.
  EXPECT_FALSE(error.empty());
}

// Covers no command, an unknown command, too few and too many arguments to check, a descending
// address range, a line time-out the parser rejects, an option missing its value, a list where set
// takes one address, unknown options, and an option placed before the command.
INSTANTIATE_TEST_SUITE_P(
    Usage, SetletCommandLineTest,
    ::testing::Values(std::vector<std::string>{},
                      std::vector<std::string>{"scan"},
                      std::vector<std::string>{"check", "1", "1", "2"},
                      std::vector<std::string>{"check", "1", "1", "2", "0",
                                               "rtu"},
                      std::vector<std::string>{"find", "--address", "10-1"},
                      std::vector<std::string>{"find", "--line-timeout", "19"},
                      std::vector<std::string>{"find", "--channel"},
                      std::vector<std::string>{"set", "--address", "1,2"},
                      std::vector<std::string>{"set", "--at", "1:1:2"},
                      std::vector<std::string>{"find", "--bogus", "1"},
                      std::vector<std::string>{"find", "--tty", "/dev/ttyS0"},
                      std::vector<std::string>{"--channel", "1", "find"}));

// Options before "set" fill find's lists, so "1-3,9" expands to 1, 2, 3, 9. Options after "set"
// give single new values. A baud that is never given stays unset.
TEST(SetletCommandLineTest, SetupTakesFindListsThenSetValues) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseCommandLine({"setup", "--address", "1-3,9", "--protocol",
                                "modbus", "set", "--address", "12", "--json"},
                               &options, &error))
      << error;
  EXPECT_EQ(options.find.addresses, (std::vector<int>{1, 2, 3, 9}));
  EXPECT_EQ(options.find.protocols, std::vector<int>{kModbus});
  EXPECT_EQ(options.newAddress, 12);
  EXPECT_FALSE(options.newBaud);
  EXPECT_TRUE(options.json);
}

}  // namespace
}  // namespace tool::setlet
