// Starts through ui::ProgramMain as the program does, then prints whether that start read the
// font configuration before the application object existed, and the face and size each font
// the forms name resolves to. fontconfig_test.cpp runs it under environments that take
// either way.
#include <QFont>
#include <QFontInfo>
#include <QString>
#include <cstdio>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
  return ui::ProgramMain(argc, argv, [] {
    ui::App().Initialize();
    ui::App().WaitForStartThreads();
    std::printf("aside %d\n", ui::FontConfigurationReadAside() ? 1 : 0);
    for (const char* family : {"MS Sans Serif", "Arial", "Courier New", ""}) {
      QFont font = *family != '\0' ? QFont(QString::fromLatin1(family)) : QFont();
      font.setPixelSize(11);
      const QFontInfo info(font);
      std::printf("'%s' %s %d %d\n", family, qPrintable(info.family()), info.pixelSize(),
                  info.weight());
    }
  });
}
