/*
 * Turns a Word header or footer part into three slot texts: left, centre and right.
 * read_running_head rejects parts that hold tables, drawings, content controls or similar objects,
 * then hands each paragraph to a ParagraphText. ParagraphText splits the paragraph's text into
 * parts at tabs, writes PAGE and NUMPAGES fields as placeholders and writes any other field as the
 * result last shown for it. Only the first non-blank paragraph is placed in the slots, by its
 * alignment or by its tabs. Every reader writes into the head's single simplified flag whenever
 * something is flattened or dropped.
 */
#include "importers/word_running_heads.h"

#include "importers/word_xml.h"

#include <QString>

#include <vector>

namespace ombrine {
namespace {

using word::child;
using word::is;
using word::value;

// Invalid UTF-8 from the part becomes replacement characters, never bad JSON.
std::string valid(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
}

std::string trimmed(const std::string &text)
{
    // Qt's trimming removes Unicode whitespace as well as ASCII spaces and tabs.
    return QString::fromStdString(text).trimmed().toStdString();
}

// Slot indices are centre 1, right or end 2, and 0 for anything else, including "left", "start"
// and an empty value.
int slot_of(std::string_view alignment)
{
    if (alignment == "center")
        return 1;
    if (alignment == "right" || alignment == "end")
        return 2;
    return 0;
}

// Collects one paragraph's text in tab-separated parts, with PAGE and
// NUMPAGES fields (simple or complex) as placeholders and any other field as
// the result Word last showed for it.
class ParagraphText
{
public:
    // Holds a reference to the caller's flag, so the flag must outlive this reader.
    explicit ParagraphText(bool &simplified)
        : simplified_(simplified)
    {
    }

    // Reads direct children only, and recurses into the listed wrappers so their runs are read in
    // order. Any other element, deleted text included, is skipped.
    void read(pugi::xml_node container)
    {
        for (pugi::xml_node item : container.children()) {
            if (item.type() != pugi::node_element)
                continue;
            const std::string_view name = word::local_name(item.name());
            if (name == "r") {
                read_run(item);
            } else if (name == "fldSimple") {
                // A simple field inside a complex field is dropped entirely and only marks the
                // head as simplified.
                if (depth_ > 0) {
                    simplified_ = true;
                    continue;
                }
                std::string shown;
                collect_text(item, shown);
                // For a simple field, the shown text is every w:t beneath it.
                emit_field(value(item, "instr"), shown);
            } else if (name == "hyperlink" || name == "smartTag" || name == "customXml" || name == "ins"
                || name == "dir" || name == "bdo") {
                read(item);
            }
        }
    }

    // parts starts with one empty string, so back() always exists; each tab starts a new part.
    // tab_slots runs parallel to parts and has the same length.
    std::vector<std::string> parts { std::string() };
    std::vector<int> tab_slots { -1 }; // an absolute tab's slot for the part it starts

private:
    void append(const std::string &text)
    {
        // Text outside fields goes to the current part. Inside the outermost field, only the
        // result after "separate" is kept; text of nested fields is dropped.
        if (depth_ == 0)
            parts.back() += text;
        else if (depth_ == 1 && in_result_)
            result_ += text;
    }

    void read_run(pugi::xml_node run)
    {
        for (pugi::xml_node item : run.children()) {
            if (item.type() != pugi::node_element)
                continue;
            const std::string_view name = word::local_name(item.name());
            if (name == "t") {
                append(valid(item.text().get()));
            } else if (name == "fldChar") {
                const std::string_view type = value(item, "fldCharType");
                // A begin at depth 0 resets the state for a new field. Deeper begins only raise
                // the depth, so the matching end can be found.
                if (type == "begin") {
                    if (depth_ == 0) {
                        instruction_.clear();
                        result_.clear();
                        in_result_ = false;
                    } else {
                        simplified_ = true; // a nested field is flattened into its parent
                    }
                    ++depth_;
                } else if (type == "separate" && depth_ == 1) {
                    in_result_ = true;
                } else if (type == "end" && depth_ > 0) {
                    // The field is emitted when its outermost end closes it; a begin with no end
                    // emits nothing.
                    if (--depth_ == 0)
                        emit_field(instruction_, result_);
                }
            } else if (name == "instrText") {
                // Only the outermost field's instrText before "separate" forms the instruction.
                if (depth_ == 1 && !in_result_)
                    instruction_ += item.text().get();
            } else if (name == "tab" && depth_ == 0) {
                // An ordinary tab records slot -1, meaning "the slot after the previous part".
                parts.emplace_back();
                tab_slots.push_back(-1);
            } else if (name == "ptab" && depth_ == 0) {
                parts.emplace_back();
                // An absolute tab carries its own alignment, which pins the part after it to a
                // slot.
                tab_slots.push_back(slot_of(value(item, "alignment")));
            } else if (name == "br" || name == "cr") {
                // A running head is one line, so breaks become spaces.
                append(" ");
            } else if (name == "drawing" || name == "pict" || name == "object") {
                simplified_ = true;
            }
        }
    }

