// setlet: finds, checks and sets up the weather sensor or the KM50 through
// the device-setting service on port 8084.
#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

#include "setlet/service_client.h"
#include "setlet/setlet_app.h"

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) { interrupted = true; }

}  // namespace

int main(int argc, char** argv) {
  // SA_RESTART: a request under way goes on to its reply; the run stops at
  // its next safe point.
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  tool::setlet::ServiceClient client;
  tool::setlet::SetletApp app(client, interrupted);
  return app.Run(std::vector<std::string>(argv + 1, argv + argc));
}
