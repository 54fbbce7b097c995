// The Qt window that stands for the main form: paints the frame, forwards input
// and the close question to TMainForm.
#pragma once
#include <QWidget>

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

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  TMainForm* form_;
  int virtualW_ = 1024, virtualH_ = 600;
};
