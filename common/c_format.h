// printf-style formatting in the C locale, whatever locale the process has switched to (a Qt
// application switches LC_NUMERIC to the user's locale, which would write "1,500000").
//
//   std::string line = FormatC("    %f    %f\n", high, low);   // always "1.500000"
//
// Only the calling thread's locale is switched, for the duration of the call.
#pragma once

#include "common/error.h"

#include <cstdarg>
#include <string>

std::string FormatC(const char* format, ...) VELMAR_PRINTF_FORMAT(1, 2);
std::string FormatCV(const char* format, std::va_list arguments);
