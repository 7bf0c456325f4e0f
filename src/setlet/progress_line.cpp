#include "setlet/progress_line.h"

#include <unistd.h>

namespace tool::setlet {
namespace {

// Erases from the cursor to the end of the line: a shorter text leaves no
// tail of the longer one before it.
constexpr char kEraseToEnd[] = "\033[K";

}  // namespace

ProgressLine::ProgressLine(int fd) : fd_(fd), enabled_(isatty(fd) == 1) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Show(const std::string& text) {
  if (!enabled_) return;
  Write("\r" + text + kEraseToEnd);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  Write(std::string("\r") + kEraseToEnd);
  shown_ = false;
}

void ProgressLine::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    // A terminal that went away takes no more progress.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tool::setlet
