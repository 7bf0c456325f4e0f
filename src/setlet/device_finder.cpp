/*
 * Runs a find with one thread per channel; each thread sends its channel's planned scan requests
 * to the service one at a time, while the calling thread redraws progress. The threads share
 * result, next, progress and running under one mutex, plus a stop flag. The flag ends every
 * channel once a device is found (unless all is set), the service fails to answer, or it refuses.
 * The calling thread wakes at each redraw interval or whenever a thread ends, works out the worst
 * remaining time, calls onProgress with the lock released, and joins all threads before returning.
 */
#include "setlet/device_finder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tool::setlet {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// Beyond the block's own worst time: the service's connection set-up and
// the reply.
constexpr auto kReplyMargin = std::chrono::seconds(10);

// For example "channel 1 9600 8E1"; for Wattlet the protocol name comes after the channel.
std::string LineText(Service service, const DeviceSettings& line) {
  std::string text = "channel " + std::to_string(line.channel) + " ";
  if (service == Service::kWattlet) {
    text += line.protocol == kCompoway ? "CompoWay/F " : "Modbus ";
  }
  return text + std::to_string(BaudRate(service, line.baud)) + " " +
         FrameText(LineParams(service, line.param));
}

// One probe per address in the request.
int Probes(const ScanRequest& request) {
  return static_cast<int>(request.addresses.size());
}

}  // namespace

DeviceFinder::DeviceFinder(ServiceClient& client, Service service,
                           FindOptions options,
                           const std::atomic<bool>& interrupted)
    : client_(client),
      service_(service),
      options_(std::move(options)),
      interrupted_(interrupted) {}

FindResult DeviceFinder::Run(
    const std::function<void(const FindProgress&)>& onProgress) {
  const auto start = Clock::now();
  // All plans are built before any thread starts, and the threads only read them afterwards.
  const std::vector<int> channels = ScanPlan::Channels(options_);
  std::vector<std::vector<ScanRequest>> plans;
  FindResult result;
  for (int channel : channels) {
    plans.push_back(ScanPlan::ForChannel(service_, options_, channel));
    // result.channels, plans and next share one index per channel, in channel order.
    result.channels.push_back({channel, std::nullopt, {}, false});
    for (const ScanRequest& request : plans.back()) {
      result.plannedProbes += Probes(request);
    }
  }

  std::mutex mutex;
  std::condition_variable ended;
  std::atomic<bool> stop{false};
  // Counts the threads still searching; the redraw loop runs until it reaches zero.
  std::size_t running = channels.size();
  // Requests sent per channel, whether answered or not; also where the worst-case estimate
  // resumes.
  std::vector<std::size_t> next(channels.size(), 0);
  FindProgress progress;
  progress.probesPlanned = result.plannedProbes;

  auto search = [&](std::size_t index) {
    const std::vector<ScanRequest>& plan = plans[index];
    for (const ScanRequest& request : plan) {
      // Checked only between requests, so a request already sent runs to its reply or time-out.
      if (stop || interrupted_) break;
      {
        std::lock_guard<std::mutex> lock(mutex);
        progress.line = LineText(service_, request.line);
      }
      // For example, 10 addresses at 100 ms give 1 s plus the 10 s margin, 11 s.
      const auto timeout =
          std::chrono::milliseconds(Probes(request) * request.lineTimeoutMs) +
          kReplyMargin;
      // The channel is item 1 and the values are numbered from 2. For Skylet that makes baud 2,
      // addresses 3, param 4 and line time-out 6; Wattlet puts protocol at 2 and moves the rest up
      // by one. The empty value's item is left out.
      ServiceClient::Items items = {
          {"1", std::to_string(request.line.channel)}};
      std::vector<std::string> values = {std::to_string(request.line.baud),
                                         ListText(request.addresses),
                                         std::to_string(request.line.param), "",
                                         std::to_string(request.lineTimeoutMs)};
      if (service_ == Service::kWattlet) {
        values.insert(values.begin(), std::to_string(request.line.protocol));
      }
      // The budget item stays at its default: it outlasts any block.
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].empty())
          items.push_back({std::to_string(i + 2), values[i]});
      }
      CommandReply reply;
      const bool answered = client_.Post(
          service_ == Service::kSkylet ? "ScanForWeatherSensor" : "ScanForKM50",
          items, timeout, &reply);
      // The lock is held to the end of the loop body; each break releases it.
      std::lock_guard<std::mutex> lock(mutex);
      ChannelResult& channel = result.channels[index];
      // Counted before the outcome is known, so a failed or refused request still counts as sent.
      ++next[index];
      if (!answered) {
        result.serviceLost = true;
        stop = true;
        break;
      }
      if (reply.code != 0) {
        result.refusal = reply.message;
        stop = true;
        break;
      }
      channel.scans.push_back(
          {request, reply.probes, reply.seconds, !reply.devices.empty()});
      progress.probesDone += reply.probes;
      if (!reply.devices.empty()) {
        channel.found = reply.devices.front();
        // With all, only this channel ends; the others keep searching for their own devices.
        if (!options_.all) stop = true;
        break;
      }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // This also holds when the plan's last request found a device or failed, because next was
    // already advanced for it.
    result.channels[index].exhausted = next[index] == plan.size();
    --running;
    ended.notify_all();
  };

  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    threads.emplace_back(search, i);
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (running > 0) {
      progress.elapsedSeconds =
          std::chrono::duration<double>(Clock::now() - start).count();
      // At worst each channel goes through the rest of its plan.
      double worst = 0;
      for (std::size_t i = 0; i < plans.size(); ++i) {
        // A channel that found its device sends nothing more and adds nothing.
        if (result.channels[i].found) continue;
        double left = 0;
        for (std::size_t r = next[i]; r < plans[i].size(); ++r) {
          // For example, two requests left with 20 addresses each at 100 ms give 4 s. The channels
          // run in parallel, so the worst case is the largest channel's time, not the sum.
          left += Probes(plans[i][r]) * plans[i][r].lineTimeoutMs / 1000.0;
        }
        worst = std::max(worst, left);
      }
      progress.worstLeftSeconds = worst;
      const FindProgress snapshot = progress;
      // Released so the search threads are not held up while the caller redraws.
      lock.unlock();
      onProgress(snapshot);
      lock.lock();
      // A thread's notify_all cuts the wait short, so the loop notices at once when running
      // reaches zero.
      ended.wait_for(lock, kRedrawInterval);
    }
  }
  for (std::thread& thread : threads) thread.join();
  // Read after the join, so it reflects an interrupt that came during the last requests.
  result.interrupted = interrupted_;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result;
}

}  // namespace tool::setlet
