// The scan commands of both services against a fake line with devices at
// given settings: the order in which line settings and addresses are
// probed, what the reply lists, what is stored, and the items refused.
#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "command/command_test_util.h"
#include "command/km50/wattlet_profile.h"
#include "command/weather/skylet_profile.h"
#include "protocol/protocol_backend.h"
#include "rs485/no_device.h"
#include "server/request/receive_request_command_executor.h"

namespace tool {
namespace testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The check kinds of the two protocol backends; each fills the first field of both
// DeviceConnectionParams and Line.
constexpr int kModbus = kModbusRtu.checkKind;
constexpr int kCompoway = kCompowayF.checkKind;

// One device-setting connection of a scan, as the line saw it.
struct Line {
  // Unlike DeviceConnectionParams, whose fourth field is the address (the first test's device
  // {kModbus, 2, 2, 1, 0} is replied as address 1, param 0), the fourth field here is the
  // serial-parameter setting and the addresses come last.
  int checkKind;
  int channel;
  int baudrate;
  int param;
  std::vector<int> addresses;  // in the order probed
};

// Compares every field and the addresses by position, so expectations check the order of probes
// and not only which addresses were sent.
bool operator==(const Line& a, const Line& b) {
  return std::tie(a.checkKind, a.channel, a.baudrate, a.param, a.addresses) ==
         std::tie(b.checkKind, b.channel, b.baudrate, b.param, b.addresses);
}

// Lets gtest print a Line in failure messages; it shows only how many addresses there were, so two
// lines that differ in address order print alike.
void PrintTo(const Line& line, std::ostream* out) {
  *out << "{kind " << line.checkKind << ", ch " << line.channel << ", baud "
       << line.baudrate << ", param " << line.param << ", "
       << line.addresses.size() << " addresses}";
}

// Lines with devices at given settings. Probes come from the channels'
// threads at once, so everything is locked. A device answers a probe
// when the line settings, protocol and the frame's address all match.
// The other operations reach no device.
class FakeLine : public NoDevice {
 public:
  // Answers reads devices_ on the channels' threads without the lock, so every test adds its
  // devices before the scan starts.
  void AddDevice(const DeviceConnectionParams& device) {
    devices_.push_back(device);
  }
  // The service stops once this many probes have gone out.
  void StopAfterProbes(int probes) { stopAfter_ = probes; }

  // Sends the probes of one line setting in the order of `addresses`, stopping at the first that
  // answers or when keepGoing turns false, and returns that address's index or -1. For addresses
  // {9, 7, 8} with a device at 7 it sends two probes, sets *sent to 2, records the line as {9, 7}
  // and returns 1. The line is recorded even when nothing answered.
  int ProbeUntilAnswered(const DeviceConnectionParams& params,
                         int lineTimeoutMs, const std::vector<int>& addresses,
                         const std::vector<const std::uint8_t*>& datalist,
                         const std::vector<int>& sizelist,
                         const std::function<bool()>& keepGoing,
                         int* sent) override {
    *sent = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Kept as a set, so tests see which time-outs were used, not how often.
      timeouts_.insert(lineTimeoutMs);
    }
    // Each address comes with its own frame and frame size.
    EXPECT_EQ(addresses.size(), datalist.size());
    EXPECT_EQ(addresses.size(), sizelist.size());
    Line line = {
        params.checkKind, params.channel, params.baudrate, params.param, {}};
    int answered = -1;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      // keepGoing is asked before every probe, so a stop lands between probes; the stop test
      // expects exactly the five probes counted before it.
      if (!keepGoing()) break;
      ++*sent;
      // probes_ counts over all channels and feeds both PauseUnlessStopped and probes().
      ++probes_;
      line.addresses.push_back(addresses[i]);
      // The frame is the check's probe for that address; a Modbus frame
      // starts with it.
      if (&ProtocolBackendFor(params.checkKind) == &kModbusRtu) {
        EXPECT_EQ(datalist[i][2], addresses[i]);
      }
      // Breaking here leaves the later addresses unsent, which is why a found device's line ends
      // at its address.
      if (Answers(params, addresses[i])) {
        answered = static_cast<int>(i);
        break;
      }
    }
    // The lock is held only to record, so channels probe in parallel; lines_ interleaves channels
    // in finishing order, and LinesOf filters one channel to get a stable sequence.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    return answered;
  }

  // The argument is ignored. With the default stopAfter_ of -1 this never stops; after
  // StopAfterProbes(5) it returns false once five probes have gone out in all.
  bool PauseUnlessStopped(int) override {
    return stopAfter_ < 0 || probes_ < stopAfter_;
  }

  // Records every stored setting in call order; the channel-order test shows that only one of two
  // found devices is stored.
  void SetConnectedParams(const DeviceConnectionParams& params) override {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_.push_back(params);
  }

  // The lines of `channel`, in order.
  std::vector<Line> LinesOf(int channel) const {
    // Copies under the lock, keeping the order in which the lines were recorded.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Line> lines;
    for (const Line& line : lines_) {
      if (line.channel == channel) lines.push_back(line);
    }
    return lines;
  }
  std::vector<DeviceConnectionParams> connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
  }
  // Read without the lock, since probes_ is atomic.
  int probes() const { return probes_; }
  // The line time-outs that the probes asked for.
  std::set<int> timeouts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeouts_;
  }

 private:
  // A device answers only when channel, kind, baud-rate setting, serial parameters and address all
  // match, so the right address at another line setting stays silent.
  bool Answers(const DeviceConnectionParams& params, int address) const {
    for (const DeviceConnectionParams& device : devices_) {
      if (device.channel == params.channel &&
          device.checkKind == params.checkKind &&
          device.baudrate == params.baudrate && device.param == params.param &&
          device.address == address) {
        return true;
      }
    }
    return false;
  }

  std::vector<DeviceConnectionParams> devices_;
  // Atomic because every channel's thread increments it while PauseUnlessStopped reads it.
  std::atomic<int> probes_{0};
  // -1 means the service is never told to stop.
  std::atomic<int> stopAfter_{-1};
  // Mutable so the const accessors can lock it.
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  std::vector<DeviceConnectionParams> connected_;
  std::set<int> timeouts_;
};

