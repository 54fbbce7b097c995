// The text layout is not built yet: a label is a blank picture of its size.
#include <new>

#include "graphics/bitmap.h"
#include "graphics/sprite.h"

void CDIBSprite::RenderLabel(const char*, const LogicalFont*, uint32_t) {
  delete bitmap_;
  bitmap_ = new (std::nothrow) CDIBitmap;
  if (bitmap_ && bitmap_->Create(width_, height_, 1, false, false)) {
    bitmap_->SetHasAlpha(1);
    return;
  }
  delete bitmap_;
  bitmap_ = nullptr;
}
