#ifndef TOOL_SETLET_PROGRESS_LINE_H_
#define TOOL_SETLET_PROGRESS_LINE_H_

#include <string>

namespace tool::setlet {

// One line of progress on a terminal, redrawn in place with a carriage
// return and cleared at the end. Writes nothing when the descriptor is not
// a terminal. Not thread-safe: one thread draws.
class ProgressLine {
 public:
  // `fd` stays the caller's.
  explicit ProgressLine(int fd);
  // Clears a line still shown.
  ~ProgressLine();

  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(const std::string& text);
  void Clear();

 private:
  void Write(const std::string& bytes);

  const int fd_;
  const bool enabled_;
  bool shown_ = false;
};

}  // namespace tool::setlet

#endif  // TOOL_SETLET_PROGRESS_LINE_H_
