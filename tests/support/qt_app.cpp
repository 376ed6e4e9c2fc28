// A QApplication for the whole test program, made before the first test and gone after the
// last (gtest_main runs the tests).
#include <gtest/gtest.h>

#include <QApplication>

namespace {

class QtApplication : public testing::Environment {
 public:
  void SetUp() override { app_ = new QApplication(argc_, argv_); }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  int argc_ = 1;
  char name_[16] = "fernbook";
  char* argv_[2] = {name_, nullptr};
  QApplication* app_ = nullptr;
};

[[maybe_unused]] testing::Environment* const kQt =
    testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