// What a scan reply says.
struct ScanReply {
  // "-" when the reply has no status element.
  std::string status;
  // code and message stay empty unless the reply has a detail element; the nothing-found test
  // relies on an empty code.
  std::string code;
  std::string message;
  // One attribute map per device element, in the reply's order.
  std::vector<std::map<std::string, std::string>> devices;
  // Attributes of the scan element; if several appear, the last wins.
  std::map<std::string, std::string> scan;
};

// Copies only the listed attributes. Any other attribute is dropped and a missing one is absent
// from the map, so the exact map comparison in the first test also proves that a Skylet device
// carries no protocol, probes, seconds or complete attribute.
std::map<std::string, std::string> Attributes(Poco::XML::Element* element) {
  std::map<std::string, std::string> attributes;
  for (const char* name : {"channel", "baudrate", "address", "param",
                           "protocol", "probes", "seconds", "complete"}) {
    if (element->hasAttribute(name)) {
      attributes[name] = element->getAttribute(name);
    }
  }
  return attributes;
}

// Returns "-" when the tag is absent, so a missing element is told apart from an empty one.
std::string Text(Poco::XML::Document* document, const std::string& tag) {
  Poco::XML::Element* element =
      document->documentElement()->getChildElement(tag);
  return element ? element->innerText() : "-";
}

ScanReply ParseScanReply(const std::string& text) {
  Poco::XML::DOMParser parser;
  Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
  ScanReply reply;
  reply.status = Text(document, "status");
  Poco::XML::Element* root = document->documentElement();
  if (Poco::XML::Element* detail = root->getChildElement("detail")) {
    reply.code = detail->getChildElement("code")->innerText();
    reply.message = detail->getChildElement("message")->innerText();
  }
  if (Poco::XML::Element* data = root->getChildElement("responseData")) {
    // Walks the direct children only and skips text and other non-element nodes, such as
    // whitespace between tags.
    for (Poco::XML::Node* node = data->firstChild(); node != nullptr;
         node = node->nextSibling()) {
      auto* element = dynamic_cast<Poco::XML::Element*>(node);
      if (element == nullptr) continue;
      if (element->tagName() == "device") {
        reply.devices.push_back(Attributes(element));
      } else if (element->tagName() == "scan") {
        reply.scan = Attributes(element);
      }
    }
  }
  return reply;
}

