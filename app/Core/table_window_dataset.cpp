#include "app/Core/table_window_dataset.h"

#include "platform/database_error.h"

namespace app {

using platform::TGetMode;
using platform::TGetResult;

TTableWindowDataSet::TTableWindowDataSet(int Start, int Limit)
    : FStart(Start < 0 ? 0 : Start), FLimit(Limit) {}

void TTableWindowDataSet::InternalOpen() {
  FWindowSet = false;
  TCorvaneDataSet::InternalOpen();
  FCount = 0;
  FLow = FHigh = 0;
  platform::TRecordBuffer buffer = AllocRecordBuffer();
  InternalFirst();
  for (int index = 0; FLimit < 0 || FCount < FLimit; ++index) {
    if (GetRecord(buffer, TGetMode::gmNext, true) != TGetResult::grOK) break;
    if (index < FStart) continue;
    const int32_t recno = buffer_record_number(buffer);
    if (FCount == 0) FLow = recno;
    FHigh = recno;
    ++FCount;
  }
  FreeRecordBuffer(buffer);
  InternalFirst();
  FWindowSet = true;
}

void TTableWindowDataSet::InternalClose() {
  FWindowSet = false;
  TCorvaneDataSet::InternalClose();
}

TGetResult TTableWindowDataSet::GetRecord(platform::TRecordBuffer& Buffer, TGetMode GetMode,
                                          bool DoCheck) {
  if (!FWindowSet) return TCorvaneDataSet::GetRecord(Buffer, GetMode, DoCheck);
  if (FCount == 0) return GetMode == TGetMode::gmPrior ? TGetResult::grBOF : TGetResult::grEOF;
  // Into the window from its start or its end: straight to its first or
  // last record while that is still shown, else by walking to it.
  if ((GetMode == TGetMode::gmNext && FBeforeBOF && enter_at(FLow)) ||
      (GetMode == TGetMode::gmPrior && FAfterEOF && enter_at(FHigh)))
    GetMode = TGetMode::gmCurrent;
  for (;;) {
    const TGetResult result = TCorvaneDataSet::GetRecord(Buffer, GetMode, DoCheck);
    if (result != TGetResult::grOK) return result;
    const int32_t recno = buffer_record_number(Buffer);
    // Records before the window are passed over on the way in from its
    // start, records after it on the way in from its end.
    if (recno < FLow) {
      if (GetMode == TGetMode::gmNext) continue;
      return TGetResult::grBOF;
    }
    if (recno > FHigh) {
      if (GetMode == TGetMode::gmPrior) continue;
      return TGetResult::grEOF;
    }
    return TGetResult::grOK;
  }
}

bool TTableWindowDataSet::enter_at(int32_t RecNo) {
  const auto n = static_cast<uint32_t>(RecNo);
  const platform::TBookmark bookmark = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                                        static_cast<uint8_t>(n >> 16),
                                        static_cast<uint8_t>(n >> 24)};
  try {
    InternalGotoBookmark(bookmark);
    return true;
  } catch (const platform::EDatabaseError&) {
    // The record was deleted or hidden since the window was fixed.
    return false;
  }
}

int TTableWindowDataSet::GetRecordCount() {
  CheckActive();
  return FCount;
}

}  // namespace app
