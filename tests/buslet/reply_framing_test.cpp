// Where the framing picked from a request ends its reply: the bytes that
// arrived so far against the length of the complete reply.
#include "buslet/reply_framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rs485_stand_in/modbus_crc.h"

namespace tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Framed(Bytes body) {
  stand_in::AppendModbusCrc(&body);
  return body;
}

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The weather sensor's probe of slave 1.
const Bytes kProbe = {0x01, 0x46, 0x05, 0xD2, 0x63};
const Bytes kQueryData = Framed({0x01, 0x08, 0x00, 0x00, 0x12, 0x34});
const Bytes kWriteRegisters =
    Framed({0x02, 0x10, 0xF0, 0x09, 0x00, 0x02, 0x04, 0, 0, 0, 7});
const Bytes kWrittenRegisters = Framed({0x02, 0x10, 0xF0, 0x09, 0x00, 0x02});
const Bytes kReadRegisters = Framed({0x01, 0x03, 0x00, 0x00, 0x00, 0x02});
// CompoWay/F echoback test of node 01, and its answer.
const Bytes kEchoback = {0x02, '0', '1', '0', '0', '0',  '0',
                         '8',  '0', '1', 'A', 'B', 0x03, 0x1D};
const Bytes kEchobackAnswer = {0x02, '0', '1', '0',  '0', '0', '0',
                               '0',  '8', '0', '1',  '0', '0', '0',
                               '0',  'A', 'B', 0x03, 0x1C};

struct FramingCase {
  const char* name;
  Bytes request;
  Bytes reply;
  std::size_t complete;  // 0: not before the gap
};

void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.name; }

class ReplyFramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(ReplyFramingTest, EndsTheReplyWhereItsFormSays) {
  const FramingCase& c = GetParam();
  EXPECT_EQ(ReplyFraming::ForRequest(c.request).CompleteLength(c.reply),
            c.complete);
  // Every reply ends at the gap, complete or not.
  EXPECT_EQ(ReplyFraming::AtGap().CompleteLength(c.reply), 0u);
}

const FramingCase kFramingCases[] = {
    {"ProbeEchoed", kProbe, kProbe, 5},
    {"ProbeEchoHalfIn", kProbe, {0x01, 0x46, 0x05}, 0},
    {"ProbeEchoAndMoreInOneRead", kProbe, Joined(kProbe, kProbe), 5},
    // The sensor's own reply form is fixed in its first bytes only.
    {"ProbeAnsweredLonger", kProbe, Framed({0x01, 0x46, 0x05, 0x00, 0x09}), 0},
    {"ProbeException", kProbe, Framed({0x01, 0xC6, 0x01}), 5},
    {"QueryDataEchoed", kQueryData, kQueryData, 8},
    {"QueryDataGarbled",
     kQueryData,
     {0x01, 0x08, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00},
     0},
    {"WriteRegistersAnswered", kWriteRegisters, kWrittenRegisters, 8},
    {"OtherFunctionAtTheGap", kReadRegisters,
     Framed({0x01, 0x03, 0x04, 0, 0, 0, 0}), 0},
    {"OtherFunctionException", kReadRegisters, Framed({0x01, 0x83, 0x02}), 5},
    {"RequestWithoutItsCrcAtTheGap", {0x01, 0x46, 0x05, 0x00, 0x00}, kProbe, 0},
    {"CompowayAtEtxAndBcc", kEchoback, Joined(kEchobackAnswer, {0x02}), 19},
    {"CompowayBeforeBcc", kEchoback,
     Bytes(kEchobackAnswer.begin(), kEchobackAnswer.end() - 1), 0},
};

INSTANTIATE_TEST_SUITE_P(Replies, ReplyFramingTest,
                         ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tool
