// What ends the player when an exception reaches the top of a thread. The player shows no
// message and has no console, so it ends at once. Defined here, this replaces the C++ runtime's
// default handler, which would print the exception's type through a name demangler and the
// runtime's formatted output (some 60 KB that every screen saver would carry).

#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    std::abort();
}

}  // namespace __gnu_cxx
