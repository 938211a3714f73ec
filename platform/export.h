// Marks what the platform library (a shared library) offers to the programs and libraries that use it.
#pragma once

#if defined(_WIN32) && defined(VELL_PLATFORM_STATIC) // linked into the Windows agent
#define PLATFORM_EXPORT
#elif defined(_WIN32) && defined(vellplatform_EXPORTS)
#define PLATFORM_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define PLATFORM_EXPORT __declspec(dllimport)
#else
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif
