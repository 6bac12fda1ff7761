// The tests' main in the Windows build. Under wine a process that ends through
// ExitProcess runs wine's own exit on the Linux side, whose loader now and then aborts
// there ("dl-fini.c: _dl_fini: Assertion") after every case has passed. A process that
// terminates itself ends without that exit, on Windows as under wine; GoogleTest has
// flushed its output by then.
#include <gtest/gtest.h>
#include <windows.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
