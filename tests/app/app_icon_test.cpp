#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "app/app_icon.h"
#include "fixtures/qt_app.h"

// The icon is drawn at every size a desktop asks for: an opaque tile with the
// message window on it, transparent at the rounded corners.
TEST(AppIcon, DrawnAtEverySizeTheDesktopAsks) {
  EnsureQtApp();
  QIcon icon = MakeAppIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 32, 64, 256}) {
    QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.width(), size);
    EXPECT_LT(qAlpha(image.pixel(0, 0)), 64) << size;
    QRgb window = image.pixel(size / 8 + 1, size * 3 / 5);
    EXPECT_GT(qRed(window), 200) << size;
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 8)), 255) << size;
  }
}
