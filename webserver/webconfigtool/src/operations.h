// The thirteen operations of webconfigtool over a host.
#pragma once

#include <string>
#include <vector>

#include "host.h"

namespace zq::webconfig {

// The command line's arguments after the program name; returns the exit code.
int runOperation(const std::vector<std::string>& arguments, Host& host);

}  // namespace zq::webconfig
