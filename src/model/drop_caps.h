#pragma once

#include <QTextBlock>
#include <QTextCharFormat>

#include <vector>

class QTextDocument;

namespace ombrine {

// Drop capitals come from Word import. The stored letters stay in the text,
// hidden; the visible capital is a generated picture floated at the block
// start, never saved.

// Block-relative offsets of the capital's characters: the first that is
// neither white space nor an object character, plus the next such character
// when the first is an opening quote. Empty when the block has no letter.
std::vector<int> drop_cap_offsets(const QTextBlock &block);

// Document position just after the capital (the block start without one).
int drop_cap_span_end(const QTextBlock &block);

// Format for text typed beside the capital; never carries the hidden-letter
// data.
QTextCharFormat normal_drop_cap_insertion_format(const QTextDocument &document, const QTextBlock &block);

// (Re)builds the rendered capital of one block, or of every block that asks
// for one. The caller owns the undo grouping.
void refresh_drop_cap(QTextDocument &document, const QTextBlock &block);
void refresh_drop_caps(QTextDocument &document);

} // namespace ombrine
