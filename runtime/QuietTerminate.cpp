// The C++ run-time library's default terminate handler writes the type of an
// uncaught exception, demangled, to standard error before aborting. A windowed
// program has no standard error, and the demangler it needs is some 46 KB of
// the executable. Defining the handler here keeps the library's copy out of
// the link; the program ends the same way.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
