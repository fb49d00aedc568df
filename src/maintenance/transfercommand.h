// Moving the register from the program folder's file to the server and back, from the command line.
#pragma once

#include "cli/commandline.h"

namespace cli {
// gdzc --copy-to-server --operator NAME: the file (logged in against it, gate "数据备份") into
// the server the settings name, which must hold no register yet.
Command copyToServerCommand();
// gdzc --copy-to-file FILE --operator NAME: the server's register into a new encrypted file.
Command copyToFileCommand();
} // namespace cli
