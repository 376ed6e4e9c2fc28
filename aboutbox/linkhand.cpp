// The hand cursor of the hyperlink label, drawn from the picture below.
#include "aboutbox/linkhand.h"

#include <QBitmap>
#include <QImage>

namespace {

// '#' black, '.' white, ' ' transparent. Rows below the hand are empty.
const char* const kHand[] = {
    "   ###",
    "  #...#",
    "  #...#",
    "  #...#",
    "  #...#",
    "  #...####",
    "  #...#...####",
    "  #...#...#...####",
    "  #...#...#...#...#",
    "  #...#...#...#...#",
    "  #...............#",
    "###...............#",
    "#..#..............#",
    "#...#.............#",
    " #................#",
    " #................#",
    "  #..............#",
    "   #.............#",
    "   #............#",
    "    #...........#",
    "    #...........#",
    "    #############",
};

}  // namespace

QCursor LinkHandCursor() {
  // Monochrome images whose index 1 is Qt::color1: black in the picture, opaque in the mask.
  QImage picture(32, 32, QImage::Format_MonoLSB);
  QImage mask(32, 32, QImage::Format_MonoLSB);
  for (QImage* image : {&picture, &mask}) {
    image->setColorCount(2);
    image->setColor(0, qRgb(255, 255, 255));
    image->setColor(1, qRgb(0, 0, 0));
    image->fill(0);
  }
  int row = 0;
  for (const char* line : kHand) {
    for (int x = 0; line[x] != '\0'; ++x) {
      if (line[x] == ' ') continue;
      mask.setPixel(x, row, 1);
      picture.setPixel(x, row, line[x] == '#' ? 1 : 0);
    }
    ++row;
  }
  return QCursor(QBitmap::fromImage(picture), QBitmap::fromImage(mask), 0, 0);
}
