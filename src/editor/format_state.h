#pragma once

#include "common/json.h"

#include <optional>
#include <tuple>

namespace ombrine {

class PagedEditor;

// The formatting the current selection actually has, for toolbars and menus:
// the character values (font, size, bold, italic, underline, strike, vertical,
// color, highlight) plus "style", "alignment" and "list". Each value is the one
// the whole selection shares, or the text "mixed".
class FormatState
{
public:
    // Recomputed only when the document, the cursor or its insertion format
    // changed; the toolbar asks after every caret move.
    const Json &state(PagedEditor &editor);

private:
    using Key = std::tuple<int, int, int, QByteArray>;
    std::optional<Key> m_key;
    Json m_state;
};

} // namespace ombrine
