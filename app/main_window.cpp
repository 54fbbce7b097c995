#include "app/main_window.h"

#include <QCloseEvent>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>

#include "app/mode_switch.h"
#include "app/main_form.h"
#include "graphics/dib.h"
#include "platform/present.h"
#include "platform/qt_host.h"

MainWindow::MainWindow(TMainForm* form) : form_(form) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  SetWindowPresent([](const int* part) {
    if (auto* w = dynamic_cast<MainWindow*>(MainWindowWidget())) w->PresentFrame(part);
  });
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

FrameView MainWindow::View() const {
  FrameView v;
  if (Display) {
    v.bits = Display->FrameBits();
    v.shakeX = Display->ShakeX;
    v.shakeY = Display->ShakeY;
  }
  v.direct3d = Direct3DMode != 0;
  v.letterbox = Letterbox;
  v.virtualW = virtualW_;
  v.virtualH = virtualH_;
  v.width = width();
  v.height = height();
  return v;
}

void MainWindow::paintEvent(QPaintEvent* e) {
  if (form_->NoPaint) return;
  QPainter p(this);
  PaintFrame(p, View(), e->rect());
}

namespace {
// Each row of the frame as last presented is kept as a hash of each of its
// 16-pixel pieces: the places a present changed are found without a second copy
// of the frame. A change of a single 8-byte word always changes its piece's hash.
constexpr int kPiece = 16;
constexpr int kPiecesPerRow = SCREEN_WIDTH / kPiece;
static_assert(SCREEN_WIDTH % kPiece == 0);

uint64_t PieceHash(const uint32_t* p) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < kPiece; i += 2) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

// Takes the hashes of the pieces of rows top..bottom - 1 that meet columns
// left..right - 1.
void KeepPieces(uint64_t* shown, const uint32_t* now, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left / kPiece; x * kPiece < right; ++x)
      shown[size_t(y) * kPiecesPerRow + x] = PieceHash(now + size_t(y) * SCREEN_WIDTH + x * kPiece);
}

// The bounding box of the pieces where `now` differs from what `shown` holds,
// which then takes their hashes.
QRect ChangedPieces(uint64_t* shown, const uint32_t* now) {
  int top = -1, bottom = -1, left = SCREEN_WIDTH, right = -1;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    uint64_t* kept = shown + size_t(y) * kPiecesPerRow;
    const uint32_t* row = now + size_t(y) * SCREEN_WIDTH;
    for (int x = 0; x < kPiecesPerRow; ++x) {
      const uint64_t h = PieceHash(row + x * kPiece);
      if (h == kept[x]) continue;
      kept[x] = h;
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, x * kPiece);
      right = std::max(right, x * kPiece + kPiece - 1);
    }
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool SameView(const FrameView& a, const RECT& aBox, const FrameView& b) {
  const bool boxes = !a.letterbox == !b.letterbox &&
                     (!b.letterbox || (aBox.left == b.letterbox->left && aBox.top == b.letterbox->top &&
                                       aBox.right == b.letterbox->right && aBox.bottom == b.letterbox->bottom));
  return boxes && a.direct3d == b.direct3d && a.shakeX == b.shakeX && a.shakeY == b.shakeY &&
         a.virtualW == b.virtualW && a.virtualH == b.virtualH && a.width == b.width && a.height == b.height;
}
}  // namespace

void MainWindow::PresentFrame(const int* part) {
  const FrameView v = View();
  if (!isVisible() || form_->NoPaint || !v.bits) {
    shownValid_ = false;
    if (isVisible()) repaint();
    return;
  }
  if (!shownValid_ || !SameView(shownView_, shownLetterbox_, v)) {
    shown_.resize(size_t(SCREEN_HEIGHT) * kPiecesPerRow);
    KeepPieces(shown_.data(), v.bits, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    shownView_ = v;
    if (v.letterbox) shownLetterbox_ = *v.letterbox;
    shownValid_ = true;
    repaint();
    return;
  }
  if (part) {
    // The display knows what it changed: no need to compare the whole frame.
    const int left = std::max(part[0], 0), top = std::max(part[1], 0);
    const int right = std::min(part[2], SCREEN_WIDTH), bottom = std::min(part[3], SCREEN_HEIGHT);
    if (left >= right || top >= bottom) return;
    KeepPieces(shown_.data(), v.bits, left, top, right, bottom);
    repaint(DevicePixelsOfFrameRect(v, QRect(left, top, right - left, bottom - top)));
    return;
  }
  const QRect changed = ChangedPieces(shown_.data(), v.bits);
  if (!changed.isEmpty()) repaint(DevicePixelsOfFrameRect(v, changed));
}

void MainWindow::CoverScreen() {
  // A window the player has seen comes back where it was; one that went full
  // screen as the program started, centred.
  if (!coversScreen_) windowPos_.reset();
  if (!coversScreen_ && isVisible() && windowHandle() && windowHandle()->isExposed())
    windowPos_ = geometry().topLeft();
  coversScreen_ = true;
  const QRect screenArea = screen() ? screen()->geometry() : QRect(0, 0, 1024, 600);
  SetFrameless(true);
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setGeometry(screenArea);
  // The state asks a window manager to keep its panels below the window.
  setWindowState(windowState() | Qt::WindowFullScreen);
  TakeFront();
}

void MainWindow::ShowAsWindow() {
  coversScreen_ = false;
  setWindowState(windowState() & ~Qt::WindowFullScreen);
  SetFrameless(false);
  setFixedSize(1024, 600);
  if (windowPos_) {
    // The picture's corner, not the frame's: where the frame lies is the window
    // manager's to say, and it knows no frame yet.
    setGeometry(QRect(*windowPos_, size()));
  } else {
    CentreOnScreen();
  }
  TakeFront();
}

void MainWindow::CentreOnScreen() {
  QScreen* s = screen();
  if (!s) return;
  const QRect g = s->geometry();
  // Before the first show the frame is not known yet: the window's own size.
  const QSize frame = frameGeometry().size();
  // A position set by the program is one a window manager keeps (Qt marks it
  // as the program's); left unset, it places the window where it likes, in a
  // corner beside another window.
  move(g.x() + g.width() / 2 - frame.width() / 2, g.y() + g.height() / 2 - frame.height() / 2);
}

void MainWindow::SetFrameless(bool frameless) {
  const Qt::WindowFlags flags = frameless ? windowFlags() | Qt::FramelessWindowHint
                                          : windowFlags() & ~Qt::FramelessWindowHint;
  if (flags == windowFlags()) return;
  // Told to the window in place: setWindowFlags would unmap and map it again,
  // and the keyboard focus, gone meanwhile, would deactivate the program.
  overrideWindowFlags(flags);
  if (QWindow* w = windowHandle()) w->setFlags(flags);
}

void MainWindow::TakeFront() {
  // A program in the background gives way and takes nothing back; a box or
  // dialog of ours in front stays in front.
  const QWidget* active = QApplication::activeWindow();
  if (!isVisible() || QGuiApplication::applicationState() != Qt::ApplicationActive || (active && active != this))
    return;
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (form_->FormCloseQuery())
    e->accept();
  else
    e->ignore();
}
