// The application's style: the platform's own, with the overflow buttons' icons read on
// first use rather than when a menu bar is made, and the tall frames and scroll bars drawn in
// bands.
#include "platform/ui/style.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QTransform>
#include <QWidget>
#include <cmath>
#include <limits>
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

// Qt's raster engine hands every fill of about a hundred scan lines or more to the global
// thread pool and waits for it. For a frame's one-pixel lines that is a few microseconds of
// work behind two thread switches, each a good deal longer; the tab page's frame makes
// dozens of them in a paint. Drawn in bands of fewer lines, every fill stays on the painting
// thread. The bands are cut only where the painter maps to whole device pixels, so that no
// pixel is split, and together they cover the whole plane: the same pixels come out as from
// one pass, as long as the style draws inside the painter's clip and does not set one of its
// own (Fusion's scroll bar does: its translucent lines came out once per band). So only the
// styles whose frame is known to keep to the clip are banded.
constexpr int kBandLines = 30;
// A band of a device's lines costs a whole pass of the style, so those bands are as tall as
// keeps a fill of one span a line under Qt's 96.
constexpr int kDeviceBandLines = 60;

bool WholePixels(const QPainter* painter) {
  const QTransform& t = painter->deviceTransform();
  return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
         t.dy() == std::floor(t.dy());
}

bool BandsKeepPixels(const QStyle* style) {
  const QString name = style != nullptr ? style->name() : QString();
  return name.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
         name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0;
}

template <class Draw>
void DrawInBands(QPainter* painter, const QRect& rect, const Draw& draw) {
  if (painter == nullptr || rect.height() <= 2 * kBandLines || !WholePixels(painter)) {
    draw();
    return;
  }
  constexpr int kFar = std::numeric_limits<int>::max() / 4;
  for (int top = rect.top(); top <= rect.bottom(); top += kBandLines) {
    const int from = top == rect.top() ? -kFar : top;
    const int to = top + kBandLines > rect.bottom() ? kFar : top + kBandLines;
    painter->save();
    painter->setClipRect(QRect(QPoint(-kFar, from), QPoint(kFar, to - 1)), Qt::IntersectClip);
    draw();
    painter->restore();
  }
}

// Fusion's scroll bar sets clips of its own, so bands cut by the painter's clip do not keep
// its pixels. The engine's system clip is the one no painter can lift: each band is drawn by
// a painter of its own on the same pixels (a second image over the destination's memory),
// its engine clipped to the band's lines within the destination's system clip. Same pixels,
// same size, same transform, so lines and gradients come out as from one pass (a smaller
// image would not do: Qt clips lines to the device's edges, and that moves their joints).
// Only where the painter writes straight into an image, at whole pixels, with no clip or one
// whole rectangle, and only for the styles known to draw inside the control's rectangle.
bool KnownFormat(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
         format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB16;
}

bool WholeRectangleClip(const QPainter* painter, QRect* clip) {
  const QRegion region = painter->clipRegion();
  if (region.rectCount() != 1 || QRectF(region.boundingRect()) != painter->clipBoundingRect())
    return false;
  *clip = region.boundingRect();
  return true;
}

// Returns whether it drew.
template <class Draw>
bool DrawOnBandsOfTheDevice(QPainter* painter, const QRect& rect, const Draw& draw) {
  if (painter == nullptr || !painter->isActive() || !WholePixels(painter)) return false;
  QPaintEngine* engine = painter->paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return false;
  const QPaintDevice* target = engine->paintDevice();
  if (target == nullptr || target->devType() != QInternal::Image) return false;
  const auto* image = static_cast<const QImage*>(target);
  if (!KnownFormat(image->format()) || image->devicePixelRatio() != 1.0 ||
      painter->device()->devicePixelRatio() != 1.0)
    return false;
  QRect clip;
  if (painter->hasClipping() && !WholeRectangleClip(painter, &clip)) return false;

  const QTransform transform = painter->deviceTransform();
  const QRegion systemClip =
      engine->systemClip().isEmpty() ? QRegion(image->rect()) : engine->systemClip();
  const QRect area =
      rect.translated(static_cast<int>(transform.dx()), static_cast<int>(transform.dy())) &
      systemClip.boundingRect();
  if (area.height() <= kDeviceBandLines) return false;

  // The painter draws straight into these bytes, so they are writable.
  QImage pixels(const_cast<uchar*>(image->constBits()), image->width(), image->height(),
                image->bytesPerLine(), image->format());
  for (int top = area.top(); top <= area.bottom(); top += kDeviceBandLines) {
    // The first and the last band reach to the device's edges.
    const int from = top == area.top() ? 0 : top;
    const int to =
        top + kDeviceBandLines > area.bottom() ? image->height() : top + kDeviceBandLines;
    // An empty system clip would be none at all.
    const QRegion band = systemClip & QRect(0, from, image->width(), to - from);
    if (band.isEmpty()) continue;
    pixels.paintEngine()->setSystemClip(band);
    QPainter p(&pixels);
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHints(painter->renderHints());
    p.setFont(painter->font());
    p.setPen(painter->pen());
    p.setBrush(painter->brush());
    p.setBrushOrigin(painter->brushOrigin());
    p.setBackground(painter->background());
    p.setBackgroundMode(painter->backgroundMode());
    p.setLayoutDirection(painter->layoutDirection());
    p.setOpacity(painter->opacity());
    p.setCompositionMode(painter->compositionMode());
    p.setWorldTransform(transform);
    if (painter->hasClipping()) p.setClipRect(clip);
    draw(&p);
  }
  return true;
}

}  // namespace

Style::Style(QStyle* base) : QProxyStyle(base) {}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
  if (element != PE_FrameTabWidget || option == nullptr || !BandsKeepPixels(baseStyle())) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  DrawInBands(painter, option->rect,
              [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                               QPainter* painter, const QWidget* widget) const {
  if (control == CC_ScrollBar && option != nullptr && BandsKeepPixels(baseStyle()) &&
      DrawOnBandsOfTheDevice(painter, option->rect, [&](QPainter* band) {
        QProxyStyle::drawComplexControl(control, option, band, widget);
      }))
    return;
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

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
