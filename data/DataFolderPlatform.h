#pragma once

#include "data/DataFolder.h"

// The listing itself, one file per platform; DataFolder::List bounds it in time.
namespace DataFolder {
Listing ListNow(const QString &path);
} // namespace DataFolder
