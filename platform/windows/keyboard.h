#pragma once

// Whether a key can come: the console's input is open (keyboard.cpp).
bool console_keys();

// A key that only modifies others (Shift, Ctrl, Alt, the Windows keys, the locks): alone
// it ends no drawing, in the console or the window.
bool modifier_key(unsigned virtual_key);
