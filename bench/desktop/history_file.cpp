// Prints the path of the benchmarks' cached history of COUNT generated items
// (bench/db/bench_history.h) at the current schema, making it first when
// missing. Usage: bench_history_file COUNT
#include <cstdio>
#include <cstdlib>

#include "../db/bench_history.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::atoll(argv[1]) <= 0) {
    std::fputs("usage: bench_history_file COUNT\n", stderr);
    return 2;
  }
  std::puts(pelta::db::bench::cached_history(std::atoll(argv[1])).c_str());
  return 0;
}
