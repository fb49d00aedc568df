// The table of the program's command-line runs and the command line's entry over it.
#pragma once

#include "cli/commandline.h"

namespace cli {

// Every command-line run of the program, in help order.
const std::vector<Command> &commands();

// runCommand over the program's own table.
int runCommand(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);

// main over the program's own table: -1 when the windows are to start.
int main(int argc, char **argv);

} // namespace cli
