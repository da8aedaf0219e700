#pragma once

#include "common/json.h"

class QWidget;

namespace ombrine {

class ReaderController;

// Opens a reader comment (a stored comment record) in its manuscript: the
// pane already holding it, else the file the history last knew, else one the
// writer locates. Only the very document the reader commented on will do.
// True when the comment was shown; it is then marked read.
bool open_reader_comment(ReaderController &controller, const Json &comment, QWidget *parent);

} // namespace ombrine
