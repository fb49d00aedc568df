// What the asset search dialog needs of the window whose register it narrows.
#pragma once

#include <QString>

class AssetSearchTarget
{
public:
    virtual ~AssetSearchTarget() = default;
    // Closes the register, sets `filter` (empty: no filter), opens it again, clears the
    // editor, sets up the grid and loads the first match when there is one.
    virtual void applySearchFilter(const QString &filter) = 0;
};
