// The month-end depreciation run from the command line, for clerks who schedule it.
#pragma once

#include <QStringList>
#include <QTextStream>

// gdzc --depreciation YYYY-MM --operator NAME, the password read as one line from `in`.
// Works on the program folder's database. Exit codes: 0 done (rows and totals on `out`),
// 2 login or permission refused, 1 any other error (its text on `err`).
int runDepreciationCommand(
    const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
