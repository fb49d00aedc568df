// Bringing a database file made by an earlier version of the program up to the current schema.
#pragma once

#include <QStringList>
#include <vector>

namespace engine {
class Engine;
enum class Kind;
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

// A step's statements for an engine (the change log's step differs on a server).
QStringList statementsFor(const Step &step, engine::Kind kind);

// What follows a step's statements: from the log's version on, every logged table of a file gets
// its row triggers anew (a step may add tables or columns), and the step that brings the log
// writes the file's first record. fromVersion is the version before the upgrade, 0 for a new
// register. The log functions must be registered on a file's handle.
void afterStep(engine::Engine &db, int stepVersion, int fromVersion, int toVersion);

// Runs the steps above fromVersion up to toVersion on an open database, each in one
// transaction that also records its version, so that an interrupted run leaves the database
// at the last version completed. Throws DataError; a failed step is rolled back.
void upgrade(engine::Engine &db, int fromVersion, int toVersion);

} // namespace migration
