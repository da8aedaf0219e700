#pragma once

#include "common/json.h"

#include <QDialog>

class QPlainTextEdit;

namespace ombrine {

// "Reader Comment": a comment whose passage cannot be found in the
// manuscript, shown with the passage it was written on. Read-only.
class ReaderCommentWindow : public QDialog
{
    Q_OBJECT
public:
    ReaderCommentWindow(const Json &comment, QWidget *parent = nullptr);

    QPlainTextEdit *passage = nullptr;
    QPlainTextEdit *feedback = nullptr;
};

} // namespace ombrine
