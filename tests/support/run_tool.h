// Runs another program (the oracle readers: /usr/bin/python3, perl) and
// returns what it printed, so a test can compare it with the engine's view.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ToolResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs argv[0] with the arguments, feeding `input` on standard input.
ToolResult run_tool(const std::vector<std::string>& argv, const std::string& input = {});

// Runs a Python script with the system's Python (where the Debian modules live).
ToolResult run_python(const std::string& script, const std::vector<std::string>& args = {});

// Runs a Perl script.
ToolResult run_perl(const std::string& script, const std::vector<std::string>& args = {});

}  // namespace testing_support
