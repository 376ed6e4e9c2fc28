// One QApplication for every test of this executable, on Qt's offscreen platform. Printing
// goes to a CUPS server that does not exist unless a test names one, so no test ever
// reaches a real printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("FERN_TEST_CUPS_SERVER"))
      qputenv("CUPS_SERVER", "/nonexistent/fern-test-cups.sock");
    else
      qputenv("CUPS_SERVER", qgetenv("FERN_TEST_CUPS_SERVER"));
    static int argc = 1;
    static char name[] = "test_report";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
