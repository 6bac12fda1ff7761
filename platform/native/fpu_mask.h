#pragma once

#include <cfenv>

// Library code (SDL, graphics drivers) runs under this guard: traps masked, and any
// flags it raises are gone before the program's own arithmetic resumes.
class FpuMask {
public:
    FpuMask() noexcept { feholdexcept(&saved_); }
    ~FpuMask() noexcept
    {
        feclearexcept(FE_ALL_EXCEPT);
        fesetenv(&saved_);
    }
    FpuMask(const FpuMask &) = delete;
    FpuMask &operator=(const FpuMask &) = delete;

private:
    fenv_t saved_;
};
