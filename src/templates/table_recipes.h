#pragma once

#include "common/json.h"

#include <string>

namespace ombrine {

// Table recipes: structure records whose cells carry "content" (their
// paragraph entries; one empty Normal paragraph when absent). Widths are
// percentages of the table.

inline constexpr const char *BOX_COLOR = "#c8ced3";
inline constexpr int BOX_BORDER = 8;

Json recipe_information_table();
Json meeting_details_table();
Json action_items_table();
Json position_table(const std::string &role = "Job Title — Organization", const std::string &dates = "20XX–20XX",
    const std::string &location = "City, State");
Json education_table();
Json invoice_identity_table();
Json invoice_dates_table();
Json bill_to_table();
Json items_table();
Json totals_table();
// 30 × 6: name, category and times, then ruled ingredient and direction
// lines beside a notes cell spanning the last nine rows.
Json printable_recipe_card_table();

} // namespace ombrine
