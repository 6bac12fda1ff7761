#include <cstdio>

#include "platform/platform.h"
#include "platform/web/page.h"

namespace {
// Output is unbuffered: a prompt must be on the screen before the read waits for its line.
__attribute__((constructor)) void unbuffer_output() { setvbuf(stdout, nullptr, _IONBF, 0); }
} // namespace

void clrscr() { page_clear_text(); }
