// The application's style: the platform's own, with the overflow buttons' icons read on
// first use rather than when a menu bar is made.
#include "platform/ui/style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>
#include <memory>

namespace ui {

namespace {

// An icon that asks the base style for itself the first time it is measured or drawn and
// from then on is that icon.
class DeferredIcon : public QIconEngine {
 public:
  struct Source {
    QPointer<QStyle> style;
    QStyle::StandardPixmap which;
    std::unique_ptr<QStyleOption> option;
    QPointer<const QWidget> widget;
    bool made = false;
    QIcon icon;
  };

  explicit DeferredIcon(std::shared_ptr<Source> source) : source_(std::move(source)) {}

  // As QPixmapIconEngine draws: a pixmap for the device's pixels in the rectangle.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }
  // Sizes here are device pixels, as QIcon hands them to its engine.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, 1.0, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pixmap(size, mode, state).size();
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  QString iconName() override { return Icon().name(); }
  bool isNull() override { return Icon().isNull(); }
  QString key() const override { return QStringLiteral("DeferredIcon"); }
  QIconEngine* clone() const override { return new DeferredIcon(source_); }

 private:
  const QIcon& Icon() {
    Source& s = *source_;
    if (!s.made) {
      s.made = true;
      if (s.style != nullptr) s.icon = s.style->standardIcon(s.which, s.option.get(), s.widget);
    }
    return s.icon;
  }

  std::shared_ptr<Source> source_;
};

}  // namespace

Style::Style(QStyle* base) : QProxyStyle(base) {}

QIcon Style::standardIcon(StandardPixmap icon, const QStyleOption* option,
                          const QWidget* widget) const {
  if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
    return QProxyStyle::standardIcon(icon, option, widget);
  auto source = std::make_shared<DeferredIcon::Source>();
  source->style = baseStyle();
  source->which = icon;
  if (option != nullptr) source->option = std::make_unique<QStyleOption>(*option);
  source->widget = widget;
  return QIcon(new DeferredIcon(std::move(source)));
}

void InstallStyle() {
  if (qApp == nullptr || dynamic_cast<Style*>(QApplication::style()) != nullptr) return;
  QApplication::setStyle(new Style(QApplication::style()));
}

}  // namespace ui
