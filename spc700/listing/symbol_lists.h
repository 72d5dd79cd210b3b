// The symbol lists of a listing with labels, as the listing shares them.
#pragma once

#include "labels.h"

namespace spc700::detail {

// The user's names that an asar source defines after its header, "Name = $xxxx".
bool write_name_definitions(const LabelTable& labels, ListingStream& listing);

} // namespace spc700::detail