    void collect_text(pugi::xml_node node, std::string &into)
    {
        word::walk(node, [&](pugi::xml_node item) {
            if (is(item, "t"))
                into += valid(item.text().get());
            return true;
        });
    }

    // Called only at depth 0. The first word of the instruction, uppercased, decides: " page \*
    // MERGEFORMAT " gives PAGE, which becomes "{page}".
    void emit_field(std::string_view instruction, const std::string &shown)
    {
        const QString words = QString::fromUtf8(instruction.data(), qsizetype(instruction.size())).trimmed();
        const QString keyword = words.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toUpper();
        if (keyword == QLatin1String("PAGE")) {
            parts.back() += "{page}";
        } else if (keyword == QLatin1String("NUMPAGES")) {
            parts.back() += "{pages}";
        } else {
            simplified_ = true;
            parts.back() += shown;
        }
    }

    bool &simplified_;
    int depth_ = 0;
    bool in_result_ = false;
    std::string instruction_;
    std::string result_;
};

// Any of these elements anywhere in the part makes it more than text, content controls (sdt)
// included.
bool holds_objects(pugi::xml_node part)
{
    bool found = false;
    word::walk(part, [&](pugi::xml_node node) {
        const std::string_view name = word::local_name(node.name());
        if (name == "tbl" || name == "drawing" || name == "pict" || name == "object" || name == "sdt"
            || name == "txbxContent" || name == "altChunk")
            found = true;
        return !found;
    });
    return found;
}

} // namespace

// A null part, or one with objects, gives nullopt. A part with no non-blank paragraph gives a head
// with three empty texts.
std::optional<RunningHead> read_running_head(pugi::xml_node part, const StyleAlignment &style_alignment)
{
    if (!part || holds_objects(part))
        return std::nullopt;
    RunningHead head;
    bool taken = false;
    for (pugi::xml_node paragraph : part.children()) {
        if (!is(paragraph, "p"))
            continue;
        // Every paragraph, even one skipped later, is read into head.simplified, so its flattened
        // fields still count.
        ParagraphText text(head.simplified);
        text.read(paragraph);
        bool empty = true;
        for (const std::string &piece : text.parts)
            empty = empty && trimmed(piece).empty();
        if (empty)
            continue;
        if (taken) { // one line of three texts holds one paragraph
            head.simplified = true;
            continue;
        }
        taken = true;
        // A paragraph with no tabs goes whole into one slot, chosen by its own jc or, failing
        // that, by the style callback.
        if (text.parts.size() == 1) {
            const pugi::xml_node jc = child(child(paragraph, "pPr"), "jc");
            const std::string alignment = jc ? std::string(value(jc, "val")) : style_alignment(paragraph);
            head.texts[std::size_t(slot_of(alignment))] = trimmed(text.parts.front());
            continue;
        }
        // Word's header styles put a centre and a right tab stop on the line.
        int slot = 0;
        for (std::size_t i = 0; i < text.parts.size(); ++i) {
            if (i > 0)
                slot = text.tab_slots[i] >= 0 ? text.tab_slots[i] : slot + 1;
            // Parts past the right slot are merged into it, and the head is marked simplified.
            if (slot > 2) {
                head.simplified = true;
                slot = 2;
            }
            std::string &into = head.texts[std::size_t(slot)];
            const std::string piece = trimmed(text.parts[i]);
            // Pieces that land in one slot are joined by a single space; an empty piece adds
            // nothing.
            if (!into.empty() && !piece.empty())
                into += ' ';
            into += piece;
        }
    }
    return head;
}

} // namespace ombrine
