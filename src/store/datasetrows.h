// What the two halves of the dataset share about growing its cached rows.
#pragma once

#include <cstddef>

namespace datasetrows {

// Room for `more` items after the rows are read: small steps instead of doubling, so that
// a row added to a list of a million does not double what its columns hold.
template <class V> void makeRoom(V &v, std::size_t more)
{
    if (v.size() + more > v.capacity())
        v.reserve(v.size() + more + v.size() / 32 + 64);
}

} // namespace datasetrows
