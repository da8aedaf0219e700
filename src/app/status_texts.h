#pragma once

#include "common/json.h"
#include "common/words.h"

#include <QString>

namespace ombrine {

// The status bar's texts, computed from plain values so they are cheap enough to
// rewrite on every keystroke.

// Twips as inches: three decimals, trailing zeros and point stripped (1800 -> "1.25").
QString inches(double twips);

// "  <n> words · Goal: … · Page p of n[ · above 150,000-word target]".
QString word_status(int word_count, int session_start, const Json &settings, int page, int pages);

struct ButtonText
{
    QString text;
    QString tooltip;
};
ButtonText page_size_button(const Json &settings);
ButtonText margins_button(const Json &settings, bool book);

} // namespace ombrine
