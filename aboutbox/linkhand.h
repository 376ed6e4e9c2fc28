// Cursor resource 8888 of the program: the hyperlink label's hand.
#pragma once

#include <QCursor>

// A hand pointing up with its index finger, 32 x 32, black outline, white inside,
// transparent around it; the hot spot is the top-left corner, the fingertip on the top edge
// four pixels to its right.
QCursor LinkHandCursor();
