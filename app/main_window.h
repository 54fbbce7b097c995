// The Qt window that stands for the main form: paints the frame, forwards input
// and the close question to TMainForm.
#pragma once
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/frame_paint.h"

// The Windows key code of a Qt key, 0 for keys the game does not use.
int WindowsKeyCode(int qtKey);

class TMainForm;

class MainWindow : public QWidget {
 public:
  explicit MainWindow(TMainForm* form);
  // The surface the picture is placed in: 1024x600 in a window, the chosen
  // mode's size in full screen (then scaled to the real screen).
  void SetVirtualSize(int w, int h) {
    virtualW_ = w;
    virtualH_ = h;
  }
  // Shows the display's current frame: repaints only what changed since the
  // last present (all of it after a change of shake, placement or size).
  // `part`: left, top, right, bottom of what changed since the last present, if known.
  void PresentFrame(const int* part = nullptr);
  // Full screen: a frameless window over the whole screen, placed and sized
  // here, so that it needs no window manager.
  void CoverScreen();
  // Back to the 1024x600 window, where it was before full screen (centred on
  // the screen when it never was a window).
  void ShowAsWindow();
  bool CoversScreen() const { return coversScreen_; }
  // The window, frame included, in the middle of its screen.
  void CentreOnScreen();

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  TMainForm* form_;
  int virtualW_ = 1024, virtualH_ = 600;
  int wheelRest_ = 0;  // smooth-scroll deltas not yet a whole notch
  bool coversScreen_ = false;
  std::optional<QPoint> windowPos_;  // the picture's place on the screen before full screen

  void SetFrameless(bool frameless);
  // On top and with the keyboard, while the program is in front: without a
  // window manager nobody else gives a window the input focus.
  void TakeFront();

  FrameView View() const;
  // The frame as last presented (a hash of each 16-pixel piece of each row),
  // and the view it was presented in.
  std::vector<uint64_t> shown_;
  FrameView shownView_;
  RECT shownLetterbox_{};
  bool shownValid_ = false;
};
