/*
 * Prints every misspelled word of one input document as "paragraph, offset, word" lines on
 * standard output. It loads the spelling dictionary from the app's local data location, then reads
 * the input into a QTextDocument with the manuscript hooks. It walks that document block by block
 * and tests each checked word against the dictionary. Each failure to load the dictionary or read
 * the input prints one line to standard error and returns 1; bad arguments return 2.
 */
#include "app/spellcheck_command.h"

#include "analysis/checked_words.h"
#include "analysis/spelling_dictionary.h"
#include "app/command_line.h"
#include "app/convert.h"
#include "common/errors.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/project.h"

#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <memory>

namespace ombrine {

int run_spellcheck(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--spellcheck"), arguments, 1, 1, {});
    if (!parsed)
        return 2;
    // The dictionary is built before the input is read, so an unavailable dictionary fails fast
    // without parsing the document.
    std::unique_ptr<SpellingDictionary> dictionary;
    try {
        dictionary = std::make_unique<SpellingDictionary>(
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Spellcheck unavailable: %s\n", error.what());
        return 1;
    }
    QTextDocument document;
    try {
        // The same paragraphs the editor checks, tables and lists included.
        populate(document, read_input(parsed->positional.first()), manuscript_hooks());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    QByteArray out;
    // Output is buffered and written in chunks once it passes 65536 bytes (1 << 16). Memory then
    // stays bounded on long manuscripts while avoiding a write per word.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (const WordSpan &span : checked_words(text)) {
            const QStringView word = QStringView(text).mid(span.start, span.end - span.start);
            if (dictionary->misspelled(word))
                out += QStringLiteral("%1\t%2\t%3\n").arg(block.blockNumber() + 1).arg(span.start).arg(word).toUtf8();
        }
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            out.clear();
        }
    }
    // Writes whatever is left after the last block; with nothing buffered this writes zero bytes.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

} // namespace ombrine
