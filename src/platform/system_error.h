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
#endif

}  // namespace semicsv

#endif  // SEMICSV_PLATFORM_SYSTEM_ERROR_H_
