#include "PackedOffsets.h"

void PackedOffsets::erase(const_iterator first, const_iterator last)
{
    Q_ASSERT(first == begin());
    Q_UNUSED(first);
    const size_t dropped = last.index();
    if (dropped == 0) {
        return;
    }
    // The blocks are counted from the first entry: the rest is packed anew.
    PackedOffsets rest;
    for (size_t i = dropped; i < size(); ++i) {
        rest.push_back((*this)[i]);
    }
    *this = std::move(rest);
}
