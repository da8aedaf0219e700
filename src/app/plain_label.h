#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace ombrine {

// A label that shows outside text literally and never opens links.
QLabel *plain_label(const QString &text, QWidget *parent = nullptr);
// The same, word-wrapped to its width.
QLabel *wrapped_plain_label(const QString &text = {}, QWidget *parent = nullptr);

} // namespace ombrine
