#pragma once

// Whether a key can come: the console's input is open (keyboard.cpp).
bool console_keys();
