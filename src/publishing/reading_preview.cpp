#include "publishing/reading_preview.h"

#include "publishing/reading_html.h"

#include <QTextBlock>
#include <QTextDocument>

namespace ombrine::publishing {

std::vector<PreviewBlock> preview_blocks(const QTextDocument &document)
{
    std::vector<PreviewBlock> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        blocks.push_back({ block.text(), {}, {} });
    return blocks;
}

std::vector<PreviewBlock> preview_blocks(const QString &plain_text)
{
    std::vector<PreviewBlock> blocks;
    for (const QString &line : plain_text.split(u'\n'))
        blocks.push_back({ line, {}, {} });
    return blocks;
}

QString reading_preview_html(const std::vector<PreviewBlock> &blocks, const Json &, const QString &)
{
    QString html;
    for (const PreviewBlock &block : blocks)
        html += QStringLiteral("<p>%1</p>").arg(html_escaped(block.text));
    return html;
}

} // namespace ombrine::publishing
