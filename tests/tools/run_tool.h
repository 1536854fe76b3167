// Runs a tool as a process of its own, its standard output and error caught
// in files of a scratch folder.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/module_fixture.h"

struct RunS {
  int exit_code;
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The arguments are quoted for the shell; none may hold a single quote.
inline RunS run_tool(const module_fixture::TempFolder& folder, const std::vector<std::string>& command) {
  const std::string out = folder.file("out.txt"), err = folder.file("err.txt");
  std::string line;
  for (const std::string& argument : command) line += "'" + argument + "' ";
  line += ">'" + out + "' 2>'" + err + "'";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}
