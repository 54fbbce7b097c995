/*
 * Builds the shared set of menu items once, on the first call, and hands out the same object by
 * reference afterwards, so changes persist; items start disabled.
 */
#include "script/slot_menu.h"

#include "platform/sjis.h"

SlotMenuItems& SlotMenu() {
  static SlotMenuItems items = [] {
    SlotMenuItems m;
    m.MnNext.Caption = m.CmNext.Caption = SJ("次の選択肢へ(&W)");
    m.MnPrev.Caption = m.CmPrev.Caption = SJ("最後に選択した選択肢へ(&U)");
    m.MnQLoad.Caption = m.CmQLoad.Caption = SJ("クイックロード(&1)");
    m.MnQSave.Caption = m.CmQSave.Caption = SJ("クイックセーブ(&2)");
    m.CmReturn.Caption = SJ("選択肢ジャンプ前に戻る(&R)");
    return m;
  }();
  return items;
}
