// The two input words through which keys, buttons and the wheel reach the
// script engine; the wait loops read and clear them.
#pragma once
#include <cstdint>

constexpr uint32_t INPUT_UP = 0x1;
constexpr uint32_t INPUT_DOWN = 0x2;
constexpr uint32_t INPUT_LEFT = 0x4;
constexpr uint32_t INPUT_RIGHT = 0x8;
constexpr uint32_t INPUT_DECIDE = 0x10;
constexpr uint32_t INPUT_CANCEL = 0x20;
constexpr uint32_t INPUT_CTRL = 0x40;
constexpr uint32_t INPUT_HOME = 0x80;
constexpr uint32_t INPUT_PAGE_UP = 0x100;
constexpr uint32_t INPUT_PAGE_DOWN = 0x200;
constexpr uint32_t INPUT_F1 = 0x400;
constexpr uint32_t INPUT_F2 = 0x800;
constexpr uint32_t INPUT_SHIFT_F1 = 0x1000;
constexpr uint32_t INPUT_SHIFT_F2 = 0x2000;
constexpr uint32_t INPUT_SHIFT_DOWN = 0x4000;
constexpr uint32_t INPUT_SHIFT_UP = 0x8000;
constexpr uint32_t INPUT_END = 0x10000;

// Bits held down now.
extern uint32_t InputHeldMask;
// Bits pressed since a wait loop last consumed them.
extern uint32_t InputPressedMask;