// A scan request whose items are given by tag, in order.
std::string ScanRequest(
    const std::string& command,
    const std::vector<std::pair<std::string, std::string>>& items) {
  // Each item becomes an item element whose x attribute is the tag and whose text is the value;
  // values go in unescaped, so no test value holds XML markup characters.
  std::string body = "<commandRequest id=\"" + std::string(kRequestId) +
                     "\"><command>" + command + "</command><requestData>";
  for (const auto& [tag, value] : items) {
    body += "<item x=\"" + tag + "\">" + value + "</item>";
  }
  return body + "</requestData></commandRequest>";
}

// Both ends are inclusive: Addresses(241, 247) gives the seven addresses of the last default
// round, and a `from` above `to` gives an empty list.
std::vector<int> Addresses(int from, int to) {
  std::vector<int> addresses;
  for (int address = from; address <= to; ++address) {
    addresses.push_back(address);
  }
  return addresses;
}

class ScanCommandTest : public ::testing::Test {
 protected:
  // Each call builds a fresh executor on the same line_, so lines, probe counts and stored
  // settings accumulate over all the calls of one test.
  ScanReply Skylet(
      const std::vector<std::pair<std::string, std::string>>& items) {
    return ParseScanReply(
        ReceiveRequestCommandExecutor(skylet::kSkyletProfile.commands, line_)
            .ExecuteRequest(ScanRequest("ScanForWeatherSensor", items)));
  }
  ScanReply Wattlet(
      const std::vector<std::pair<std::string, std::string>>& items) {
    return ParseScanReply(
        ReceiveRequestCommandExecutor(wattlet::kWattletProfile.commands, line_)
            .ExecuteRequest(ScanRequest("ScanForKM50", items)));
  }

  FakeLine line_;
};

TEST_F(ScanCommandTest, SkyletDefaultsTryTheFactorySettingFirst) {
  // Channel 2, baud-rate setting 2, address 1, serial parameters 0: the first setting and address
  // the default plan tries.
  line_.AddDevice({kModbus, 2, 2, 1, 0});
  const ScanReply reply = Skylet({});
  EXPECT_EQ(reply.status, "SUCCESS");
  ASSERT_EQ(reply.devices.size(), 1u);
  EXPECT_EQ(reply.devices[0],
            (std::map<std::string, std::string>{{"channel", "2"},
                                                {"baudrate", "2"},
                                                {"address", "1"},
                                                {"param", "0"}}));
  // Channel 2 stops after its first probe while channels 1 and 3 carry on; finding one device does
  // not end the other channels' scans.
  EXPECT_THAT(line_.LinesOf(2), ElementsAre(Line{kModbus, 2, 2, 0, {1}}));
  // Channels without a device try every combination in rounds of
  // addresses, each round over the line settings in order: baud-rate
  // settings outer, serial parameters inner.
  std::vector<Line> expected;
  // Rounds start at 1, 11, up to 241; the last round holds only 241 to 247.
  for (int first = 1; first <= 247; first += 10) {
    for (int baudrate : {2, 3, 4, 1, 0}) {
      for (int param : {0, 2, 3, 1}) {
        expected.push_back({kModbus, 1, baudrate, param,
                            Addresses(first, std::min(first + 9, 247))});
      }
    }
  }
  EXPECT_EQ(line_.LinesOf(1), expected);
  // 25 rounds of 5 baud-rate by 4 parameter settings make 500 lines.
  EXPECT_EQ(line_.LinesOf(3).size(), 25u * 20u);
  // Without a time-out item every probe asks for 500.
  EXPECT_EQ(line_.timeouts(), std::set<int>{500});
  // One probe on channel 2 plus every address at each of the 20 settings on channels 1 and 3: 1 +
  // 2 × 20 × 247 = 9881.
  EXPECT_EQ(reply.scan.at("probes"), std::to_string(1 + 2 * 20 * 247));
  EXPECT_EQ(reply.scan.at("complete"), "true");
  EXPECT_THAT(line_.connected(),
              ElementsAre(DeviceConnectionParams{kModbus, 2, 2, 1, 0}));
}

