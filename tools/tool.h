// ravolt-tool's subcommands register themselves here; the dispatcher in
// ravolt_tool.cpp lists and runs them. Exit status: 0 success, 1 bad input
// (one line on stderr naming the file and what is wrong), 2 bad usage.
#pragma once
#include <cstddef>
#include <string>

struct Subcommand {
  const char* name;
  const char* usage;    // "FILE TRACK DIR", shown after the name
  const char* summary;  // one line for the command list
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
  Subcommand* next;
  const char* help = nullptr;  // longer text for --help, shown after the usage line when set
};

struct SubcommandRegistrar {
  SubcommandRegistrar(Subcommand* command);
};

#define RAVOLT_SUBCOMMAND(id, name, usage, summary, fn)              \
  static Subcommand id##_command = {name, usage, summary, fn, nullptr}; \
  static SubcommandRegistrar id##_registrar(&id##_command)

// Prints "usage: ravolt-tool NAME USAGE" to stderr and returns 2.
int usageError(const Subcommand& command);
// True when argv holds --help or -h (the caller then prints its help, exit 0).
bool wantsHelp(int argc, char** argv);

// Writes a whole output file atomically (base/safe_file.h); throws
// std::runtime_error naming the file when it cannot.
void writeToolFile(const std::string& path, const void* data, size_t size);
