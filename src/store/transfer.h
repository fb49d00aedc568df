// Moving a register between the encrypted file and a server, every key and value kept.
#pragma once

#include "store/errors.h"

#include <QString>
#include <QTextStream>

class Connection;

namespace transfer {

// A refusal of the move itself (the target already exists): nothing was written.
class Refusal : public DataError
{
public:
    using DataError::DataError;
};

// Copies the register of `file` (an open file connection) into the server the settings name,
// whose database must hold no register yet. The tables are made and filled in one
// transaction; every table's row count and number-column sums are compared and printed to
// out, and on any difference nothing stays on the server (DataError).
void copyToServer(Connection &file, QTextStream &out);

// The same into the server named by a connection string.
void copyRegister(Connection &file, const QString &server, QTextStream &out);

// Writes the register of `server` (an open server connection) into a new encrypted file at
// path keyed with password; refuses an existing file. Compared and printed as above; on any
// difference the new file is removed (DataError).
void copyToFile(Connection &server, const QString &path, const QString &password, QTextStream &out);

} // namespace transfer
