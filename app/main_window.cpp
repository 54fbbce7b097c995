#include "app/main_window.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>

#include "app/display_modes.h"
#include "app/main_form.h"
#include "graphics/dib.h"

MainWindow::MainWindow(TMainForm* form) : form_(form) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (form_->NoPaint) return;
  if (!Display || !Display->FrameBits()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // Draw in the virtual surface's pixels; the painter scales it to the window.
  p.scale(static_cast<double>(width()) / virtualW_, static_cast<double>(height()) / virtualH_);
  QImage frame(reinterpret_cast<const uchar*>(Display->FrameBits()), SCREEN_WIDTH, SCREEN_HEIGHT,
               SCREEN_WIDTH * 4, QImage::Format_RGB32);
  if (Direct3DMode) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, ScaleX != 1.0f || ScaleY != 1.0f);
    QRect target = Letterbox ? QRect(QPoint(Letterbox->left, Letterbox->top),
                                     QPoint(Letterbox->right - 1, Letterbox->bottom - 1))
                             : QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    p.fillRect(QRect(0, 0, virtualW_, virtualH_), Qt::black);
    p.drawImage(target, frame);
    return;
  }
  for (const PaintBlit& b : GdiPaintBlits(Display->ShakeX, Display->ShakeY, virtualW_, virtualH_)) {
    if (b.black)
      p.fillRect(b.dx, b.dy, b.w, b.h, Qt::black);
    else
      p.drawImage(QPoint(b.dx, b.dy), frame, QRect(b.sx, b.sy, b.w, b.h));
  }
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (form_->FormCloseQuery())
    e->accept();
  else
    e->ignore();
}
