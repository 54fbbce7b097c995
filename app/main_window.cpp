#include "app/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>

#include "app/display_modes.h"
#include "app/main_form.h"
#include "graphics/dib.h"

MainWindow::MainWindow(TMainForm* form) : form_(form) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

int WindowsKeyCode(int k) {
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_F1: return VK_F1;
    case Qt::Key_F2: return VK_F2;
    default: return 0;
  }
}

namespace {
unsigned ShiftState(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? SS_SHIFT : 0) | (m & Qt::AltModifier ? SS_ALT : 0) |
         (m & Qt::ControlModifier ? SS_CTRL : 0);
}
}  // namespace

void MainWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Menu) {
    form_->FormContextPopup();
    return;
  }
  // Auto-repeat presses arrive too: each re-sets the pressed bit, as on Windows.
  if (int vk = WindowsKeyCode(e->key())) form_->FormKeyDown(vk, ShiftState(e->modifiers()));
}

void MainWindow::keyReleaseEvent(QKeyEvent* e) {
  // X11 sends a release before every repeated press; the key is still down.
  if (e->isAutoRepeat()) return;
  if (int vk = WindowsKeyCode(e->key())) form_->FormKeyUp(vk, ShiftState(e->modifiers()));
}

static MouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

void MainWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton && e->button() != Qt::MiddleButton) return;
  // Qt grabs the pointer while a button is down, so the release reaches us
  // even outside the window.
  form_->FormMouseDown(ButtonOf(e->button()));
}

void MainWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton && e->button() != Qt::MiddleButton) return;
  form_->FormMouseUp(ButtonOf(e->button()));
  // The mouse-up has decided the cancel bit; the menu decides for itself.
  if (e->button() == Qt::RightButton) form_->FormContextPopup();
}

void MainWindow::mouseMoveEvent(QMouseEvent* e) {
  // Client pixels of the surface the picture is placed in, back through the
  // rectangle the paint uses.
  QPointF p = e->position();
  int32_t x = 0, y = 0;
  ScreenToSurface(PlaceSurface(virtualW_, virtualH_, width(), height()), p.x(), p.y(), x, y);
  form_->FormMouseMove(x, y);
}

void MainWindow::wheelEvent(QWheelEvent* e) {
  // One step per notch (120); smooth-scroll deltas gather until they make one.
  wheelRest_ += e->angleDelta().y();
  unsigned shift = ShiftState(e->modifiers());
  while (wheelRest_ >= 120) {
    wheelRest_ -= 120;
    form_->FormMouseWheel(true, shift);
  }
  while (wheelRest_ <= -120) {
    wheelRest_ += 120;
    form_->FormMouseWheel(false, shift);
  }
  e->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (DebugMode && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  if (!DebugMode || !e->mimeData()->hasUrls()) return;
  std::vector<std::string> paths;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  e->acceptProposedAction();
  form_->WMDropFiles(paths);
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (form_->NoPaint) return;
  if (!Display || !Display->FrameBits()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // Draw in the virtual surface's pixels, scaled alike on both axes into the
  // window; what the surface does not cover stays black.
  const SurfacePlacement place = PlaceSurface(virtualW_, virtualH_, width(), height());
  if (place.width != width() || place.height != height()) p.fillRect(rect(), Qt::black);
  p.translate(place.left, place.top);
  p.scale(place.factor, place.factor);
  p.setClipRect(QRect(0, 0, virtualW_, virtualH_));
  p.setRenderHint(QPainter::SmoothPixmapTransform, place.factor != 1.0);
  QImage frame(reinterpret_cast<const uchar*>(Display->FrameBits()), SCREEN_WIDTH, SCREEN_HEIGHT,
               SCREEN_WIDTH * 4, QImage::Format_RGB32);
  if (Direct3DMode) {
    if (ScaleX != 1.0f || ScaleY != 1.0f) p.setRenderHint(QPainter::SmoothPixmapTransform);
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