TEST_F(ScanCommandTest, GivenListsAreTriedInTheirOrderAndStopAtTheDevice) {
  line_.AddDevice({kModbus, 1, 0, 7, 1});
  // Addresses "9, 7-8,7" give 9, 7, 8: the space is allowed and the repeated 7 is dropped.
  // Settings run baud-rate 4 with parameters 1 and 2, then baud-rate 0 with parameters 1, where
  // the device answers at 7, for 3 + 3 + 2 = 8 probes.
  const ScanReply reply =
      Skylet({{"1", "1"}, {"2", "4,0"}, {"3", "9, 7-8,7"}, {"4", "1-2"}});
  EXPECT_EQ(reply.status, "SUCCESS");
  EXPECT_THAT(line_.LinesOf(1), ElementsAre(Line{kModbus, 1, 4, 1, {9, 7, 8}},
                                            Line{kModbus, 1, 4, 2, {9, 7, 8}},
                                            Line{kModbus, 1, 0, 1, {9, 7}}));
  // Only the given channel is probed.
  EXPECT_THAT(line_.LinesOf(2), IsEmpty());
  EXPECT_EQ(reply.scan.at("probes"), "8");
}

TEST_F(ScanCommandTest, DevicesAreListedAndStoredInTheGivenChannelOrder) {
  line_.AddDevice({kModbus, 1, 2, 3, 0});
  line_.AddDevice({kModbus, 3, 2, 5, 0});
  // Channels are given as 3 then 1, with the default addresses. Channel 3 probes 1 to 5 and
  // channel 1 probes 1 to 3, which makes 8 probes in all.
  const ScanReply reply = Skylet({{"1", "3,1"}, {"2", "2"}, {"4", "0"}});
  EXPECT_EQ(reply.status, "SUCCESS");
  ASSERT_EQ(reply.devices.size(), 2u);
  EXPECT_EQ(reply.devices[0].at("channel"), "3");
  EXPECT_EQ(reply.devices[1].at("channel"), "1");
  // Only the first device of the reply, channel 3's, is stored.
  EXPECT_THAT(line_.connected(),
              ElementsAre(DeviceConnectionParams{kModbus, 3, 2, 5, 0}));
  EXPECT_EQ(reply.scan.at("probes"), "8");
}

TEST_F(ScanCommandTest, NothingFoundIsFailureWithTheCompleteScan) {
  // One channel and one baud-rate setting, with addresses 1 to 3 over the four default
  // serial-parameter settings: 4 × 3 = 12 probes.
  const ScanReply reply = Skylet({{"1", "2"}, {"2", "1"}, {"3", "1-3"}});
  EXPECT_EQ(reply.status, "FAILURE");
  // A scan that finds nothing fails without a detail element, unlike a refused request.
  EXPECT_EQ(reply.code, "");
  EXPECT_THAT(reply.devices, IsEmpty());
  EXPECT_EQ(reply.scan.at("probes"), "12");
  EXPECT_EQ(reply.scan.at("complete"), "true");
  EXPECT_THAT(line_.connected(), IsEmpty());
}

TEST_F(ScanCommandTest, StopEndsTheScanBetweenProbesAsFailure) {
  line_.AddDevice({kModbus, 1, 0, 1, 1});
  // The device sits at baud-rate setting 0, which the default order reaches long after five
  // probes.
  line_.StopAfterProbes(5);
  const ScanReply reply = Skylet({{"1", "1"}});
  EXPECT_EQ(reply.status, "FAILURE");
  EXPECT_EQ(reply.scan.at("probes"), "5");
  EXPECT_EQ(reply.scan.at("complete"), "false");
  EXPECT_THAT(line_.connected(), IsEmpty());
}

TEST_F(ScanCommandTest, RequestWithoutRequestDataScansWithTheDefaults) {
  // The device is at the first default setting and address, so the scan succeeds at once.
  line_.AddDevice({kModbus, 1, 2, 1, 0});
  const std::string text =
      ReceiveRequestCommandExecutor(skylet::kSkyletProfile.commands, line_)
          .ExecuteRequest(CommandRequestWithoutData("ScanForWeatherSensor"));
  EXPECT_EQ(ParseScanReply(text).status, "SUCCESS");
}

TEST_F(ScanCommandTest, WattletDefaultsStartWithCompowayFAtNodeOne) {
  // Channel 1, baud-rate setting 3, address 9, serial parameters 3; Modbus reaches it only after
  // CompoWay/F's eleven probes at that setting.
  line_.AddDevice({kModbus, 1, 3, 9, 3});
  const ScanReply reply = Wattlet({{"1", "1"}, {"3", "3"}, {"5", "3"}});
  EXPECT_EQ(reply.status, "SUCCESS");
  // The first round holds CompoWay/F's node 0 too, after the others.
  std::vector<int> compowayFirst = Addresses(1, 10);
  compowayFirst.push_back(0);
  EXPECT_THAT(line_.LinesOf(1),
              ElementsAre(Line{kCompoway, 1, 3, 3, compowayFirst},
                          Line{kModbus, 1, 3, 3, Addresses(1, 9)}));
  ASSERT_EQ(reply.devices.size(), 1u);
  // Protocol "1" marks the Modbus device, and the kind stored is kModbus.
  EXPECT_EQ(reply.devices[0].at("protocol"), "1");
  EXPECT_THAT(line_.connected(),
              ElementsAre(DeviceConnectionParams{kModbus, 1, 3, 9, 3}));
}

