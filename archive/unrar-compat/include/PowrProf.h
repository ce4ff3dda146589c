// UnRAR spells this header with capitals; mingw ships it in lower case.
#include <powrprof.h>
