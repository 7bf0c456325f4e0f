/*
 * Runs one program through posix_spawn in a process group of its own, with its standard input and
 * output on /dev/null and its standard error in the object's temporary file, and reaps it with
 * waitpid. Start sets pid_; Exited, Stop and the destructor read it and set it back to -1 once the
 * child is reaped, recording status_ as they do. Stop moves from SIGTERM to SIGKILL when the grace
 * runs out, so it returns only once the child is gone.
 */
#include "setlet/child_process.h"

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/StreamCopier.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

// The child gets setlet's own environment through this.
extern char** environ;

namespace tool::setlet {
namespace {

// How often Stop polls Exited during the grace, so Stop can overrun its grace by about this much.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kDestructorGrace = std::chrono::seconds(2);

}  // namespace

ChildProcess::ChildProcess(std::string path, std::vector<std::string> arguments)
    : path_(std::move(path)), arguments_(std::move(arguments)) {}

ChildProcess::~ChildProcess() { Stop(kDestructorGrace); }

bool ChildProcess::Start(std::string* error) {
  // argv[0] is the path itself; the pointers stay valid because path_ and arguments_ are const
  // members that outlive the spawn.
  std::vector<char*> argv = {const_cast<char*>(path_.c_str())};
  for (const std::string& argument : arguments_) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // posix_spawn needs a null-terminated argv.
  argv.push_back(nullptr);

  // Poco::Process cannot give a child a process group of its own;
  // posix_spawn can.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY,
                                   0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY,
                                   0);
  // Mode 0600 limits the file to its owner; O_TRUNC starts it empty for this run.
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO,
                                   stderrFile_.path().c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 makes the child the leader of a new group whose id is its own pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  // Signals that setlet's own starter ignored or blocked (nohup, a
  // script's background job) must still stop the child.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // Back to default dispositions, so the SIGTERM that Stop sends ends the child.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // The attributes above take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP |
                                            POSIX_SPAWN_SETSIGMASK |
                                            POSIX_SPAWN_SETSIGDEF);
  const int result = posix_spawn(&pid_, path_.c_str(), &files, &attributes,
                                 argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns its error number instead of setting errno. pid_ is reset so that Exited
  // and Stop treat the child as never started.
  if (result != 0) {
    pid_ = -1;
    *error = "cannot run " + path_ + ": " + std::strerror(result);
    return false;
  }
  return true;
}

bool ChildProcess::Exited() {
  // -1 means never started or already reaped.
  if (pid_ <= 0) return true;
  int status = 0;
  const pid_t reaped = waitpid(pid_, &status, WNOHANG);
  // With WNOHANG, 0 means the child still runs.
  if (reaped == 0) return false;
  // A waitpid error leaves status_ unchanged but still forgets the pid. A child ended by SIGTERM
  // (15) gives 143.
  if (reaped == pid_) {
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  pid_ = -1;
  return true;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (Exited()) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!Exited()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // pid_ is still set because Exited returned false. The blocking waitpid reaps the child
      // after SIGKILL, which cannot be caught.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = 128 + SIGKILL;
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string ChildProcess::ErrorText() const {
  std::string text;
  try {
    // This can run while the child still writes; it reads whatever the file holds now.
    Poco::FileInputStream in(stderrFile_.path());
    Poco::StreamCopier::copyToString(in, text);
  } catch (const Poco::Exception&) {
    // Nothing written yet: the file was never made.
  }
  return text;
}

}  // namespace tool::setlet
