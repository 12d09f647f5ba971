// Where the program keeps per-user files on this system.
//
// The layout follows the desktop conventions of Linux: settings live in the
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), and when neither
// can be had the temporary folder stands in, so the program always has a
// place to write. Nothing here creates a folder; callers create what they use.
// The functions read the environment on every call and keep no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The product whose data folder holds the alias file when $TABULON_WINDIR is unset.
inline constexpr std::string_view kDefaultProductName = "Tabulon";

// The user's temporary folder with a trailing "/": $TMPDIR when it names an
// absolute path, else "/tmp/".
std::string temp_dir();

// The per-user application-data folder without a trailing delimiter:
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config when $HOME
// is an absolute path; else temp_dir() without its trailing delimiter.
std::string app_data_dir();

// The data folder of one product, with a trailing "/":
// app_data_dir() + "/Orvelle/" + product + "/".
std::string user_data_dir(std::string_view product);

// The user's documents folder without a trailing delimiter:
// $XDG_DOCUMENTS_DIR when it is an absolute path, else $HOME/Documents when
// that folder exists, else $HOME when it is an absolute path; empty when
// none can be had.
std::string documents_dir();

// The folder that stands in for the Windows directory (where the alias file
// lives), with no trailing delimiter: $TABULON_WINDIR when set and not empty,
// else the data folder of kDefaultProductName without its trailing "/".
std::string windows_dir();

}  // namespace platform
