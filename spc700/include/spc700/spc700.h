// The SPC700 decoder library: the memory image and the decoded record, decoding, an instruction's
// text, formatting, the listing, the program's flow through the image, and the machine that runs
// it.
#pragma once

#include "spc700/analysis.h"
#include "spc700/decode.h"
#include "spc700/flow.h"
#include "spc700/format.h"
#include "spc700/listing.h"
#include "spc700/machine.h"
#include "spc700/record.h"
#include "spc700/references.h"
#include "spc700/sound.h"
#include "spc700/tables.h"
#include "spc700/text.h"
