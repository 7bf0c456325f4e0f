// The line a record's baud code and format byte stand for, and how long one
// character of it takes.
#include "buslet/serial_line_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tool {
namespace {

// The format byte for 8 data bits, no parity and one stop bit. It is also the fourth row of the
// format table below.
constexpr std::uint8_t k8N1 = 0x03;

// Baud codes 0 to 7 give the rates below in order. Code 8 and anything above is refused.
TEST(SerialLineSettingsTest, EveryBaudCodeAndNoOther) {
  constexpr int kRates[] = {1200,  2400,  4800,  9600,
                            19200, 38400, 57600, 115200};
  for (std::uint8_t code = 0; code < 8; ++code) {
    const std::optional<SerialLineSettings> settings =
        SerialLineSettings::FromCodes(code, k8N1);
    ASSERT_TRUE(settings) << int{code};
    EXPECT_EQ(settings->baudRate, kRates[code]);
  }
  EXPECT_FALSE(SerialLineSettings::FromCodes(8, k8N1));
  EXPECT_FALSE(SerialLineSettings::FromCodes(255, k8N1));
}

// As the cases show, bits 0 and 1 hold the data bits minus 5, bit 3 (0x08) selects two stop bits,
// and bits 4 and 5 hold parity, with 0x10 for even and 0x30 for odd.
struct FormatCase {
  std::uint8_t format;
  int dataBits;
  int stopBits;
  SerialParity parity;
  const char* text;  // the same at 9600 baud, as a converter's line
};

class SerialLineFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SerialLineFormatTest, FormatByteGivesTheCharacter) {
  const FormatCase& expected = GetParam();
  // Baud code 3 is 9600, so each case's text, also at 9600, must parse to equal settings.
  const std::optional<SerialLineSettings> settings =
      SerialLineSettings::FromCodes(3, expected.format);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->dataBits, expected.dataBits);
  EXPECT_EQ(settings->stopBits, expected.stopBits);
  EXPECT_EQ(settings->parity, expected.parity);
  EXPECT_EQ(SerialLineSettings::FromText(expected.text), settings);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SerialLineFormatTest,
    ::testing::Values(FormatCase{0x00, 5, 1, SerialParity::kNone, "9600 5N1"},
                      FormatCase{0x01, 6, 1, SerialParity::kNone, "9600 6N1"},
                      FormatCase{0x02, 7, 1, SerialParity::kNone, "9600 7N1"},
                      FormatCase{0x03, 8, 1, SerialParity::kNone, "9600 8N1"},
                      FormatCase{0x0B, 8, 2, SerialParity::kNone, "9600 8N2"},
                      FormatCase{0x13, 8, 1, SerialParity::kEven, "9600 8E1"},
                      FormatCase{0x33, 8, 1, SerialParity::kOdd, "9600 8O1"},
                      FormatCase{0x3A, 7, 2, SerialParity::kOdd, "9600 7O2"}));

// In the bytes below, 0x07 sets bit 2, 0x0F sets bits 2 and 3 together, 0x23 puts 0x20 alone in
// the parity bits, and 0x43 and 0x83 set bit 6 and bit 7.
TEST(SerialLineSettingsTest, UnknownFormatCodesAreRefused) {
  // 1.5 stop bits, stop code 12, parity code 32, and each reserved bit.
  for (const std::uint8_t format : {0x07, 0x0F, 0x23, 0x43, 0x83}) {
    EXPECT_FALSE(SerialLineSettings::FromCodes(3, format)) << int{format};
  }
}

// The text must be a known rate, one space and an upper-case frame. A missing frame, unknown rate,
// unknown parity letter, 4 data bits, 3 stop bits, a doubled or trailing space, or a lower-case
// letter each fail.
TEST(SerialLineSettingsTest, TextsOtherThanRateAndFrameAreRefused) {
  for (const char* text :
       {"9600", "9601 8N1", "9600 8X1", "9600 4N1", "9600 8N3", "9600  8N1",
        "9600 8N1 ", "115200 8n1"}) {
    EXPECT_FALSE(SerialLineSettings::FromText(text)) << text;
  }
  EXPECT_EQ(SerialLineSettings::FromText("115200 8N1")->baudRate, 115200);
}

// Start, data, parity and stop bits are counted, divided by the rate and rounded up. 10 bits at
// 9600 is 1041.7 us, giving 1042; 1+7+1+2 = 11 bits at 1200 is 9166.7, giving 9167; 10 bits at
// 115200 is 86.8, giving 87.
TEST(SerialLineSettingsTest, CharacterTimeCountsEveryBitRoundedUp) {
  EXPECT_EQ(SerialLineSettings{}.CharacterMicroseconds(), 1042);  // 10 bits
  SerialLineSettings slow{1200, 7, 2, SerialParity::kEven};       // 11 bits
  EXPECT_EQ(slow.CharacterMicroseconds(), 9167);
  SerialLineSettings fast{115200, 8, 1, SerialParity::kNone};
  EXPECT_EQ(fast.CharacterMicroseconds(), 87);
}

// Each line changes one field of the default, so a comparison that skipped any one field would
// fail here.
TEST(SerialLineSettingsTest, EqualityComparesEveryField) {
  const SerialLineSettings base;
  EXPECT_EQ(base, SerialLineSettings{});
  EXPECT_NE(base, (SerialLineSettings{19200, 8, 1, SerialParity::kNone}));
  EXPECT_NE(base, (SerialLineSettings{9600, 7, 1, SerialParity::kNone}));
  EXPECT_NE(base, (SerialLineSettings{9600, 8, 2, SerialParity::kNone}));
  EXPECT_NE(base, (SerialLineSettings{9600, 8, 1, SerialParity::kOdd}));
}

}  // namespace
}  // namespace tool
