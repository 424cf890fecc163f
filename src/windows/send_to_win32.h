// Explorer's Send To menu, offered to those who double-click the drop program.
#ifndef SEMICSV_WINDOWS_SEND_TO_WIN32_H_
#define SEMICSV_WINDOWS_SEND_TO_WIN32_H_

#include "drop/words.h"

namespace semicsv {

/// The name the program takes in the Send To menu (its shortcut's name less ".lnk").
inline constexpr const char* kSendToName = "CSV for Excel (semicsv)";

/// After the usage text, on a console of the program's own: offers one key that adds the program
/// to the user's Send To menu, and says what came of it. Returns the exit status: 2 when another
/// key closes the window, 0 once the menu entry is made, 1 when it could not be. A program that
/// runs from the temporary folder (opened inside a zip file) offers nothing, says to extract
/// the zip first, and returns 2 after a key. The lines are in `words`, failures red where
/// `colour`.
int OfferSendTo(const DropWords& words, bool colour);

}  // namespace semicsv

#endif  // SEMICSV_WINDOWS_SEND_TO_WIN32_H_
