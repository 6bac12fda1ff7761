// The model once more, built at -O0 without LTO (see CMakeLists.txt): the reference
// the optimised, inlined code must match bit for bit.
namespace reference {
#include "model/population.cpp"
}
