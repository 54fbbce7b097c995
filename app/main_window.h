// The Qt window that stands for the main form: paints the frame, forwards input
// and the close question to TMainForm.
#pragma once
#include <QWidget>

class TMainForm;

class MainWindow : public QWidget {
 public:
  explicit MainWindow(TMainForm* form);

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  TMainForm* form_;
};
