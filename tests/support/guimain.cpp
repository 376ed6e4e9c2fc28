// main for the GUI tests: Qt's offscreen platform, a CUPS server that does not exist (unless
// FERN_TEST_CUPS_SERVER names one) so that no test reaches a real printer, the QApplication,
// then every test. The locale is the environment's: ctest runs each test under several, and
// a test that expects one sets it itself (scopedlocale.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
  // Also when ctest lists the tests, which it does without the test environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* cups = std::getenv("FERN_TEST_CUPS_SERVER");
  setenv("CUPS_SERVER", cups != nullptr ? cups : "/nonexistent/fern-test-cups.sock", 1);
  QApplication app(argc, argv);
  ui::App().Initialize();
  ui::App().WaitForStartThreads();  // the tests set environment variables
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
