/*
 * Answers every resource request with an empty QVariant.
 */
#include "layout/sealed_text_document.h"

namespace ombrine {

QVariant SealedTextDocument::loadResource(int, const QUrl &)
{
    return {};
}

} // namespace ombrine
