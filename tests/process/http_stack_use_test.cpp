// How deep the threads of the real service use their stacks on its
// heaviest accepted requests: device commands and a scan that reach the
// RS-485 stand-in, the deepest accepted nesting of elements and of
// entities, a body near the 64 KiB limit, and the bodies it refuses, all
// logged and the log rolled over. Each test prints, for each size of stack
// in the service, how many threads have one and the most that any of them
// has touched; the HTTP server threads are those whose stacks are not of
// the default 8 MiB (under qemu-user, the main thread's stack is one more,
// of 8 MiB and a little). A thread that has touched half of its stack,
// beyond what every thread touches, fails the test: the margin that the
// size of the HTTP threads' stacks keeps.
//
// The figures of docs/performance.md, per build:
//   ctest --test-dir build-test -L stack --verbose
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "process/device_command_test.h"
#include "process/http_exchange.h"
#include "process/thread_stacks.h"
#include "support/test_files.h"

namespace tool {
namespace testing {
namespace {

constexpr std::size_t kBodyLimit = 64 * 1024;

struct Request {
  std::string body;
  // A text that the reply holds.
  std::string answer;
};

// What one service is asked, with the stand-in's devices that answer.
struct StackUseCase {
  const Deliverable* deliverable;
  std::vector<std::string> devices;
  // Requests that reach the devices, each answered with SUCCESS.
  std::vector<std::string> deviceRequests;
  // The check of the first of them: its requestData is made deep and large.
  std::string check;
};

void PrintTo(const StackUseCase& useCase, std::ostream* out) {
  *out << useCase.deliverable->name;
}

std::string Km50Check(const std::string& channel, const std::string& protocol,
                      const std::string& address, const std::string& param) {
  return CommandRequest("CheckConnectionForKM50",
                        RequestItems({channel, protocol, "3", address, param}));
}

std::string Scan(const std::string& command, const std::string& items) {
  return CommandRequest(command, "<requestData>" + items + "</requestData>");
}

const StackUseCase kCases[] = {
    {&kSkylet,
     {"1:weather:3:2:0"},
     {CheckRequest("1", "2", "3", "0"), UpdateRequest("2", "3", "0"),
      Scan("ScanForWeatherSensor", "<item x=\"1\">1</item>")},
     CheckRequest("1", "2", "3", "0")},
    {&kWattlet,
     {"1:km50:compoway:3:3:3", "2:km50:modbus:17:3:4"},
     {Km50Check("1", "0", "3", "3"), Km50Check("2", "1", "17", "4"),
      CommandRequest("UpdateSettingsForKM50", RequestItems({"3", "3", "4"})),
      Scan("ScanForKM50", "<item x=\"1\">1</item><item x=\"2\">0</item>")},
     Km50Check("1", "0", "3", "3")},
};

// `request` with `inside` added to the end of its requestData.
std::string WithInRequestData(const std::string& request,
                              const std::string& inside) {
  std::string text = request;
  text.insert(text.find("</requestData>"), inside);
  return text;
}

std::string Nested(std::size_t levels) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += "<a>";
  for (std::size_t i = 0; i < levels; ++i) text += "</a>";
  return text;
}

// `request` with a chain of entities `last` + 1 deep before it, whose
// innermost is "x"; the chain is referred to in an attribute and in the
// text of an element inside the requestData.
std::string WithEntityChain(const std::string& request, int last) {
  std::string doctype = "<!DOCTYPE commandRequest [<!ENTITY e0 \"x\">";
  for (int i = 1; i <= last; ++i) {
    doctype += "<!ENTITY e" + std::to_string(i) + " \"&e" +
               std::to_string(i - 1) + ";\">";
  }
  const std::string reference = "&e" + std::to_string(last) + ";";
  return doctype + "]>" +
         WithInRequestData(request,
                           "<a b=\"" + reference + "\">" + reference + "</a>");
}

// `head` followed by as many unclosed levels as fit in a body.
std::string Unclosed(const std::string& head) {
  std::string text = head;
  while (text.size() + 3 <= kBodyLimit) text += "<a>";
  return text;
}

// `request` filled up to the body limit with items that name no tag.
std::string Filled(const std::string& request) {
  const std::string item = "<item x=\"9\">0</item>";
  const std::size_t room = kBodyLimit - request.size();
  std::string items;
  while (items.size() + item.size() <= room) items += item;
  return WithInRequestData(request, items);
}

class HttpStackUseTest : public DeviceCommandTest,
                         public ::testing::WithParamInterface<StackUseCase> {
 protected:
  HttpStackUseTest() : DeviceCommandTest(*GetParam().deliverable) {}
};

TEST_P(HttpStackUseTest, HeaviestRequestsUseLessThanHalfOfEachStack) {
  const StackUseCase& useCase = GetParam();
  // Every level logged, to files so small that the HTTP threads roll them
  // over as they log the requests.
  StartStandIn(useCase.devices);
  WriteFile(ServiceSandbox::SettingsFilePath(),
            SettingsXml({{"LogLevel", "0"},
                         {"EnableLogBufferedIO", "0"},
                         {"LoggerLogMaxFileSize", "2KB"},
                         {"LoggerLogMaxRollIndex", "3"}}));
  StartAndAwait(*useCase.deliverable, kSdcardHome);
  const std::string& check = useCase.check;
  // The root and requestData are two of the 64 levels the service accepts.
  std::vector<Request> requests = {
      {WithInRequestData(check, Nested(62)), "SUCCESS"},
      {WithEntityChain(check, 63), "SUCCESS"},
      {Filled(check), "SUCCESS"},
      {Filled(WithInRequestData(check, Nested(62))), "SUCCESS"},
      {WithInRequestData(check, Nested(63)), "nested deeper than 64"},
      {WithEntityChain(check, 64), "nested deeper than 64"},
      {Unclosed("<commandRequest id=\"1\"><command>C</command>"),
       "nested deeper than 64"},
      {"<commandRequest id=\"1\"><command>C</command></x>",
       "SAXParseException"},
      {"<commandRequest id=\"1\"><command>No</command></commandRequest>",
       "command not found."},
  };
  for (const std::string& request : useCase.deviceRequests) {
    requests.push_back({request, "SUCCESS"});
  }
  for (const Request& request : requests) {
    ASSERT_LE(request.body.size(), kBodyLimit);
    const std::string reply = Post(request.body, std::chrono::seconds(10));
    EXPECT_NE(reply.find(request.answer), std::string::npos)
        << request.body.substr(0, 200) << "\n"
        << reply;
  }

  // Every thread touches the top of its stack mapping, where glibc keeps
  // the thread's control block and static TLS (ThreadSanitizer's own is
  // some 770 KiB), and its first frames: the least touched stack shows
  // that much, and each stack's margin is counted below it.
  const std::vector<ThreadStack> stacks = ThreadStacks(process_->Pid());
  ASSERT_FALSE(stacks.empty());
  long leastKiB = stacks.front().residentKiB;
  for (const ThreadStack& stack : stacks) {
    leastKiB = std::min(leastKiB, stack.residentKiB);
  }
  // Per size of stack: how many threads have one, and the most touched.
  std::map<long, std::pair<int, long>> bySize;
  for (const ThreadStack& stack : stacks) {
    auto& [threads, deepestKiB] = bySize[stack.sizeKiB];
    ++threads;
    deepestKiB = std::max(deepestKiB, stack.residentKiB);
    EXPECT_LT(stack.residentKiB - leastKiB, (stack.sizeKiB - leastKiB) / 2)
        << "a stack of " << stack.sizeKiB << " KiB";
  }
  const char* name = useCase.deliverable->name;
  std::printf("%s thread stacks: least touched %ld KiB\n", name, leastKiB);
  RecordProperty("LeastTouchedKiB", std::to_string(leastKiB));
  for (const auto& [sizeKiB, use] : bySize) {
    std::printf(
        "%s thread stacks of %ld KiB: %d, deepest %ld KiB touched, %ld KiB "
        "beyond the least touched\n",
        name, sizeKiB, use.first, use.second, use.second - leastKiB);
    RecordProperty("Stack" + std::to_string(sizeKiB) + "KiBDeepestKiB",
                   std::to_string(use.second));
  }
}

INSTANTIATE_TEST_SUITE_P(Services, HttpStackUseTest,
                         ::testing::ValuesIn(kCases), [](const auto& info) {
                           return std::string(info.param.deliverable->name);
                         });

}  // namespace
}  // namespace testing
}  // namespace tool
