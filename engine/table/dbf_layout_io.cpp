/*
 * Fetches a table's layout in two reads, because the size of the second comes from the Location in
 * the first.
 */
#include "engine/table/dbf_layout_io.h"

#include <string>

#include "engine/base/gs_errors.h"

namespace engine {

TgsTableLayout gsReadTableLayout(GSO_DiskFile& file, std::string_view password) {
  unsigned char record[dbf_header::kSize];
  if (file.gsRead(0, record, dbf_header::kSize) < static_cast<int32_t>(dbf_header::kSize))
    gsRaiseError(GSMsg::ReadError, {file.dfFileName});
  const GSR_DBFHeader header = gsDecodeHeader(record);
  // Must precede the length computation: too small a Location would give a negative length, which
  // the unsigned cast turns into a huge one.
  gsCheckHeader(header, file.dfFileName);
  // Bounded by the 16-bit Location: never more than 64 KiB.
  const auto area_length = static_cast<uint32_t>(gsDescriptorAreaLength(header));
  std::string area(area_length, '\0');
  if (file.gsRead(dbf_header::kSize, area.data(), area_length) < static_cast<int32_t>(area_length))
    gsRaiseError(GSMsg::ReadError, {file.dfFileName});
  return gsDecodeTableLayout(header, area, password, file.dfFileName);
}

}  // namespace engine
