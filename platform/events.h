// The message loop as the engine sees it.
#pragma once
#include <functional>

// Dispatches every pending event (the Windows "process messages").
void ProcessPendingMessages();
// Queues a call on the main thread's loop (a posted private message).
void PostToMainLoop(std::function<void()> fn);

// The Ctrl key is down now (the keyboard's state, not an event). Tests may
// replace the answer.
bool CtrlKeyDown();
void SetCtrlKeyHook(bool (*hook)());
// The left mouse button is down now. Tests may replace the answer.
bool LeftButtonDown();
void SetLeftButtonHook(bool (*hook)());
