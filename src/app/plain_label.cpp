/*
 * Creates labels that render text literally, with no rich text, links or selection, optionally
 * word-wrapped.
 */
#include "app/plain_label.h"

#include <QLabel>

namespace ombrine {

QLabel *plain_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain format stops outside text from being read as HTML.
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(text);
    return label;
}

QLabel *wrapped_plain_label(const QString &text, QWidget *parent)
{
    QLabel *label = plain_label(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace ombrine
