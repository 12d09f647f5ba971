// Reading a table file's layout through its GSO_DiskFile: the header record,
// then the descriptor area it announces, decoded and validated.
#pragma once

#include <string_view>

#include "engine/table/dbf_format.h"
#include "engine/base/gso_diskfile.h"

namespace engine {

// REQUIRES: the file is open. Throws ECorvaneError "Error on Read of file %s"
// when the file ends before the header or the descriptor area does, and the
// errors of gsCheckHeader / gsDecodeTableLayout (with dfFileName).
TgsTableLayout gsReadTableLayout(GSO_DiskFile& file, std::string_view password);

}  // namespace engine
