// text_windows.h: what the Windows implementations of the platform layer
// share: file names between UTF-8 (the program's) and UTF-16 (the wide API's),
// and Windows error codes as the errno values and texts the POSIX side
// reports. Any thread.
#ifndef DORVA_PLATFORM_TEXT_WINDOWS_H_
#define DORVA_PLATFORM_TEXT_WINDOWS_H_

#include <string>
#include <string_view>

namespace dorva::platform {

// UTF-8 to UTF-16; a byte that is no UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

// The errno of a Windows error code (GetLastError), for the errors a file
// operation meets; EIO for the others.
int ErrnoOf(unsigned long windows_error);
// The text of a Windows error code: the C library's for those with an
// errno, so that messages read as on POSIX, else the system's own.
std::string ErrorText(unsigned long windows_error);

}  // namespace dorva::platform

#endif  // DORVA_PLATFORM_TEXT_WINDOWS_H_
