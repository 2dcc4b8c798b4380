// The C maths library's elementary functions whose rounding differs between systems. The
// plug-ins take them from platform/prims/maths.h instead; the tests of the built libraries
// check that none of these is linked in.
#pragma once

#include <string>
#include <string_view>

inline bool IsMathsLibraryFunction(std::string_view name) {
  constexpr std::string_view kFunctions[] = {"exp", "log", "pow", "cbrt", "erf", "exp2", "log2", "expm1",
                                             "log1p", "log10", "erfc", "tanh", "sinh", "cosh"};
  // glibc's entry points for finite arguments: __expf_finite, __exp_finite, ...
  if (name.starts_with("__") && name.ends_with("_finite")) name = name.substr(2, name.size() - 2 - 7);
  for (std::string_view f : kFunctions) {
    if (name == f || name == std::string(f) + "f" || name == std::string(f) + "l") return true;
  }
  return false;
}
