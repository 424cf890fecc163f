// The system's own words for an error code, as the reports show them.
#ifndef SEMICSV_PLATFORM_SYSTEM_ERROR_H_
#define SEMICSV_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace semicsv {

#if defined(_WIN32)
/// The system's text for an error code (a Win32 error or an HRESULT): US English where the
/// system has it, else its default language, without the line end at its close; "winapi error
/// #" and the code in decimal where it has none.
std::string SystemErrorText(unsigned long code);
#else
/// The system's text for an errno value, as a lower-case phrase like every other message of the
/// tool ("no space left on device").
std::string SystemErrorText(int error);
#endif

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_SYSTEM_ERROR_H_