TEST_F(ScanCommandTest, WattletProbesAnAddressOnlyInProtocolsThatCarryIt) {
  // Address 0 goes only to CompoWay/F and 150 only to Modbus, while 50 goes to both.
  const ScanReply reply =
      Wattlet({{"1", "1"}, {"3", "0"}, {"4", "0,50,150"}, {"5", "0"}});
  EXPECT_EQ(reply.status, "FAILURE");
  EXPECT_THAT(line_.LinesOf(1), ElementsAre(Line{kCompoway, 1, 0, 0, {0}},
                                            Line{kCompoway, 1, 0, 0, {50}},
                                            Line{kModbus, 1, 0, 0, {50, 150}}));
  // Modbus alone knows no address 0, CompoWay/F alone none above 99.
  EXPECT_EQ(Wattlet({{"2", "1"}, {"4", "0"}}).code, "400");
  EXPECT_EQ(Wattlet({{"2", "0"}, {"4", "100"}}).code, "400");
}

// A device at a small address is found after at most eleven probes per
// line setting of the default plan, wherever its line setting comes.
struct LateDevice {
  // Which service scans, the one device on the line, and the probe count the reply must report.
  bool wattlet;
  DeviceConnectionParams device;
  int probes;
};

class ScanLateDeviceTest : public ScanCommandTest,
                           public ::testing::WithParamInterface<LateDevice> {};

// Only the channel is given, so the whole default plan applies and the device waits at its last
// line setting.
TEST_P(ScanLateDeviceTest, IsFoundInTheFirstRound) {
  const LateDevice& late = GetParam();
  line_.AddDevice(late.device);
  const ScanReply reply =
      late.wattlet ? Wattlet({{"1", "1"}}) : Skylet({{"1", "1"}});
  EXPECT_EQ(reply.status, "SUCCESS");
  EXPECT_EQ(reply.scan.at("probes"), std::to_string(late.probes));
}

// In Skylet the 20th setting is baud-rate 0 with parameters 1. In Wattlet every CompoWay/F setting
// of the first round precedes every Modbus one, so the Modbus device waits for 72 × 11 CompoWay/F
// probes: 792 + 710 + 10 = 1512.
INSTANTIATE_TEST_SUITE_P(
    LastLineSettings, ScanLateDeviceTest,
    ::testing::Values(
        // Skylet: 19 line settings before, 10 addresses each.
        LateDevice{false, {kModbus, 1, 0, 10, 1}, 19 * 10 + 10},
        // Wattlet: 72 CompoWay/F settings of 11 nodes (node 0 last), 71
        // Modbus settings of 10 addresses.
        LateDevice{true, {kCompoway, 1, 0, 0, 11}, 71 * 11 + 11},
        LateDevice{true, {kModbus, 1, 0, 10, 11}, 72 * 11 + 71 * 10 + 10}));

TEST_F(ScanCommandTest, GivenAddressesAreCutIntoRoundsInTheirOrder) {
  // Addresses 5 and 3 form the first round in their given order, and the rest follow ten at a time
  // in their given order, so the third round holds 31-35 with 12-16 and the last round 17-20. Each
  // round runs over parameters 0 then 1.
  const ScanReply reply =
      Skylet({{"1", "1"}, {"2", "1"}, {"3", "5,21-35,12-20,3"}, {"4", "0,1"}});
  EXPECT_EQ(reply.scan.at("complete"), "true");
  const std::vector<int> second = {31, 32, 33, 34, 35, 12, 13, 14, 15, 16};
  EXPECT_THAT(line_.LinesOf(1),
              ElementsAre(Line{kModbus, 1, 1, 0, {5, 3}},
                          Line{kModbus, 1, 1, 1, {5, 3}},
                          Line{kModbus, 1, 1, 0, Addresses(21, 30)},
                          Line{kModbus, 1, 1, 1, Addresses(21, 30)},
                          Line{kModbus, 1, 1, 0, second},
                          Line{kModbus, 1, 1, 1, second},
                          Line{kModbus, 1, 1, 0, Addresses(17, 20)},
                          Line{kModbus, 1, 1, 1, Addresses(17, 20)}));
}

