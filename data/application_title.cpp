// Build tool: prints the application title the program gives itself from its executable's
// name (applicationTitle in solving/arithmetic/messages.h), so that the desktop entry's window
// class is derived by the one rule the running program follows.
//
//   gauss_application_title gauss               prints "gauss"
//   gauss_application_title /usr/bin/LINSOLVE   prints "Linsolve"
//
// Exit status 0 on success; 1 with a usage line on stderr without exactly one argument, so the
// build stops instead of installing an entry without a window class.
#include <cstdio>

#include "solving/arithmetic/messages.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: gauss_application_title <executable>\n", stderr);
    return 1;
  }
  std::puts(gauss::applicationTitle(argv[1]).c_str());
  return 0;
}
