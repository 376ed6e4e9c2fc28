// A Qt generic plugin for the whole-process start-up benchmark. Loaded into a program by
// QT_QPA_GENERIC_PLUGINS=fernstartupprobe (with QT_PLUGIN_PATH naming its folder), it ends
// the process at once when the program is first idle after a window was painted: the window
// is drawn and everything its first paint scheduled has run.
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWidget>

namespace {

class Probe : public QObject {
 public:
  Probe() { QCoreApplication::instance()->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && event->type() == QEvent::Paint) {
      const auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && widget->window()->isVisible()) {
        painted_ = true;
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, [] { ::_exit(0); });
      }
    }
    return false;
  }

 private:
  bool painted_ = false;
};

}  // namespace

class StartupProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare(QLatin1String("fernstartupprobe"), Qt::CaseInsensitive) == 0 ? new Probe
                                                                                    : nullptr;
  }
};

#include "startup_probe.moc"