TEST_F(ScanCommandTest, LineTimeOutItemReachesEveryProbe) {
  // Skylet's time-out is item 6.
  Skylet({{"1", "1"}, {"2", "1"}, {"3", "1-20"}, {"6", "20"}});
  EXPECT_EQ(line_.timeouts(), std::set<int>{20});
  // A second line is needed because line_'s set already holds 20; Wattlet's time-out is item 7.
  FakeLine km50;
  ReceiveRequestCommandExecutor(wattlet::kWattletProfile.commands, km50)
      .ExecuteRequest(ScanRequest("ScanForKM50", {{"1", "2"}, {"7", "120"}}));
  EXPECT_EQ(km50.timeouts(), std::set<int>{120});
}

// Each malformed item is refused by name before anything is sent.
struct BadItem {
  // Which service is asked, the item's tag and text, and the range the refusal must quote.
  bool wattlet;
  std::string tag;
  std::string value;
  std::string allowed;
};

void PrintTo(const BadItem& item, std::ostream* out) {
  *out << (item.wattlet ? "Wattlet" : "Skylet") << " item " << item.tag << " \""
       << item.value << "\"";
}

class ScanBadItemTest : public ScanCommandTest,
                        public ::testing::WithParamInterface<BadItem> {};

// The message quotes the tag, the text as given and the allowed range word for word.
TEST_P(ScanBadItemTest, IsRefusedWithCode400NamingTheItem) {
  const BadItem& item = GetParam();
  const ScanReply reply = item.wattlet ? Wattlet({{item.tag, item.value}})
                                       : Skylet({{item.tag, item.value}});
  EXPECT_EQ(reply.status, "FAILURE");
  EXPECT_EQ(reply.code, "400");
  EXPECT_EQ(reply.message, "requestData item " + item.tag +
                               " is not valid: \"" + item.value +
                               "\" (allowed: " + item.allowed + ")");
  EXPECT_THAT(reply.devices, IsEmpty());
  EXPECT_EQ(line_.probes(), 0);
}

// The refused texts include empty lists and pieces, reversed and out-of-range ranges, negative and
// hexadecimal numbers, and lists where one number is wanted; Skylet's item 6 and Wattlet's item 7
// share the 20-500 range.
INSTANTIATE_TEST_SUITE_P(
    Items, ScanBadItemTest,
    ::testing::Values(
        BadItem{false, "1", "4", "1-3"}, BadItem{false, "1", "0", "1-3"},
        BadItem{false, "1", "one", "1-3"}, BadItem{false, "2", "5", "0-4"},
        BadItem{false, "2", "3-1", "0-4"}, BadItem{false, "3", "0", "1-247"},
        BadItem{false, "3", "1-248", "1-247"}, BadItem{false, "3", "", "1-247"},
        BadItem{false, "3", "1,,2", "1-247"},
        BadItem{false, "3", "-3", "1-247"},
        BadItem{false, "3", "0x10", "1-247"}, BadItem{false, "4", "4", "0-3"},
        BadItem{false, "5", "0", "1-600"}, BadItem{false, "5", "601", "1-600"},
        BadItem{true, "1", "1-4", "1-3"}, BadItem{true, "2", "2", "0-1"},
        BadItem{true, "3", "6", "0-5"}, BadItem{true, "4", "248", "0-247"},
        BadItem{true, "5", "12", "0-11"}, BadItem{true, "6", "1000", "1-600"},
        BadItem{false, "6", "19", "20-500"},
        BadItem{false, "6", "501", "20-500"},
        BadItem{false, "6", "20,30", "20-500"},
        BadItem{true, "7", "10", "20-500"}));

// Only the item's name is checked in the message here, not its allowed text.
TEST_F(ScanCommandTest, BudgetMustBeOneNumber) {
  const ScanReply reply = Skylet({{"5", "10,20"}});
  EXPECT_EQ(reply.code, "400");
  EXPECT_THAT(reply.message, HasSubstr("requestData item 5"));
  EXPECT_EQ(line_.probes(), 0);
}

}  // namespace
}  // namespace testing
}  // namespace tool
