#ifndef TOOL_BENCH_PROCESS_SETLET_BENCH_H_
#define TOOL_BENCH_PROCESS_SETLET_BENCH_H_

#include <string>
#include <vector>

namespace tool {
namespace bench {

// setlet's part of the process-level benchmark: the real setlet executable
// against the real Skylet or Wattlet and the stand-in, whose unanswered
// probes wait out a line's silence (500 ms) or the shorter line time-out
// that setlet asks for (100 ms). Times setlet's find of one device on
// channel 1 placed where the scan's round order meets it first and last
// among the addresses up to 10, and Skylet's whole setup from the last
// placement. Each last-placement find is compared with one request of the
// service's own scan over the same channels, line settings and addresses,
// posted directly: the difference is what setlet adds.

struct SetletBenchOptions {
  // One find of two probes per service instead of the placements: that
  // everything builds, runs and prints, in a few seconds.
  bool quick = false;
};

// Opened by testing::ServiceProcess::OpenExecutable before the sandbox.
struct SetletExecutables {
  int skylet = -1;
  int wattlet = -1;
  int setlet = -1;
};

// One setlet run and, where compared, the service's own scan of the same
// channels, line settings and addresses.
struct SetletRow {
  std::string what;
  // setlet's wall time, exec to exit, in seconds.
  double setletSeconds = -1;
  // setlet's probes over all channels and its scan requests.
  int probes = 0;
  int requests = 0;
  // The direct scan's HTTP exchange in seconds and its probes; negative
  // seconds when this row is not compared.
  double scanSeconds = -1;
  int scanProbes = 0;
  // setlet's goal in seconds, 0 for none, and whether the row holds the
  // goal on what setlet adds to the scan.
  double goalSeconds = 0;
  bool addedGoal = false;
};

struct SetletFigures {
  std::vector<SetletRow> rows;
};

// Runs each placement in a fresh testing::ServiceSandbox, each setlet run
// and each direct scan against a freshly started stand-in and service; the
// caller must have entered the private namespaces. setlet's state file goes
// to the sandbox's /tmp. False, said on stderr, when a process did not
// start or stop in order, setlet did not end with status 0 and the device
// placed, or a scan did not find it.
bool MeasureSetlet(const SetletExecutables& executables,
                   const SetletBenchOptions& options, SetletFigures* figures);

// Prints the rows as a Markdown table, with each goal met or missed.
void ReportSetlet(const SetletBenchOptions& options,
                  const SetletFigures& figures);

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_SETLET_BENCH_H_
