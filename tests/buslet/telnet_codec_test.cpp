// Telnet's data and commands taken apart, in pieces cut anywhere.
#include "buslet/telnet_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tool {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Codec = TelnetCodec;

struct FeedCase {
  const char* name;
  Bytes received;
  Bytes data;
  // Each command as verb, option, payload.
  std::vector<Bytes> commands;
};

void PrintTo(const FeedCase& c, std::ostream* out) { *out << c.name; }

class TelnetFeedTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(TelnetFeedTest, SplitsDataFromCommandsWhereverCut) {
  const FeedCase& c = GetParam();
  // Whole, and cut after every byte.
  for (std::size_t piece : {c.received.size(), std::size_t{1}}) {
    // A new codec for each cutting means no half-read command is carried from the whole feed over
    // into the byte-by-byte feed.
    Codec codec;
    Bytes data;
    std::vector<Codec::Command> commands;
    for (std::size_t i = 0; i < c.received.size(); i += piece) {
      // std::min shortens the last piece. When the whole input is fed at once, the loop runs once
      // over all of it.
      codec.Feed(c.received.data() + i, std::min(piece, c.received.size() - i),
                 &data, &commands);
    }
    EXPECT_EQ(data, c.data) << "pieces of " << piece;
    ASSERT_EQ(commands.size(), c.commands.size()) << "pieces of " << piece;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // Each command is flattened into one byte string. A two-byte command such as 241 is expected
      // with option 0 and no payload.
      Bytes command = {commands[i].verb, commands[i].option};
      command.insert(command.end(), commands[i].payload.begin(),
                     commands[i].payload.end());
      EXPECT_EQ(command, c.commands[i]);
    }
  }
}

// In each case the data is what is left after commands are removed and each doubled 0xFF is
// reduced to one. 250 and 240 open and close a subnegotiation, and a doubled IAC inside one gives
// a single 0xFF in the payload.
const FeedCase kFeedCases[] = {
    {"DataOnly", {0x01, 0x46, 0x05}, {0x01, 0x46, 0x05}, {}},
    {"DoubledIac", {0x01, 0xFF, 0xFF, 0x02}, {0x01, 0xFF, 0x02}, {}},
    // ser2net's opening: WILL ECHO, DO COM-PORT-OPTION.
    {"Negotiations",
     {0xFF, 251, 1, 0x07, 0xFF, 253, 44},
     {0x07},
     {{251, 1}, {253, 44}}},
    // NOTIFY-MODEMSTATE amid a reply, and an answer holding IAC.
    {"Subnegotiations",
     {0x01, 0xFF, 250, 44, 107, 0x30, 0xFF, 240, 0x02, 0xFF, 250, 44, 101, 0xFF,
      0xFF, 0xFF, 240},
     {0x01, 0x02},
     {{250, 44, 107, 0x30}, {250, 44, 101, 0xFF}}},
    {"TwoByteCommand", {0xFF, 241, 0x05}, {0x05}, {{241, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Received, TelnetFeedTest,
                         ::testing::ValuesIn(kFeedCases),
                         [](const auto& info) { return info.param.name; });

TEST(TelnetCodecTest, EscapesAndFramesWhatItSends) {
  // Escape doubles every 0xFF. Subnegotiation wraps the option and payload between IAC 250 and IAC
  // 240.
  EXPECT_EQ(Codec::Escape({0xFF, 0x00, 0xFF}),
            (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0xFF}));
  // SET-BAUDRATE 9600 in network byte order.
  EXPECT_EQ(Codec::Subnegotiation(44, {1, 0, 0, 0x25, 0x80}),
            (Bytes{0xFF, 250, 44, 1, 0, 0, 0x25, 0x80, 0xFF, 240}));
}

// The payload of 1000 bytes is longer than kMaxPayload. The codec keeps only kMaxPayload bytes,
// still finds IAC 240, and passes the 0x09 after it through as data.
TEST(TelnetCodecTest, LongSubnegotiationIsCutToItsLimit) {
  Bytes received = {0xFF, 250, 44};
  received.resize(received.size() + 1000, 0x41);
  received.insert(received.end(), {0xFF, 240, 0x09});
  Codec codec;
  Bytes data;
  std::vector<Codec::Command> commands;
  codec.Feed(received.data(), received.size(), &data, &commands);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].payload.size(), Codec::kMaxPayload);
  EXPECT_EQ(data, Bytes{0x09});
}

}  // namespace
}  // namespace tool
