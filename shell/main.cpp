// vestrano: the desktop program. Reads no command line and no environment of
// its own; everything it needs is compiled in.
#include "shell/app.h"

int main() { return vestrano::shell::run_app(); }
