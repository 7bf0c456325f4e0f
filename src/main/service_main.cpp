#include "main/service_main.h"

#include <clocale>
#include <csignal>

#include "log/logger_log.h"
#include "log/stop_signals.h"
#include "main/run_service.h"
#include "main/tool_manager.h"

namespace {

// Runs inside the signal: logging, joining and freeing would not be safe
// here, so the stop itself is left to the main loop.
void OnStopSignal(int) { tool::ToolManager::RequestStop(); }

}  // namespace

namespace tool {

int ServiceMain(const ProductProfile& profile) {
  std::setlocale(LC_CTYPE, "");
  StopSignals::Install(OnStopSignal);
  const int status = RunService(ToolManager::GetInstance(profile));
  // Writes out what is still buffered before the process ends.
  LoggerLog::Shutdown();
  return status;
}

}  // namespace tool
