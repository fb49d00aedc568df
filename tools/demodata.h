// Generator of demo data: realistic Chinese assets, lookup lists, custodians,
// lending and repair records.
#pragma once

#include <QString>

class Connection;

namespace demodata {
// Fills an open-able database (tables present) with `assets` assets, the lookup lists
// and custodians they use, some disposed assets, and lending and repair records.
// The same seed gives the same data.
void fill(Connection &connection, int assets, unsigned seed = 20261220);
// Makes a program folder (data/, backup/, 背景图/, gdzc.INI) at folder with a new
// database filled with `assets` assets. folder need not exist. Returns folder with
// a trailing separator.
QString makeProgramFolder(const QString &folder, int assets, unsigned seed = 20261220);
} // namespace demodata
