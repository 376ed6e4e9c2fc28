// Waiting on the event loop for a sign instead of for a time.
#pragma once

#include <QTest>
#include <QTimer>

namespace testsupport {

// Runs the event loop until everything posted so far, zero timers included, has been
// handled: a reaction that the code under test queued has then come, or never will. The
// minute is a cap against a hang, not a measure of speed. False when the loop hangs.
[[nodiscard]] inline bool ProcessPendingEvents() {
  bool reached = false;
  QTimer::singleShot(0, [&] { reached = true; });
  return QTest::qWaitFor([&] { return reached; }, 60000);
}

}  // namespace testsupport
