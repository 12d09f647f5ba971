// How the help menu and the about dialog open what they point at: the help
// file, the maker's web site and mail links. The opener is handed in, so
// tests record the targets instead of starting programs.
#pragma once

#include <functional>
#include <string>

namespace foundation {

// Opens a target: an absolute file path, or a URL ("http://...",
// "mailto:..."). Throws platform::Exception when it cannot be opened.
using TUrlOpener = std::function<void(const std::string& Target)>;

// The desktop's opener (the user's default program for the file or link).
// Throws platform::Exception "Cannot open \"<target>\"" when the desktop
// refuses it.
TUrlOpener DesktopOpener();

}  // namespace foundation
