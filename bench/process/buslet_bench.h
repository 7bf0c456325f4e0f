#ifndef TOOL_BENCH_PROCESS_BUSLET_BENCH_H_
#define TOOL_BENCH_PROCESS_BUSLET_BENCH_H_

#include <vector>

namespace tool {
namespace bench {

// Buslet's part of the process-level benchmark: the real Buslet executable
// in fresh fixed directories, channel 1 on a pseudo-terminal whose far end
// answers every request at once (PtyResponder), driven with command records
// on its socket. Measures what Buslet adds to an exchange beyond the line's
// own times, what ending a reply at its known length saves against the gap
// (channel 3, a pty of its own), what it adds through a transparent
// converter (channel 2, a TcpResponder on the loopback), its wake-ups while
// idle after start and after records, and its resident memory against a
// program that only loads the libraries it links.

struct BusletBenchOptions {
  int exchanges = 200;   // timed command records
  int idleSeconds = 10;  // each of the two idle windows
  // A few records and the memory figures only: no timing, no idle windows.
  bool memoryOnly = false;
};

// Round trips of one line speed on two channels with the default gap, whose
// devices answer at once: a reply that ends at the gap, and one that ends at
// the length its request implies.
struct FramingFigures {
  int baudRate = 0;
  std::vector<double> gapEndedMs;
  std::vector<double> lengthEndedMs;
};

// The figures of one run. Times are in milliseconds, memory in KiB; a
// figure that was not measured stays negative or empty.
struct BusletFigures {
  // Per timed exchange: the round trip on the socket, the device's own time
  // on its side of the pty, the round trip less the gap and the device's
  // time, the time Buslet adds (the round trip less the gap and the longer
  // of the request's time on the line, which Buslet waits out, and the
  // device's time, which passes meanwhile), and of that the part before the
  // request reaches the device.
  std::vector<double> roundTripMs;
  std::vector<double> deviceMs;
  std::vector<double> lessGapAndDeviceMs;
  std::vector<double> addedMs;
  std::vector<double> beforeLineMs;
  int requestBytes = 0;
  int baudRate = 0;
  double requestLineMs = 0;  // the request's time on the line
  double gapMs = 0;
  // Voluntary context switches of all of Buslet's threads over an idle
  // window right after start, and over one after the records.
  long idleSwitchesAfterStart = -1;
  long idleSwitchesAfterRecords = -1;
  int idleThreads = -1;
  int records = 0;       // command records answered in all, warm-up included
  long startKiB = -1;    // resident, idle after start
  long recordsKiB = -1;  // resident, idle after the records
  long privateKiB = -1;  // of that, not shared with other processes
  long floorKiB = -1;    // the library floor program, at the same moment
  std::vector<long> kiBByPart;          // Buslet, in the order of MemoryParts()
  std::vector<long> floorKiBByPart;     // the library floor program
  std::vector<FramingFigures> framing;  // by line speed; none memory-only
  // The echoed request through a converter on the loopback, and on a pty:
  // the time added beyond the device (and the pty's line time).
  std::vector<double> converterAddedMs;
  std::vector<double> ttyEchoAddedMs;
};

// Runs Buslet from `executable` (testing::ServiceProcess::OpenExecutable)
// inside a fresh testing::ServiceSandbox; the caller must have entered the
// private namespaces. False, said on stderr, when Buslet did not start,
// answered a record wrongly or did not stop in order.
bool MeasureBuslet(int executable, const BusletBenchOptions& options,
                   BusletFigures* figures);

// Prints the figures as a Markdown table, then the memory by mapping.
void ReportBuslet(const BusletBenchOptions& options,
                  const BusletFigures& figures);

}  // namespace bench
}  // namespace tool

#endif  // TOOL_BENCH_PROCESS_BUSLET_BENCH_H_
