#pragma once

#include "common/json.h"

#include <pugixml.hpp>

#include <vector>

namespace ombrine {

class WordReader;

// The member blocks of one Word table in row-major order, the first carrying
// the table structure. Throws UserError "Word table exceeds supported
// dimensions" for tables beyond the native limits.
std::vector<Json> import_table(WordReader &reader, pugi::xml_node table);

} // namespace ombrine
