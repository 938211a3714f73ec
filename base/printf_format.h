// The format archetype of printf-like functions: they format through the C library's vsnprintf, which in
// the Windows tree is MinGW's own C99 one (__USE_MINGW_ANSI_STDIO), not the system's, so the compiler
// checks their formats as GNU's.
#pragma once

#if defined(__MINGW32__)
#define VELL_PRINTF_FORMAT gnu_printf
#else
#define VELL_PRINTF_FORMAT printf
#endif
