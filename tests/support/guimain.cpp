// main for the GUI tests: Qt's offscreen platform, a fixed locale (en_US: "$1,250.00",
// "12/1/26", unless FERN_TEST_LOCALE names another), a CUPS server that does not exist (unless
// FERN_TEST_CUPS_SERVER names one) so that no test reaches a real printer, the QApplication, then
// every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/application.h"

int main(int argc, char** argv) {
  // Also when ctest lists the tests, which it does without the test environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // FERN_TEST_LOCALE: a test that runs itself again under another locale names it here.
  const char* locale = std::getenv("FERN_TEST_LOCALE");
  if (locale == nullptr || *locale == '\0') locale = "en_US.UTF-8";
  setenv("LC_ALL", locale, 1);
  setenv("LANG", locale, 1);
  const char* cups = std::getenv("FERN_TEST_CUPS_SERVER");
  setenv("CUPS_SERVER", cups != nullptr ? cups : "/nonexistent/fern-test-cups.sock", 1);
  QApplication app(argc, argv);
  ui::App().Initialize();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
