// Watches for the next modal window, notes what it is and which window it stays above (its
// transient parent), and closes it, so that a test can open a box or dialog that would
// otherwise wait for a person.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace testsupport {

struct ModalSeen {
  bool seen = false;
  QString title;
  Qt::WindowModality modality = Qt::NonModal;
  QPointer<QWidget> parentWidget;
  QPointer<QWindow> transientParent;
};

// Polls from the event loop that the modal window runs; stops at the first one it sees.
inline std::shared_ptr<ModalSeen> CloseNextModal() {
  auto seen = std::make_shared<ModalSeen>();
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, seen] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    seen->seen = true;
    seen->title = w->windowTitle();
    seen->modality = w->windowModality();
    seen->parentWidget = w->parentWidget();
    seen->transientParent = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->reject();
    else
      w->close();
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
  return seen;
}

}  // namespace testsupport
