#pragma once

namespace chiplore {

// The maker's addresses, shown by the about dialog and handed to the desktop
// when the user clicks them.
inline constexpr char MakerMailAddress[] = "chiplore@harrowfen.net";
inline constexpr char MakerHomepage[] = "https://harrowfen.net/chiplore";

}  // namespace chiplore
