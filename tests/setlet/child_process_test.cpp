// A child deaf to SIGTERM is killed once its grace has passed.
#include "setlet/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace tool::setlet {
namespace {

TEST(ChildProcessTest, KillsAChildThatOutlastsItsGrace) {
  ChildProcess child("/bin/sh",
                     {"-c", "trap '' TERM; echo ready >&2; exec sleep 5"});
  std::string error;
  ASSERT_TRUE(child.Start(&error)) << error;
  // SIGTERM before the trap would end it at once.
  for (int i = 0; i < 1000 && child.ErrorText().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child.Stop(std::chrono::milliseconds(100));
  EXPECT_EQ(child.Status(), 128 + SIGKILL);
}

}  // namespace
}  // namespace tool::setlet
