// The programs a test runs beside zaz (Xvfb, the compositors, the clients, the screen
// grabbers, Wine): where one is missing, the test is skipped with its name on a developer's
// machine, and fails under CI=true, where tools/deps.sh has installed every one of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace testtools {

// True where `name` runs: a path that is executable, or a name found on $PATH.
inline bool HaveTool(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return true;
#else
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
#endif
}

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace testtools

// In a test's body or its SetUp (it returns from there): skipped or failed, as above,
// where `tool` is missing.
#define ZAZ_REQUIRE_TOOL(tool)                                                              \
  do {                                                                                      \
    const std::string zaz_tool_ = (tool);                                                   \
    if (!::testtools::HaveTool(zaz_tool_)) {                                                \
      if (::testtools::UnderCi())                                                           \
        GTEST_FAIL() << "no " << zaz_tool_ << " (under CI=true tools/deps.sh installs it)"; \
      else                                                                                  \
        GTEST_SKIP() << "no " << zaz_tool_;                                                 \
    }                                                                                       \
  } while (0)
