// What the figure tools read of a running process (its CPU time and memory, from /proc),
// and how they print step periods.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

struct Cpu {
  long long user = 0, system = 0;  // clock ticks
  long long Total() const { return user + system; }
};

// utime and stime of a process; zero where it is gone.
inline Cpu CpuTicks(pid_t pid) {
  Cpu cpu;
  if (pid <= 0) return cpu;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = all.rfind(')');
  if (paren == std::string::npos || paren + 2 > all.size()) return cpu;
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream rest(all.substr(paren + 2));
  std::string field;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) cpu.user = std::stoll(field);
    if (i == 15) {
      cpu.system = std::stoll(field);
      break;
    }
  }
  return cpu;
}

// One line of /proc/PID/status ("VmHWM", ...), its value without the leading blanks; "?"
// where there is none.
inline std::string ProcStatus(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) {
      const auto at = line.find_first_not_of(" \t", key.size() + 1);
      return at == std::string::npos ? "?" : line.substr(at);
    }
  return "?";
}

// The periods between consecutive steps of a leg, by the leg's Delay: p50, p99 and max of
// each and of all.
class StepPeriods {
 public:
  void Add(int delay, std::int64_t micros) { periods_[delay].push_back(micros); }
  void Report() const {
    std::vector<std::int64_t> all;
    for (const auto& [delay, v] : periods_) {
      char name[32];
      std::snprintf(name, sizeof name, "Delay %d", delay);
      Line(name, v);
      all.insert(all.end(), v.begin(), v.end());
    }
    Line("all", all);
    std::fflush(stdout);
  }

 private:
  static void Line(const char* what, std::vector<std::int64_t> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return double(v[std::size_t(q * double(v.size() - 1))]) / 1000; };
    std::printf("%-10s %7zu steps   p50 %6.2f ms   p99 %6.2f ms   max %6.2f ms\n", what, v.size(),
                at(0.5), at(0.99), double(v.back()) / 1000);
  }

  std::map<int, std::vector<std::int64_t>> periods_;
};

}  // namespace bench
