// The cross-fade of character groups. Where the old and the new picture of a
// position are equally large and stand at the same x, the two are blended pixel
// by pixel into the old sprite, so a body whose pose changes never turns
// see-through half-way; other pairs fade by alpha.
#include <algorithm>
#include <memory>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/dib.h"
#include "graphics/pixels.h"
#include "graphics/sprite.h"
#include "script/layers.h"
#include "script/script.h"
#include "settings/settings.h"

namespace {
uint8_t* RowAt(const D3DLOCKED_RECT& r, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(r.pBits) + static_cast<size_t>(y) * r.Pitch + static_cast<size_t>(x) * 4;
}
}  // namespace

// Copies one page of the source into page 0 of the destination, over the area both share. False
// means nothing was copied, and a lock already taken is given back.
bool CopyBitmapRows(CDIBitmap* destination, CDIBitmap* source, int sourcePage) {
  if (!destination || !source) return false;
  D3DLOCKED_RECT s, d;
  if (source->Lock(sourcePage, &s, 0) != D3D_OK) return false;
  if (destination->Lock(0, &d, 0) != D3D_OK) {
    source->Unlock(sourcePage);
    return false;
  }
  const int32_t w = std::min(destination->Width(), source->Width());
  const int32_t h = std::min(destination->Height(), source->Height());
  for (int32_t y = 0; y < h; ++y) std::copy_n(RowAt(s, 0, y), static_cast<size_t>(w) * 4, RowAt(d, 0, y));
  destination->Unlock(0);
  source->Unlock(sourcePage);
  return true;
}

// Besides testing the pair, this prepares it: on a match `box` receives the area covering both
// pictures, and the old sprite's draw box is widened to it. On false neither is touched.
bool CScript::MatchLayerPair(int32_t object, int32_t partner, int32_t box[4]) {
  CDIBSprite* o = Sprites[object];
  CDIBSprite* p = Sprites[partner];
  if (!o || !p || !o->IsReady() || !p->IsReady()) return false;
  if (o->X() != p->X() || o->Width() != p->Width() || o->Height() != p->Height()) return false;
  CDIBitmap* ob = o->Bitmap();
  CDIBitmap* pb = p->Bitmap();
  const int of = o->Frame(), pf = p->Frame();
  // For example, an old box from 100 to 300 and a new one from 80 to 280 give left 80, right 300
  // and width 220.
  const int32_t left = std::min(ob->BoxX(of), pb->BoxX(pf));
  const int32_t top = std::min(ob->BoxY(of), pb->BoxY(pf));
  const int32_t right = std::max(ob->BoxX(of) + ob->BoxWidth(of), pb->BoxX(pf) + pb->BoxWidth(pf));
  const int32_t bottom = std::max(ob->BoxY(of) + ob->BoxHeight(of), pb->BoxY(pf) + pb->BoxHeight(pf));
  if (right <= left || bottom <= top) return false;
  box[0] = left, box[1] = top, box[2] = right - left, box[3] = bottom - top;
  // The old sprite shows the blend, so it draws the whole area of both.
  pb->SetBoxX(left, pf);
  pb->SetBoxY(top, pf);
  pb->SetBoxWidth(box[2], pf);
  pb->SetBoxHeight(box[3], pf);
  return true;
}

// Redraws the old sprite's page for one level from oldCopy and the new picture. The copy is needed
// because the page is overwritten at each step, and blending from its own last result would build
// up. One x and y serve all three pages, since MatchLayerPair demands equal sizes.
void CScript::BlendLayerPair(int32_t level, int32_t partner, int32_t object, CDIBitmap* oldCopy,
                             const int32_t box[4]) {
  CDIBSprite* p = Sprites[partner];
  CDIBSprite* o = Sprites[object];
  if (!p || !o || !oldCopy || !p->Bitmap() || !o->Bitmap()) return;
  CDIBitmap* pb = p->Bitmap();
  CDIBitmap* ob = o->Bitmap();
  const int pf = p->Frame(), of = o->Frame();
  D3DLOCKED_RECT dst, neu, old;
  if (pb->Lock(pf, &dst, 0) != D3D_OK) return;
  if (ob->Lock(of, &neu, 0) != D3D_OK) {
    pb->Unlock(pf);
    return;
  }
  if (oldCopy->Lock(0, &old, 0) == D3D_OK) {
    // Each page through its own pitch: device pages pad their rows.
    auto blend = MmxEnabled ? CrossFadeMmx : CrossFade;
    const int32_t x = box[0], y = box[1];
    blend(reinterpret_cast<uint32_t*>(RowAt(dst, x, y)), dst.Pitch,
          reinterpret_cast<const uint32_t*>(RowAt(neu, x, y)), neu.Pitch,
          reinterpret_cast<const uint32_t*>(RowAt(old, x, y)), old.Pitch, box[2], box[3],
          static_cast<uint8_t>(std::clamp(level, 0, 255)));
    oldCopy->Unlock(0);
  }
  ob->Unlock(of);
  pb->Unlock(pf);
}

