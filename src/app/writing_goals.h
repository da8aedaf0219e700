#pragma once

#include "common/json.h"

#include <QString>

namespace ombrine {

class MainWindow;

struct WritingGoals
{
    int manuscript = 0; // words; 0 means no goal
    int session = 0;
};

inline constexpr int MAX_GOAL = 10'000'000;

// `writingGoals` of the project settings; values of the wrong shape, negative
// or beyond MAX_GOAL read as no goal.
WritingGoals goals_from(const Json &settings);

// The three progress lines and the two bar texts with their values.
struct GoalProgress
{
    QString text;
    int manuscript_value = 0;
    QString manuscript_bar;
    int session_value = 0;
    QString session_bar;
};
GoalProgress goal_progress(const WritingGoals &goals, long long words, long long session_start);

// The modal "Writing Goals" dialog of the active session.
void writing_goals_dialog(MainWindow &window);

} // namespace ombrine
