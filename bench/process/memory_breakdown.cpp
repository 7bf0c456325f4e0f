/*
 * Sorts each mapping of a process into a fixed list of parts and sums the resident KiB of each
 * part. ReadMemoryUse gets the mappings from testing::ProgramMappings and the stack start
 * addresses from testing::ThreadStacks. PartOf then picks each mapping's part from its file name,
 * or from whether its start is a thread stack's start. MemoryParts names the parts in the same
 * index order as the sums.
 */
#include "process/memory_breakdown.h"

#include <cstdint>
#include <set>
#include <utility>

#include "process/process_mappings.h"
#include "process/thread_stacks.h"

namespace tool {
namespace bench {
namespace {

// The libraries shown one by one; each other shared object is summed.
constexpr const char* kLibraries[] = {
    "libPocoFoundation", "libPocoNet", "libPocoXML", "liblog4cxx",
    "libstdc++",         "libc",       "libexpat",
};
constexpr std::size_t kLibraryCount = sizeof kLibraries / sizeof kLibraries[0];
// The parts after the libraries.
constexpr std::size_t kProgram = 0;
constexpr std::size_t kFirstLibrary = 1;
// Index 0 is the program, 1 to 7 are the listed libraries, 8 is the other libraries, 9 is the
// stacks and 10 is the anonymous memory, so there are 11 parts. MemoryParts must name them in this
// order.
constexpr std::size_t kOtherLibraries = kFirstLibrary + kLibraryCount;
constexpr std::size_t kStacks = kOtherLibraries + 1;
constexpr std::size_t kAnonymous = kStacks + 1;
constexpr std::size_t kPartCount = kAnonymous + 1;

std::size_t PartOf(const std::string& path, bool threadStack,
                   const std::string& program) {
  // With no slash, rfind returns npos, and npos + 1 wraps to 0, so the whole path becomes the
  // name.
  const std::string name = path.substr(path.rfind('/') + 1);
  if (!program.empty() && name == program) return kProgram;
  const std::size_t so = name.find(".so");
  // Only absolute paths that contain ".so" count as libraries; for example, "/usr/lib/libexpat.so"
  // has the stem "libexpat" and goes to part 7.
  if (!path.empty() && path[0] == '/' && so != std::string::npos) {
    const std::string stem = name.substr(0, so);
    for (std::size_t i = 0; i < kLibraryCount; ++i) {
      if (stem == kLibraries[i]) return kFirstLibrary + i;
    }
    return kOtherLibraries;
  }
  // "[stack]" is the main thread's stack; the other threads' stacks are unnamed mappings,
  // recognised only by their start address.
  if (path == "[stack]") return kStacks;
  if (threadStack) return kStacks;
  return kAnonymous;
}

}  // namespace

const std::vector<std::string>& MemoryParts() {
  static const std::vector<std::string> parts = [] {
    std::vector<std::string> names = {"the program"};
    for (const char* library : kLibraries) names.push_back(library);
    names.push_back("other shared libraries");
    names.push_back("thread stacks");
    names.push_back("heap and other anonymous memory");
    return names;
  }();
  return parts;
}

MemoryUse ReadMemoryUse(pid_t pid, const std::string& program) {
  MemoryUse use;
  const std::vector<testing::ProcessMapping> mappings =
      testing::ProgramMappings(pid);
  // With no mappings, residentKiBByPart stays empty, which ReportMemoryParts treats as missing
  // figures.
  if (mappings.empty()) return use;
  // The threads' stacks are of more than one size: the HTTP server's
  // threads have smaller ones than the default.
  std::set<std::uint64_t> stackStarts;
  for (const testing::ThreadStack& stack : testing::ThreadStacks(pid)) {
    stackStarts.insert(stack.start);
  }
  std::vector<long> kib(kPartCount, 0);
  for (const testing::ProcessMapping& mapping : mappings) {
    // A mapping whose start equals a thread stack's start counts as a stack even when it has no
    // name.
    kib[PartOf(mapping.path, stackStarts.count(mapping.start) != 0, program)] +=
        mapping.residentKiB;
    use.privateKiB += mapping.privateKiB;
  }
  use.residentKiBByPart = std::move(kib);
  return use;
}

}  // namespace bench
}  // namespace tool
