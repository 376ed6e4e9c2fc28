// Puts a test under one locale and gives the previous one back at its end: the C library's
// (what printf and strtod follow), the environment's LC_ALL (what a child process starts
// with) and, in Qt tests, Qt's default locale (where the program takes the user's regional
// settings from). ctest runs every test under en_US, de_DE and C; a test whose expectations
// belong to one locale sets it with this.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#ifdef QT_CORE_LIB
#include <QLocale>
#endif

namespace testsupport {

class ScopedLocale {
 public:
  // `name` as the C library knows it: "en_US.UTF-8", "de_DE.UTF-8", "C".
  explicit ScopedLocale(const std::string& name) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    if (current != nullptr) cLocale_ = current;
    if (const char* env = std::getenv("LC_ALL")) env_ = env;
    if (std::setlocale(LC_ALL, name.c_str()) == nullptr)
      ADD_FAILURE() << "the locale " << name << " is not installed (scripts/setup makes it)";
    setenv("LC_ALL", name.c_str(), 1);
#ifdef QT_CORE_LIB
    qtDefault_ = QLocale();
    const std::string qtName = name.substr(0, name.find('.'));
    QLocale::setDefault(qtName == "C" || qtName == "POSIX"
                            ? QLocale::c()
                            : QLocale(QString::fromStdString(qtName)));
#endif
  }
  ~ScopedLocale() {
#ifdef QT_CORE_LIB
    QLocale::setDefault(qtDefault_);
#endif
    if (env_)
      setenv("LC_ALL", env_->c_str(), 1);
    else
      unsetenv("LC_ALL");
    if (!cLocale_.empty()) std::setlocale(LC_ALL, cLocale_.c_str());
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::string cLocale_;
  std::optional<std::string> env_;
#ifdef QT_CORE_LIB
  QLocale qtDefault_;
#endif
};

}  // namespace testsupport
