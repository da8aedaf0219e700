#pragma once

#include <QTextDocument>

namespace ombrine {

// A rich-text document for HTML that came from outside (records, the
// clipboard, Word files): an image or style sheet it names is never fetched,
// neither from disk nor from the network.
class SealedTextDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace ombrine
