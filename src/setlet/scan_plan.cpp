/*
 * Builds the ordered scan requests for one channel of a find. Lists left empty in FindOptions take
 * per-service default tables. Each protocol's addresses are filtered from the given list or
 * generated from its range, then split into rounds of blocks, and every protocol, baud and param
 * combination shares those rounds. ForChannel emits round 0 of every line setting before round 1
 * of any, and ListText writes the lists compactly.
 */
#include "setlet/scan_plan.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "rs485/device_line_tables.h"

namespace tool::setlet {
namespace {

constexpr int kDefaultChannels[] = {1, 2, 3};
constexpr int kBlockSize = 10;
// Rounds after the first take the addresses above this.
constexpr int kFirstRoundLast = 10;

// Returns `given` as it is when it has entries, else a copy of the whole fixed table; the array
// reference keeps N, so no element of the table is lost.
template <typename T, std::size_t N>
std::vector<int> Or(const std::vector<int>& given, const T (&fallback)[N]) {
  return given.empty()
             ? std::vector<int>(std::begin(fallback), std::end(fallback))
             : given;
}

// The addresses of one protocol in their order: as given within the
// protocol's range, else the whole range with node 0 last.
std::vector<int> Addresses(const std::vector<int>& given, SettingRange range) {
  std::vector<int> addresses;
  if (!given.empty()) {
    std::copy_if(given.begin(), given.end(), std::back_inserter(addresses),
                 [&](int a) { return a >= range.min && a <= range.max; });
    return addresses;
  }
  // Generated addresses start at 1 even when the range starts at 0, and node 0 is appended last: a
  // range 0..3 gives 1,2,3,0. Given addresses keep their order and lose those outside the range;
  // if none is inside, the protocol adds no request.
  for (int address = std::max(range.min, 1); address <= range.max; ++address) {
    addresses.push_back(address);
  }
  if (range.min == 0) addresses.push_back(0);
  return addresses;
}

// The blocks of each round: the first round's up to 10 addresses at a time.
std::vector<std::vector<std::vector<int>>> Rounds(
    const std::vector<int>& addresses) {
  std::vector<int> first;
  std::vector<int> rest;
  // Addresses up to 10, node 0 included, form the first round, which may hold several blocks. The
  // others form one block per later round: 1..25 then 0 gives {1..10},{0}, then {11..20}, then
  // {21..25}.
  for (int address : addresses) {
    (address <= kFirstRoundLast ? first : rest).push_back(address);
  }
  auto blocks = [](const std::vector<int>& list, std::size_t from,
                   std::size_t to) {
    std::vector<std::vector<int>> result;
    for (std::size_t i = from; i < to; i += kBlockSize) {
      result.emplace_back(list.begin() + i,
                          list.begin() + std::min(to, i + kBlockSize));
    }
    return result;
  };
  std::vector<std::vector<std::vector<int>>> rounds;
  if (!first.empty()) rounds.push_back(blocks(first, 0, first.size()));
  for (std::size_t i = 0; i < rest.size(); i += kBlockSize) {
    rounds.push_back(blocks(rest, i, std::min(rest.size(), i + kBlockSize)));
  }
  return rounds;
}

}  // namespace

std::vector<int> ScanPlan::Channels(const FindOptions& options) {
  return Or(options.channels, kDefaultChannels);
}

std::vector<ScanRequest> ScanPlan::ForChannel(Service service,
                                              const FindOptions& options,
                                              int channel) {
  struct Line {
    DeviceSettings settings;
    std::vector<std::vector<std::vector<int>>> rounds;
  };
  std::vector<Line> lines;
  const bool skylet = service == Service::kSkylet;
  // Skylet always scans Modbus alone and ignores the protocol list; only Wattlet's CompoWay
  // protocol uses the CompoWay/F address range.
  const std::vector<int> protocols =
      skylet ? std::vector<int>{kModbus}
             : Or(options.protocols, wattlet::kScanProtocolOrder);
  const std::vector<int> bauds =
      skylet ? Or(options.bauds, skylet::kScanBaudrateOrder)
             : Or(options.bauds, wattlet::kScanBaudrateOrder);
  const std::vector<int> params =
      skylet ? Or(options.params, skylet::kScanParamOrder)
             : Or(options.params, wattlet::kScanParamOrder);
  for (int protocol : protocols) {
    const auto rounds =
        Rounds(Addresses(options.addresses, !skylet && protocol == kCompoway
                                                ? kCompowayF.addressRange
                                                : kModbusRtu.addressRange));
    for (int baud : bauds) {
      for (int param : params) {
        lines.push_back({{channel, 0, baud, param, protocol}, rounds});
      }
    }
  }
  std::vector<ScanRequest> requests;
  // The order is round-major: round n of every line setting comes before round n+1 of any. The
  // loop ends at the first round that no line setting reaches, so a plan with no lines or no
  // addresses returns no requests.
  for (std::size_t round = 0;; ++round) {
    bool any = false;
    for (const Line& line : lines) {
      if (round >= line.rounds.size()) continue;
      any = true;
      const int timeout = options.lineTimeoutMs > 0
                              ? options.lineTimeoutMs
                              : DefaultLineTimeoutMs(service, line.settings);
      for (const std::vector<int>& block : line.rounds[round]) {
        requests.push_back({line.settings, block, timeout});
      }
    }
    if (!any) return requests;
  }
}

// Collapses runs of ascending consecutive values, so {1,2,3,5,7,8} gives "1-3,5,7-8". Values are
// not sorted first, and an empty list gives empty text.
std::string ListText(const std::vector<int>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(values[i]);
    if (j > i) text += "-" + std::to_string(values[j]);
    i = j + 1;
  }
  return text;
}

}  // namespace tool::setlet