// Works in passes: place the new pictures, match the pairs, fade, then tidy up. The old picture of
// a position waits in object + 1. A null name places nothing, while an empty one clears the
// position.
bool CScript::CrossfadeSpritePairs(const char* centrePicture, int32_t centreX, const char* leftPicture,
                                   int32_t leftX, const char* rightPicture, int32_t rightX) {
  struct Pair {
    const char* picture = nullptr;
    int32_t x = 0, object = 0;
    bool matched = false, hadAlpha = false;
    int32_t box[4] = {};
    std::unique_ptr<CDIBitmap> oldCopy;
  } pairs[3];
  const char* const pictures[3] = {centrePicture, leftPicture, rightPicture};
  const int32_t xs[3] = {centreX, leftX, rightX};
  const int32_t objects[3] = {SlotToObject(1), OBJ_LEFT, OBJ_RIGHT};
  for (int i = 0; i < 3; ++i) pairs[i].picture = pictures[i], pairs[i].x = xs[i], pairs[i].object = objects[i];

  for (Pair& pr : pairs) {
    if (!pr.picture) continue;
    // The old picture becomes the partner; an empty name takes the position away.
    if (!FastForward) SwapSpriteOrder(pr.object, pr.object + 1);
    // The swap has to come first: PlaceImage then sets the new picture in `object` while the old
    // one stays on show in the partner.
    PlaceImage(pr.object, pr.picture, FADE_SET, pr.x, 0, 0, 0, 0);
  }
  if (FastForward) return true;

  for (Pair& pr : pairs) {
    CDIBSprite* o = Sprites[pr.object];
    CDIBSprite* p = Sprites[pr.object + 1];
    pr.matched = MatchLayerPair(pr.object, pr.object + 1, pr.box);
    if (pr.matched) {
      CDIBitmap* old = p->Bitmap();
      pr.oldCopy.reset(new (std::nothrow) CDIBitmap);
      // Without a copy of the old page there is nothing to blend from, so the pair falls back to
      // the alpha fade.
      if (!pr.oldCopy || !pr.oldCopy->Create(old->Width(), old->Height(), 1, false, false) ||
          !CopyBitmapRows(pr.oldCopy.get(), old, p->Frame())) {
        pr.matched = false;
        pr.oldCopy.reset();
      } else {
        // The new sprite stays hidden while the old one shows the blend; the last loop shows it
        // again.
        o->Show(false);
      }
    }
    if (!pr.matched && pr.picture) {
      // Opaque pictures fade by alpha only while marked as having it.
      pr.hadAlpha = o->HasAlpha();
      // Only the new sprite's mark is remembered, since the partner is released at the end.
      o->SetHasAlpha(true);
      p->SetHasAlpha(true);
    }
  }

  bool open = true;
  // The last level may fall short of 255: steps of 64 end at 192. The loop after this one sets the
  // final state.
  for (int32_t level = 0; level < 256; level += TransitionStep()) {
    if (!PumpFrame()) {
      open = false;
      break;
    }
    if (EffectCancelTest()) break;
    for (Pair& pr : pairs) {
      if (pr.matched) {
        BlendLayerPair(level, pr.object + 1, pr.object, pr.oldCopy.get(), pr.box);
        continue;
      }
      if (!pr.picture) continue;
      Sprites[pr.object]->SetAlpha(level);
      Sprites[pr.object + 1]->SetAlpha(255 - level);
    }
    PresentFrame(1);
  }

  // This runs after a finished, a cancelled and a closed fade alike, so each ends with the partner
  // released and the new picture opaque and visible.
  for (Pair& pr : pairs) {
    Sprites[pr.object + 1]->Release();
    CDIBSprite* o = Sprites[pr.object];
    if (!pr.matched && pr.picture) o->SetHasAlpha(pr.hadAlpha);
    o->SetAlpha(255);
    o->Show(true);
  }
  if (!open) return false;
  return PumpFrame() && PresentFrame(1);
}
