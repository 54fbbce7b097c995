#include "app/app_icon.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {
QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient sky(0, 0, 0, s);
  sky.setColorAt(0, QColor(0x20, 0x30, 0x70));
  sky.setColorAt(1, QColor(0x50, 0x30, 0x80));
  p.setPen(Qt::NoPen);
  p.setBrush(sky);
  p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
  // The message window and its three dots of text still to come.
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawRoundedRect(QRectF(s * 0.12, s * 0.52, s * 0.76, s * 0.34), s * 0.08, s * 0.08);
  p.setBrush(QColor(0x40, 0x40, 0x80));
  for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(s * (0.32 + 0.18 * i), s * 0.69), s * 0.05, s * 0.05);
  // A moon over it.
  p.setBrush(QColor(0xFF, 0xE0, 0x90));
  p.drawEllipse(QPointF(s * 0.70, s * 0.28), s * 0.12, s * 0.12);
  return pixmap;
}

// Drawn at whatever size is asked for. The window system is offered sizes up
// to 128 only: it copies every size offered into the window at start, and a
// 256-pixel one costs more than the rest together.
class DrawnIcon : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->drawPixmap(rect, DrawIcon(std::max(1, std::min(rect.width(), rect.height()))));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    return DrawIcon(std::max(1, std::min(size.width(), size.height())));
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128)};
  }
  QIconEngine* clone() const override { return new DrawnIcon; }
};
}  // namespace

QIcon MakeAppIcon() { return QIcon(new DrawnIcon); }
