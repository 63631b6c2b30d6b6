// The Caps Lock, Num Lock and Scroll Lock states for the status bar's
// indicators, as the keyboard's indicator lights show them.
//
//   int caps = GetLockKeyState(LockKey::Caps);   // 1 on, 0 off, -1 unknown
#pragma once

enum class LockKey { Caps, Num, Scroll };

// 1 when the key's indicator is lit, 0 when it is dark, -1 when the platform
// does not tell (only the X Window System does here).
int GetLockKeyState(LockKey key);
