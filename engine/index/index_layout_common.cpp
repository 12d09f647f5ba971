/*
 * Guards the fixed-size text slots and key widths of the index layouts: the check functions throw
 * on input that is too long, and the slot functions rely on a NUL inside the slot to end each
 * text.
 */
#include "engine/index/index_layout_common.h"

#include <cstring>

#include "engine/base/gs_errors.h"

namespace engine {

void index_corrupted(std::string_view file_name) {
  gsRaiseError(GSMsg::IndexCorrupted, {file_name});
}

std::string read_slot_text(const unsigned char* p, size_t size, std::string_view file_name) {
  const void* nul = std::memchr(p, 0, size);
  // index_corrupted does not return, so nul is valid below.
  if (nul == nullptr) index_corrupted(file_name);
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<size_t>(static_cast<const unsigned char*>(nul) - p));
}

void write_slot_text(unsigned char* p, size_t size, std::string_view text) {
  // Room is kept for the NUL: ABCDE in a slot of 4 is stored as ABC.
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memset(p, 0, size);
  std::memcpy(p, text.data(), n);
}

void check_expression_fits(std::string_view expression, size_t max_length) {
  // A length equal to max_length passes, so the limit must already leave room for the NUL.
  if (expression.size() > max_length) {
    throw ECorvaneError(gsFormatMessage("Index expression %s is longer than %d characters",
                                        {expression, static_cast<int64_t>(max_length)}));
  }
}

void check_tag_name_fits(std::string_view name, size_t max_length) {
  if (name.size() > max_length) {
    throw ECorvaneError(gsFormatMessage("Tag name %s is longer than %d characters",
                                        {name, static_cast<int64_t>(max_length)}));
  }
}

void check_key_length_fits(int32_t key_length, int32_t max_length) {
  if (key_length < 1 || key_length > max_length) {
    throw ECorvaneError(gsFormatMessage(gsMessageTemplate(GSMsg::SortKeyLength),
                                        {int64_t{max_length}, int64_t{key_length}}));
  }
}

}  // namespace engine
