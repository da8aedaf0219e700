#pragma once

#include <QByteArray>
#include <QString>

namespace ombrine::publishing {

// A quiet 1600 × 2400 PNG cover carrying the title and author, for a reading
// edition built without a chosen cover. Draws with the fonts already loaded.
QByteArray plain_cover(const QString &title, const QString &author);

} // namespace ombrine::publishing
