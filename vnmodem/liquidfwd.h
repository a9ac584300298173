#pragma once

// liquid-dsp's complex type is std::complex<float> in C++ only when <complex>
// comes first; every file of this folder includes liquid through here.
#include <complex>
#include <liquid/liquid.h>
