#pragma once
// <windows.h> as the Win32 platform's files include it: without the parts
// they never use, and without the min and max macros (which the C++
// library may have asked for already).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
