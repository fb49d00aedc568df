// Bringing a database file made by an earlier version of the program up to the current schema.
#pragma once

#include <QStringList>
#include <vector>

namespace engine {
class Engine;
}

namespace migration {

// What one schema version adds to the one before it: statements that only add (tables,
// indexes, rows of their own) and never change what was there.
struct Step
{
    int version;
    QStringList statements;
};

// Every step after version 1, in version order; the last one's version is the current schema.
const std::vector<Step> &steps();

// Runs the steps above fromVersion up to toVersion on an open database, each in one
// transaction that also records its version, so that an interrupted run leaves the database
// at the last version completed. Throws DataError; a failed step is rolled back.
void upgrade(engine::Engine &db, int fromVersion, int toVersion);

} // namespace migration
