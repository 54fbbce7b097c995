#include "app/frame_paint.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <cmath>
#include <vector>

#include "app/frame_scale.h"
#include "graphics/dib.h"
#include "settings/display_modes.h"
#include "settings/settings.h"

namespace {

// The pieces of frame placed on the device: the whole frame in Direct3D mode,
// the shake's blits in GDI mode; the rest of the device is black.
std::vector<ScaleJob> Pieces(const FrameView& v) {
  std::vector<ScaleJob> out;
  const SurfacePlacement place = PlaceSurface(v.virtualW, v.virtualH, v.width, v.height);
  const double f = place.factor;
  auto piece = [&](QRect src, double x, double y, double w, double h) {
    ScaleJob j;
    j.src = v.bits;
    j.srcStride = SCREEN_WIDTH;
    j.srcX = src.x();
    j.srcY = src.y();
    j.srcW = src.width();
    j.srcH = src.height();
    j.left = place.left + f * x;
    j.top = place.top + f * y;
    j.scaleX = f * w / src.width();
    j.scaleY = f * h / src.height();
    // The matrix Qt's drawing of this piece would invert, behind the 1/65536
    // nudge Qt gives it so that positions on a whole pixel round down.
    QTransform m;
    m.translate(place.left, place.top);
    m.scale(f, f);
    m.translate(x, y);
    if (w != src.width() || h != src.height()) m.scale(w / src.width(), h / src.height());
    m.translate(-src.x(), -src.y());
    m = QTransform::fromTranslate(1.0 / 65536, 1.0 / 65536) * m;
    const QTransform inv = m.inverted();
    j.invX = inv.m11();
    j.offX = inv.dx();
    j.invY = inv.m22();
    j.offY = inv.dy();
    if (j.srcW > 0 && j.srcH > 0) out.push_back(j);
  };
  if (v.direct3d) {
    QRect target = v.letterbox ? QRect(QPoint(v.letterbox->left, v.letterbox->top),
                                       QPoint(v.letterbox->right - 1, v.letterbox->bottom - 1))
                               : QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    piece(QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), target.x(), target.y(), target.width(), target.height());
    return out;
  }
  // The blits read the letterbox through the global the GDI paint uses.
  RECT* saved = Letterbox;
  RECT box = v.letterbox ? *v.letterbox : RECT{};
  Letterbox = v.letterbox ? &box : nullptr;
  for (const PaintBlit& b : GdiPaintBlits(v.shakeX, v.shakeY, v.virtualW, v.virtualH))
    if (!b.black) piece(QRect(b.sx, b.sy, b.w, b.h), b.dx, b.dy, b.w, b.h);
  Letterbox = saved;
  return out;
}

QRect Covered(const ScaleJob& j) {
  PixelRect c = CoveredPixels(j);
  return QRect(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1));
}

// The device's own pixels when the painter writes straight into an image of
// 32-bit opaque-capable pixels at a whole-pixel offset; null otherwise.
QImage* DirectImage(QPainter& p, QPoint& offset) {
  QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format fmt = image->format();
  if (fmt != QImage::Format_RGB32 && fmt != QImage::Format_ARGB32 && fmt != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  if (image->devicePixelRatio() != 1.0 || !image->isDetached()) return nullptr;
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
    return nullptr;
  offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  return image;
}

}  // namespace

void PaintFrame(QPainter& p, const FrameView& v, const QRect& want) {
  const QRect area = want & QRect(0, 0, v.width, v.height);
  if (area.isEmpty()) return;
  if (!v.bits) {
    p.fillRect(area, Qt::black);
    return;
  }
  const std::vector<ScaleJob> pieces = Pieces(v);
  QRegion black(area);
  for (const ScaleJob& j : pieces) black -= Covered(j);
  for (const QRect& r : black) p.fillRect(r, Qt::black);

  QPoint offset;
  QImage* image = DirectImage(p, offset);
  const QImage frame(reinterpret_cast<const uchar*>(v.bits), SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_WIDTH * 4,
                     QImage::Format_RGB32);
  for (ScaleJob j : pieces) {
    const QRect part = Covered(j) & area;
    if (part.isEmpty()) continue;
    if (image) {
      const QRect bounds = part.translated(offset) & image->rect();
      j.dst = reinterpret_cast<uint32_t*>(image->bits());
      j.dstStride = static_cast<int32_t>(image->bytesPerLine() / 4);
      j.left += offset.x();
      j.top += offset.y();
      j.offX -= offset.x() * j.invX;
      j.offY -= offset.y() * j.invY;
      ScaleBilinear(j, {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1});
      continue;
    }
    // Another kind of device: Qt scales.
    p.save();
    p.setClipRect(part);
    p.setRenderHint(QPainter::SmoothPixmapTransform, j.scaleX != 1.0 || j.scaleY != 1.0);
    p.drawImage(QRectF(j.left, j.top, j.srcW * j.scaleX, j.srcH * j.scaleY), frame,
                QRectF(j.srcX, j.srcY, j.srcW, j.srcH));
    p.restore();
  }
}

QRect DevicePixelsOfFrameRect(const FrameView& v, const QRect& frameRect) {
  QRect out;
  for (const ScaleJob& j : Pieces(v)) {
    // A source pixel reaches the device pixels whose taps touch it: those over
    // it and up to one source pixel either side.
    QRect src = frameRect & QRect(j.srcX, j.srcY, j.srcW, j.srcH);
    if (src.isEmpty()) continue;
    const double x0 = j.left + (src.left() - j.srcX - 1) * j.scaleX, x1 = j.left + (src.right() + 2 - j.srcX) * j.scaleX;
    const double y0 = j.top + (src.top() - j.srcY - 1) * j.scaleY, y1 = j.top + (src.bottom() + 2 - j.srcY) * j.scaleY;
    QRect r(QPoint(static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1),
            QPoint(static_cast<int>(std::ceil(x1)) + 1, static_cast<int>(std::ceil(y1)) + 1));
    out |= r & Covered(j);
  }
  return out & QRect(0, 0, v.width, v.height);
}
