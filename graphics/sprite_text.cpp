// The sprite's side of the text: labels drawn into their own picture, and the
// message layout drawn into another sprite's picture. The work is graphics/text.
#include <new>

#include "graphics/bitmap.h"
#include "graphics/sprite.h"
#include "graphics/text.h"

namespace {

// Page 0 of a picture, locked for one character at a time.
bool LockPage(void* context, TextPage* page) {
  auto* bitmap = static_cast<CDIBitmap*>(context);
  D3DLOCKED_RECT rect{};
  if (bitmap->Lock(0, &rect, 0) != D3D_OK || !rect.pBits) return false;
  *page = {static_cast<uint8_t*>(rect.pBits), bitmap->Width(), bitmap->Height(), rect.Pitch};
  return true;
}

void UnlockPage(void* context) { static_cast<CDIBitmap*>(context)->Unlock(0); }

}  // namespace

void CDIBSprite::RenderLabel(const char* text, const LogicalFont* font, uint32_t colour) {
  delete bitmap_;
  bitmap_ = new (std::nothrow) CDIBitmap;
  if (!bitmap_ || !bitmap_->Create(width_, height_, 1, false, false)) {
    delete bitmap_;
    bitmap_ = nullptr;
    return;
  }
  bitmap_->SetHasAlpha(1);
  TextPage page;
  if (!LockPage(bitmap_, &page)) return;
  RenderLabelText(page, text, font, colour, CurrentTextStyle());
  UnlockPage(bitmap_);
}

bool CDIBSprite::DrawMessage(tagTEXT_DRAW draw) {
  CDIBitmap* target = draw.target;
  if (!target || target == reinterpret_cast<CDIBitmap*>(-1)) return false;
  CDIBSprite& s = draw.sprite ? *draw.sprite : *this;
  MessageText m;
  m.text = s.text_;
  m.font = s.font_;
  m.colour = s.colour_;
  m.charLimit = s.charLimit_;
  m.advance = s.advance_;
  m.lineHeight = s.lineHeight_;
  m.columns = s.width_;
  m.lines = s.height_;
  m.autoIndent = s.autoIndent_;
  m.x = s.x_ >> 16;
  m.y = s.y_ >> 16;
  TextTarget page;
  page.lock = &LockPage;
  page.unlock = &UnlockPage;
  page.context = target;
  LayOutMessage(m, &page, draw.wait, draw.indent, draw.shift != 0, CurrentTextEnvironment());
  s.textEndX_ = m.textEndX;
  s.textEndY_ = m.textEndY;
  s.indentColumn_ = m.indentColumn;
  return true;
}
