// Opens the executables, then moves the whole test program into private
// mount and network namespaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process/buslet_process.h"
#include "process/service_process.h"
#include "process/service_sandbox.h"
#include "process/service_test.h"
#include "process/stand_in_process.h"

// The exit status is gtest's unless the setup below fails.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (as the build does) needs no sandbox.
  if (!::testing::GTEST_FLAG(list_tests)) {
    using tool::testing::ServiceProcess;
    // Each executable is opened before the namespaces are entered; a negative descriptor means it
    // could not be opened.
    tool::testing::skyletExecutable =
        ServiceProcess::OpenExecutable(SKYLET_PATH);
    tool::testing::wattletExecutable =
        ServiceProcess::OpenExecutable(WATTLET_PATH);
    tool::testing::standInExecutable =
        ServiceProcess::OpenExecutable(STAND_IN_PATH);
    tool::testing::busletExecutable =
        ServiceProcess::OpenExecutable(BUSLET_PATH);
    tool::testing::setletExecutable =
        ServiceProcess::OpenExecutable(SETLET_PATH);
    // Any single failure ends the program with status 1 before a test runs.
    if (tool::testing::skyletExecutable < 0 ||
        tool::testing::wattletExecutable < 0 ||
        tool::testing::standInExecutable < 0 ||
        tool::testing::busletExecutable < 0 ||
        tool::testing::setletExecutable < 0) {
      std::fprintf(stderr, "cannot open %s, %s, %s, %s or %s\n", SKYLET_PATH,
                   WATTLET_PATH, STAND_IN_PATH, BUSLET_PATH, SETLET_PATH);
      return 1;
    }
    std::string error;
    // Per the message, this fails without root; error then carries the reason.
    if (!tool::testing::ServiceSandbox::EnterPrivateNamespaces(&error)) {
      std::fprintf(stderr, "process tests need root: %s\n", error.c_str());
      return 1;
    }
  }
  // Also reached when only listing tests, with nothing opened and no sandbox entered.
  return RUN_ALL_TESTS();
}
