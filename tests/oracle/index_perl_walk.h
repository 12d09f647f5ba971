// Perl's XBase::Index walking an MDX, NDX, NTX or CDX file: every key (as
// hex of its stored bytes; NDX numeric and date keys as their 8 double
// bytes; CDX keys without their trailing filler, which the reader drops)
// with its record number, in the order the reader gives them.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/run_tool.h"

namespace index_oracle {

inline const char* kPerlWalk = R"(
use strict;
use XBase::Index;
my ($file, $tag) = @ARGV;
my %opts;
$opts{type} = 'C' if $file =~ /(ntx|cdx)$/i;
$opts{tag} = $tag if defined $tag;
my $index = XBase::Index->new($file, %opts) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) {
  $key = pack('d', $key) if $file =~ /ndx$/ and $index->{key_type};
  print unpack('H*', $key), " $record\n";
}
)";

using Walk = std::vector<std::pair<std::string, int32_t>>;  // hex key, record

inline std::string hex_of(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// tag: the MDX or CDX tag to walk (empty for NDX and NTX files).
inline Walk perl_walk(const std::string& file, const std::string& tag = {}) {
  std::vector<std::string> args = {file};
  if (!tag.empty()) args.push_back(tag);
  const auto result = testing_support::run_perl(kPerlWalk, args);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  Walk out;
  std::istringstream in(result.out);
  std::string line;
  while (std::getline(in, line)) {  // an empty key prints as nothing before the space
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    out.emplace_back(line.substr(0, space), std::stoi(line.substr(space + 1)));
  }
  return out;
}

}  // namespace index_oracle
