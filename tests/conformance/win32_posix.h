// Included first in the Windows build of the suite: the few POSIX calls it makes, from the
// C runtime's own equivalents.
#pragma once

#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L
#include <cstdlib>
#include <ctime>

inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
