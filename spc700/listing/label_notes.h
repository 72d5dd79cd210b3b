// The first pass of a listing with labels, as the listing, its symbols and its references share
// it: the label table that the walks note over the listed lines.
#pragma once

#include "label_layout.h"
#include "labels.h"

#include <memory>

namespace spc700::detail {

class SoundLayout;

// The label table of a listing with labels over range: one table for the whole image, with the
// user's names of the layout.
std::unique_ptr<LabelTable> note_labels(const SpcRam& ram, const ListingRange& range,
                                        const InstructionStarts* starts, const Layout& layout,
                                        const SoundLayout* sound);

// Notes the listing's labels in labels, one walk for what the lines list and one for what they
// refer to, so that each reference is noted where its label line lists it, as the table records
// it.
void note_labels_apart(const SpcRam& ram, const ListingRange& range,
                       const InstructionStarts* starts, const Layout& layout,
                       const SoundLayout* sound, LabelTable& labels);

} // namespace spc700::detail
