// ravolt-tool: inspect, take apart, rebuild, generate and exercise resource files.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include "base/safe_file.h"
#include "tools/tool.h"

// Runs the subcommand named by the first argument. Registrar objects, built during static
// initialization, link each command into one list sorted by name; main searches that list, then
// prints the command's help or returns the status of its run function. The list head is a
// constant-initialized null pointer, so registrars in different source files can run in whatever
// order they come.
static Subcommand* commands = nullptr;

SubcommandRegistrar::SubcommandRegistrar(Subcommand* command) {
  // Keep the list sorted by name so --help reads well.
  Subcommand** at = &commands;
  while (*at && strcmp((*at)->name, command->name) < 0) at = &(*at)->next;
  // The pointer at addresses either the list head or some next field, so inserting in front of the
  // first command needs no case of its own.
  command->next = *at;
  *at = command;
}

int usageError(const Subcommand& command) {
  fprintf(stderr, "usage: ravolt-tool %s %s\n", command.name, command.usage);
  return 2;
}

void writeToolFile(const std::string& path, const void* data, size_t size) {
  std::string error;
  if (!writeFileAtomically(path, data, size, &error)) throw std::runtime_error(error);
}

bool wantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) return true;
  return false;
}

static void listCommands(FILE* out) {
  fprintf(out, "usage: ravolt-tool COMMAND ARGS...\n\ncommands:\n");
  for (Subcommand* c = commands; c; c = c->next)
    fprintf(out, "  %-10s %s\n             %s\n", c->name, c->usage, c->summary);
  fprintf(out, "\nravolt-tool COMMAND --help shows one command's help.\n");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    listCommands(stderr);
    return 2;
  }
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "help")) {
    listCommands(stdout);
    return 0;
  }
  for (Subcommand* c = commands; c; c = c->next)
    if (!strcmp(c->name, argv[1])) {
      // Shifted by one, so argv[0] is the command's name, as run expects.
      if (wantsHelp(argc - 1, argv + 1)) {
        printf("usage: ravolt-tool %s %s\n%s\n", c->name, c->usage, c->summary);
        if (c->help) printf("\n%s\n", c->help);
        return 0;
      }
      return c->run(argc - 1, argv + 1);
    }
  fprintf(stderr, "ravolt-tool: unknown command '%s'\n", argv[1]);
  listCommands(stderr);
  return 2;
}
