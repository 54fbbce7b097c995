#include "app/main_window.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>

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
  QImage frame(reinterpret_cast<const uchar*>(Display->FrameBits()), SCREEN_WIDTH, SCREEN_HEIGHT,
               SCREEN_WIDTH * 4, QImage::Format_RGB32);
  p.drawImage(QRect(0, 0, width(), height()), frame);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (form_->FormCloseQuery())
    e->accept();
  else
    e->ignore();
}
