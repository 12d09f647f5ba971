// Telling each of a list of linked objects about an event, where the one
// told may unlink itself or another: each object linked when the telling
// began is told if it is still linked when its turn comes; objects linked
// meanwhile wait for the next event. An object is known by its address and
// by the serial its link was given (`link_serial()`): one linked meanwhile
// may have the address of one unlinked and freed meanwhile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The list as it was is kept on the stack for up to four objects: a dataset
// sends events on every move of a scan, mostly to one source, and a copied
// vector cost an allocation each time.
// `serials_given`: the last serial given to a link of the list.
template <class T, class Tell>
void tell_each_linked(const std::vector<T*>& linked, uint64_t serials_given, Tell tell) {
  constexpr std::size_t kOnStack = 4;
  const std::size_t count = linked.size();
  T* on_stack[kOnStack];
  std::vector<T*> copied;
  T* const* first = on_stack;
  if (count <= kOnStack) {
    std::copy(linked.begin(), linked.end(), on_stack);
  } else {
    copied = linked;
    first = copied.data();
  }
  for (std::size_t i = 0; i < count; ++i) {
    T* const object = first[i];
    if (std::find(linked.begin(), linked.end(), object) != linked.end() && object->link_serial() <= serials_given)
      tell(object);
  }
}

}  // namespace platform
