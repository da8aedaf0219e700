/*
 * Turns the project's stored blocks into a Book of sections, elements and preflight issues in one
 * forward walk. Walk first reads every block into a Prepared record and counts the blank blocks on
 * either side of each. Then step sorts each block into a page break, a scene break, a chapter
 * heading or ordinary text. It opens sections and appends elements to the latest section. After
 * the walk, finish adds section-wide checks, a summary and warnings for overrides whose section is
 * gone. run then stamps the source revision and the metadata. chapter_number, names_chapter and
 * semantic_runs, defined after the walk, are also used by it.
 */
#include "publishing/preflight.h"

#include "publishing/content_revision.h"
#include "publishing/editions.h"

#include "common/errors.h"
#include "model/project.h"
#include "model/styles.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace ombrine::publishing {
namespace {

// Heading text of the synthetic front-matter section opened for content that comes before any
// heading.
const char *const OPENING_MATERIAL = "Unclassified opening material";

// One recognised section name: the case-folded paragraph text it must equal exactly, the section
// kind it suggests, and that kind's region.
struct Special
{
    const char *text, *kind, *region;
};
// Matched by whole-text equality against the trimmed, case-folded paragraph. Both spellings of
// acknowledgments and of half title map to the same kind.
constexpr Special SPECIAL[] = {
    { "prologue", "Prologue", "body" },
    { "epilogue", "Epilogue", "body" },
    { "introduction", "Introduction", "front" },
    { "afterword", "Afterword", "back" },
    { "acknowledgments", "Acknowledgments", "back" },
    { "acknowledgements", "Acknowledgments", "back" },
    { "about the author", "AboutTheAuthor", "back" },
    { "dedication", "Dedication", "front" },
    { "copyright", "Copyright", "front" },
    { "also by", "AlsoBy", "front" },
    { "epigraph", "Epigraph", "front" },
    { "half title", "HalfTitle", "front" },
    { "half-title", "HalfTitle", "front" },
    { "title page", "TitlePage", "front" },
};

// Case folding never shortens text, so longer paragraphs cannot match.
constexpr qsizetype LONGEST_SPECIAL = 16;

// Index i holds the word for i + 1, so small_value("twelve") returns 12.
constexpr const char *SMALL[] = { "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen" };
// Index i holds (i + 2) × 10, so tens_value("forty") returns 40.
constexpr const char *TENS[] = { "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety" };

std::optional<int> small_value(const QString &word)
{
    for (int i = 0; i < int(std::size(SMALL)); ++i)
        if (word == QLatin1String(SMALL[i]))
            return i + 1;
    return std::nullopt;
}

std::optional<int> tens_value(const QString &word)
{
    for (int i = 0; i < int(std::size(TENS)); ++i)
        if (word == QLatin1String(TENS[i]))
            return (i + 2) * 10;
    return std::nullopt;
}

// Only well-formed numerals (iv, xii, mcmxc) so that words made of the same
// letters ("dim", "mild") are not taken for one.
bool is_roman(const QString &word)
{
    // Greedy table for rebuilding the canonical form of a total, largest value first, including
    // the subtractive pairs.
    static const std::pair<int, const char *> NUMERALS[]
        = { { 1000, "m" }, { 900, "cm" }, { 500, "d" }, { 400, "cd" }, { 100, "c" }, { 90, "xc" }, { 50, "l" },
              { 40, "xl" }, { 10, "x" }, { 9, "ix" }, { 5, "v" }, { 4, "iv" }, { 1, "i" } };
    const auto value = [](QChar c) {
        switch (c.unicode()) {
        case 'i':
            return 1;
        case 'v':
            return 5;
        case 'x':
            return 10;
        case 'l':
            return 50;
        case 'c':
            return 100;
        case 'd':
            return 500;
        case 'm':
            return 1000;
        default:
            return 0;
        }
    };
    // 15 letters is the longest canonical numeral below 4000 ("mmmdccclxxxviii", 3888), so longer
    // words are rejected at once.
    if (word.isEmpty() || word.size() > 15)
        return false;
    // A letter counts negatively when a larger one follows. "dim" totals 500 − 1 + 1000 = 1499,
    // whose canonical form "mcdxcix" differs, so it is rejected. "iv" totals −1 + 5 = 4, rebuilds
    // to "iv" and is accepted. "iiii" also totals 4 but fails the comparison.
    int total = 0;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const int here = value(word[i]);
        if (here == 0)
            return false;
        const int next = i + 1 < word.size() ? value(word[i + 1]) : 0;
        total += here < next ? -here : here;
    }
    if (total <= 0 || total >= 4000)
        return false;
    QString canonical;
    for (const auto &[amount, letters] : NUMERALS)
        for (; total >= amount; total -= amount)
            canonical += QLatin1String(letters);
    return canonical == word;
}

// A character that continues a word, used to reject a chapter number that runs straight into more
// letters or digits.
bool word_character(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}
bool ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool ascii_lower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

// Case-folded text when it starts with "chapter", else an empty string; most
// paragraphs are turned away without folding them whole.
QString folded_if_chapter(const QString &text)
{
    return text.startsWith(QLatin1String("chapter"), Qt::CaseInsensitive) ? text.toCaseFolded() : QString();
}

// Position after "chapter" and its white space in case-folded text, or -1.
qsizetype after_chapter_word(const QString &folded)
{
    // The caller passes case-folded text, so this comparison is case-insensitive in effect.
    static const QString word = QStringLiteral("chapter");
    if (!folded.startsWith(word))
        return -1;
    qsizetype at = word.size();
    while (at < folded.size() && folded[at].isSpace())
        ++at;
    // At least one space must follow the word. "chapter1" and "chapters" both give −1.
    return at == word.size() ? -1 : at;
}

// Python's repr() of the marker, which is how the message shows it.
QString quoted_marker(const QString &marker)
{
    static const std::pair<char32_t, const char *> ESCAPES[]
        = { { U'\\', "\\\\" }, { U'\'', "\\'" }, { U'\t', "\\t" }, { U'\n', "\\n" }, { U'\r', "\\r" } };
    QString out = QStringLiteral("'");
    for (const char32_t c : marker.toUcs4()) {
        const auto escape
            = std::find_if(std::begin(ESCAPES), std::end(ESCAPES), [&](const auto &entry) { return entry.first == c; });
        if (escape != std::end(ESCAPES)) {
            out += QLatin1String(escape->second);
            continue;
        }
        const QChar::Category category = QChar::category(c);
        const bool printable = c == U' '
            || !(category == QChar::Other_Control || category == QChar::Other_Format
                || category == QChar::Other_Surrogate || category == QChar::Other_PrivateUse
                || category == QChar::Other_NotAssigned || category == QChar::Separator_Line
                || category == QChar::Separator_Paragraph || category == QChar::Separator_Space);
        if (printable)
            out += QString::fromUcs4(&c, 1);
        else if (c < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (c < 0x10000)
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('\'');
}

// Counts a valid surrogate pair as one character, so the long-title limit applies to characters
// rather than UTF-16 units.
qsizetype code_points(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

// Empty string when the key is missing or not a string.
std::string string_member(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A missing or non-object "paragraph" member reads as an empty object, so later lookups simply
// find nothing.
const Json &paragraph_of(const Json &block)
{
    static const Json empty = Json::object();
    const Json *paragraph = member_or_null(block, "paragraph");
    return paragraph && paragraph->is_object() ? *paragraph : empty;
}

// Non-numbers read as 0, meaning "no outline level"; fractions are truncated.
int outline_number(const Json &value)
{
    return value.is_number() ? int(value.get<double>()) : 0;
}

// Prefers "styleId" over "style" and returns null when neither is present.
Json style_reference(const Json &paragraph)
{
    if (const Json *id = member_or_null(paragraph, "styleId"))
        return *id;
    if (const Json *name = member_or_null(paragraph, "style"))
        return *name;
    return nullptr;
}

// A style's positive outline level wins over the paragraph's own "outlineLevel". Either result is
// clamped to 0–9.
int level_from(int style_level, const Json &paragraph)
{
    const int level = style_level > 0 ? style_level : outline_number(value_or(paragraph, "outlineLevel", Json(0)));
    return std::clamp(level, 0, 9);
}

int style_outline(const Json &reference, const Json &settings)
{
    return outline_number(value_or(definition(reference, settings), "outlineLevel", Json(0)));
}

// Fixed description of each issue code. accept becomes the issue's intentional_allowed, telling
// whether the writer may accept the issue as intended.
struct IssueKind
{
    const char *code, *severity, *title;
    bool accept;
};
constexpr IssueKind ISSUE_KINDS[] = {
    { "unsupported", "BLOCKING", "Unsupported fiction content", false },
    { "page-break-text", "BLOCKING", "Text in a page-break block", false },
    { "scene", "WARNING", "Scene-break marker needs review", true },
    { "scene-no-chapter", "BLOCKING", "Scene break outside a chapter", false },
    { "chapter-space", "WARNING", "Chapter heading spacing", true },
    { "long-title", "WARNING", "Long chapter heading", true },
    { "sequence", "WARNING", "Possible missing or unexpected chapter", true },
    { "first-number", "WARNING", "Opening chapter number", true },
    { "unclassified", "WARNING", "Opening material needs review", true },
    { "empty", "BLOCKING", "Chapter has no body text", false },
    { "heading-only", "WARNING", "Heading without body text", true },
    { "blank-gap", "WARNING", "Possible unmarked scene break", true },
    { "no-chapters", "BLOCKING", "Cannot determine chapter boundary", false },
    { "summary", "INFO", "Structure detected", false },
    { "orphan-classification", "WARNING", "Section override needs review", false },
};

// Each code passed to raise must appear in ISSUE_KINDS; an unknown code throws.
const IssueKind &issue_kind(std::string_view code)
{
    for (const IssueKind &kind : ISSUE_KINDS)
        if (code == kind.code)
            return kind;
    throw std::logic_error("unknown preflight issue code");
}

bool is_body_chapter(const Section &section)
{
    return section.kind == "Chapter" && section.region == "body";
}

// One block, read once.
struct Prepared
{
    // Points into m_project.blocks, so the project must outlive the walk.
    const Json *block;
    std::string id;
    std::string type;
    // Concatenation of every string "text" member of the block's runs.
    std::string utf8; // raw
    QString text; // raw
    QString trimmed;
    // Digest of utf8, computed on first use by reference and cached, which is why the field is
    // mutable.
    mutable std::optional<std::string> fingerprint;
    // Set when any run carries an image or a text box.
    bool objects = false;
    // A paragraph with no visible text, no objects and no forced page break. Only these count
    // toward blank-line gaps.
    bool blank = false;
    bool break_before = false;
};

class Walk
{
public:
    Walk(const Project &project, const ClassificationOverrides &overrides)
        : m_project(project)
        , m_overrides(overrides)
    {
        prepare();
    }

    // Single use: m_book is moved out at the end.
    Book run(const Json &edition)
    {
        for (std::size_t i = 0; i < m_blocks.size(); ++i)
            step(i);
        finish();
        m_book.source_revision = source_revision(m_project);
        m_book.metadata = publishing_metadata(m_project, edition);
        return std::move(m_book);
    }

private:
    // Besides reading the blocks, computes m_before[i] and m_after[i], the numbers of consecutive
    // blank blocks just before and after block i. For text, blank, blank, blank, heading, the
    // heading gets m_before = 3. These counts drive the heading, scene-break and gap spacing
    // rules.
    void prepare()
    {
        const std::size_t n = m_project.blocks.size();
        m_blocks.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Json &block = m_project.blocks[i];
            Prepared &p = m_blocks[i];
            p.block = &block;
            p.id = string_member(block, "id");
            p.type = string_member(block, "type");
            std::string text;
            if (const Json *runs = member_or_null(block, "runs"); runs && runs->is_array()) {
                for (const Json &run : *runs) {
                    if (!run.is_object())
                        continue;
                    if (const Json *piece = member_or_null(run, "text"); piece && piece->is_string())
                        text += piece->get_ref<const std::string &>();
                    if (member_or_null(run, "image") || member_or_null(run, "textBox"))
                        p.objects = true;
                }
            }
            p.text = QString::fromStdString(text);
            p.utf8 = std::move(text);
            p.trimmed = p.text.trimmed();
            const Json *page_break = member_or_null(paragraph_of(block), "pageBreakBefore");
            p.break_before = page_break && page_break->is_boolean() && page_break->get<bool>();
            p.blank = p.type == "paragraph" && p.trimmed.isEmpty() && !p.objects && !p.break_before;
        }
        m_before.assign(n, 0);
        m_after.assign(n, 0);
        for (std::size_t i = 1; i < n; ++i)
            m_before[i] = m_blocks[i - 1].blank ? m_before[i - 1] + 1 : 0;
        for (std::size_t i = n; i-- > 1;)
            m_after[i - 1] = m_blocks[i].blank ? m_after[i] + 1 : 0;
        m_heading.assign(n, false);
        m_scene.assign(n, false);
        m_location.assign(n, std::string());
    }

    // Locates a block by its id, the digest of its text, and the ids of its neighbours when they
    // exist.
    SourceReference reference(std::size_t i) const
    {
        const Prepared &p = m_blocks[i];
        if (!p.fingerprint)
            p.fingerprint = digest(Json(p.utf8));
        SourceReference source { p.id, *p.fingerprint, {}, {} };
        if (i > 0)
            source.before_id = m_blocks[i - 1].id;
        if (i + 1 < m_blocks.size())
            source.after_id = m_blocks[i + 1].id;
        return source;
    }

    Section *current() { return m_book.sections.empty() ? nullptr : &m_book.sections.back(); }

    // Trimmed heading text of the latest section, or "Manuscript" before any section exists.
    std::string location() const
    {
        return m_book.sections.empty()
            ? std::string("Manuscript")
            : QString::fromStdString(m_book.sections.back().heading.text).trimmed().toStdString();
    }

    // Builds an issue from its code's fixed severity, title and acceptability. The location
    // defaults to the latest section's heading. The id is a digest of code, block id (null without
    // a block) and message, so it stays the same between runs while those three do.
    void raise(const char *code, std::optional<std::size_t> at, const QString &message,
        std::optional<std::string> where = std::nullopt)
    {
        const IssueKind &kind = issue_kind(code);
        Issue issue;
        issue.code = code;
        issue.severity = kind.severity;
        issue.title = kind.title;
        issue.message = message.toStdString();
        issue.intentional_allowed = kind.accept;
        issue.location = where ? *where : location();
        if (at)
            issue.source = reference(*at);
        issue.id = digest(Json::array({ issue.code, at ? Json(m_blocks[*at].id) : Json(), issue.message }));
        m_book.issues.push_back(std::move(issue));
    }

    // Caches each style's outline level. A string reference is keyed as "=" plus its name and any
    // other reference by its JSON dump, so a name and a number spelled alike get different keys.
    int heading_level_of(const Prepared &p)
    {
        const Json &paragraph = paragraph_of(*p.block);
        const Json reference = style_reference(paragraph);
        const std::string key = reference.is_string() ? "=" + reference.get<std::string>() : reference.dump();
        auto found = m_style_levels.find(key);
        if (found == m_style_levels.end())
            found = m_style_levels.emplace(key, style_outline(reference, m_project.settings)).first;
        return level_from(found->second, paragraph);
    }

    Element element(std::size_t i, const char *kind) const
    {
        const Prepared &p = m_blocks[i];
        Element e;
        e.id = "source:" + p.id;
        e.kind = kind;
        e.source = reference(i);
        e.text = p.utf8;
        e.runs = semantic_runs(*p.block);
        e.break_before = p.break_before;
        return e;
    }

    // The suggestion and its provenance are always recorded. An override keyed by the section id
    // replaces the kind and region and sets provenance to "explicit_override".
    void classify(Section &section, const Classification &suggestion, const std::string &provenance)
    {
        section.suggested_classification = suggestion;
        section.suggestion_provenance = provenance;
        if (const auto chosen = m_overrides.find(section.id); chosen != m_overrides.end()) {
            section.kind = chosen->second.kind();
            section.region = chosen->second.region();
            section.provenance = "explicit_override";
        } else {
            section.kind = suggestion.kind();
            section.region = suggestion.region();
            section.provenance = provenance;
        }
    }

    // Role given to the next non-empty text paragraph; later paragraphs become BodyParagraph until
    // the role is set again.
    void set_role(const char *role)
    {
        m_role = role;
        m_role_used = false;
    }

    // Opens a front-matter section for content met before any section. It is keyed by the block's
    // id, so the same opening block gives the same section id between runs. The writer is told via
    // an "unclassified" issue.
    void open_opening_material(std::size_t i)
    {
        Section section;
        section.heading.id = "front:" + m_blocks[i].id;
        section.heading.kind = "ChapterHeading";
        section.heading.source = reference(i);
        section.heading.text = OPENING_MATERIAL;
        section.heading.provenance = "legacy_pattern";
        section.id = "section:front:" + m_blocks[i].id;
        classify(section, Classification("FrontMatterSection", "front"), "legacy_pattern");
        m_book.sections.push_back(std::move(section));
        m_heading_index.push_back(i);
        raise("unclassified", i, QStringLiteral("Text before the first chapter is retained as front matter."));
    }

    void step(std::size_t i)
    {
        const Prepared &p = m_blocks[i];
        const Json &block = *p.block;
        // Recorded before the block can open a section, so blank_gaps can report the section the
        // gap falls in.
        m_location[i] = location();
        const bool known_type = p.type == "paragraph" || p.type == "sceneBreak" || p.type == "pageBreak";
        // Unsupported content is reported, but the block is still processed below.
        if (!known_type || member_or_null(block, "list") || member_or_null(block, "tableCell") || p.objects
            || p.text.contains(QChar(0xFFFC)))
            raise("unsupported", i,
                QStringLiteral("This location contains an object or list that the fiction renderer cannot safely "
                               "reproduce."));
        if (p.type == "pageBreak" && !p.trimmed.isEmpty())
            raise("page-break-text", i,
                QStringLiteral("Move this text into a normal paragraph so it can be included safely."));
        if (p.blank)
            return;

        const bool native = p.type == "sceneBreak";
        const int level = p.type == "paragraph" ? heading_level_of(p) : 0;
        // A line made only of asterisks and spaces, such as "* * *", with at least one asterisk.
        const bool star = p.trimmed.contains(u'*')
            && std::all_of(p.trimmed.begin(), p.trimmed.end(), [](QChar c) { return c == u'*' || c.isSpace(); });

        if (p.type == "pageBreak") {
            if (!current())
                open_opening_material(i);
            current()->elements.push_back(element(i, "BreakIntent"));
            return;
        }
        // A starred line is a scene break only when unstyled; a styled starred line falls through
        // to the heading checks.
        if (native || (star && level == 0)) {
            scene_break(i, native);
            return;
        }
        const bool styled = level == 1;
        const bool named = names_chapter(p.trimmed);
        const Special *special = nullptr;
        // Lines longer than LONGEST_SPECIAL ("acknowledgements", 16 characters) cannot equal any
        // entry.
        if (p.trimmed.size() <= LONGEST_SPECIAL) {
            const QString folded = p.trimmed.toCaseFolded();
            for (const Special &entry : SPECIAL)
                if (folded == QLatin1String(entry.text))
                    special = &entry;
        }
        // Three or more blank lines on both sides mark a heading by spacing alone.
        const bool spaced = m_before[i] >= 3 && m_after[i] >= 3;
        // A level 1 style always makes a heading. An unstyled paragraph needs a chapter name, a
        // special name or the spacing. Blocks with objects and other levels go to ordinary.
        if (!p.objects && (styled || (level == 0 && (named || special || spaced)))) {
            chapter_heading(i, level, styled, named, special);
            return;
        }
        ordinary(i, level);
    }

    void scene_break(std::size_t i, bool native)
    {
        const Prepared &p = m_blocks[i];
        m_scene[i] = true;
        // A typed marker passes silently only as a lone "*" with exactly two blank lines on each
        // side. For "* * *" with three blanks before, the message reads "found 3 before, 2 after;
        // marker '* * *'".
        if (!native && (p.trimmed != QLatin1String("*") || m_before[i] != 2 || m_after[i] != 2))
            raise("scene", i,
                QStringLiteral("Use one * with two blank lines before and after (found %1 before, %2 after; "
                               "marker %3).")
                    .arg(QString::number(m_before[i]), QString::number(m_after[i]), quoted_marker(p.trimmed)));
        // A scene break before any heading is blocking, yet it still gets a section to live in so
        // the walk can go on.
        if (!current()) {
            raise("scene-no-chapter", i, QStringLiteral("Add a chapter heading before this scene break."));
            open_opening_material(i);
        }
        Element e = element(i, "SceneBreak");
        e.text.clear();
        e.runs = Json::array();
        e.provenance = native ? "native_semantic" : "legacy_pattern";
        current()->elements.push_back(std::move(e));
        set_role("SectionOpeningParagraph");
    }

    void chapter_heading(std::size_t i, int level, bool styled, bool named, const Special *special)
    {
        const Prepared &p = m_blocks[i];
        m_heading[i] = true;
        const Classification suggestion
            = special ? Classification(special->kind, special->region) : Classification("Chapter", "body");
        // Precedence is heading style, then recognised name or special name, then spacing.
        const char *provenance = styled ? "heading_style" : named || special ? "recognized_name" : "spacing_heuristic";

        Section section;
        section.heading = element(i, "ChapterHeading");
        section.heading.heading_level = level > 0 ? level : 1;
        section.heading.provenance = provenance;
        section.id = "section:" + p.id;
        // Only a named heading gets a number. It is dropped again when the final classification,
        // including an override, is not a body Chapter.
        section.number = named ? chapter_number(p.trimmed) : std::nullopt;
        classify(section, suggestion, provenance);
        if (!is_body_chapter(section))
            section.number.reset();
        // An empty section right above a body heading is a part title, not a
        // chapter that lost its body.
        if (Section *previous = current(); previous && previous->elements.empty() && section.region == "body")
            m_followed_by_heading.insert(previous->id);
        // The first paragraph after a body heading opens a chapter; after any other heading it
        // opens a section.
        set_role(section.region == "body" ? "ChapterOpeningParagraph" : "SectionOpeningParagraph");
        const std::optional<int> number = section.number;
        const bool body_chapter = is_body_chapter(section);
        m_book.sections.push_back(std::move(section));
        m_heading_index.push_back(i);

        // Styled headings are exempt; unstyled ones should have exactly three blank lines on each
        // side.
        if (!styled && (m_before[i] != 3 || m_after[i] != 3))
            raise("chapter-space", i,
                QStringLiteral("Use three blank lines before and after this heading (found %1 before, %2 after).")
                    .arg(QString::number(m_before[i]), QString::number(m_after[i])));
        const qsizetype length = code_points(p.trimmed);
        // Over 70 characters, or containing a newline or line separator.
        if (length > 70 || p.trimmed.contains(u'\n') || p.trimmed.contains(QChar(0x2028)))
            raise("long-title", i,
                QStringLiteral("This %1-character title may wrap. Preview the title or edit it in the manuscript; "
                               "the title text will be preserved.")
                    .arg(length));
        // Compares against the last numbered body chapter only. "Chapter 3" after "Chapter 1"
        // raises "sequence", and a first number other than 1 raises "first-number". The last
        // number moves on either way, so one gap is reported once.
        if (body_chapter && number) {
            if (m_previous_number && *number != *m_previous_number + 1)
                raise("sequence", i,
                    QStringLiteral("Ombrine found %1 followed by %2. Nothing will be renumbered.")
                        .arg(m_previous_title, p.trimmed));
            else if (!m_previous_number && *number != 1)
                raise("first-number", i,
                    QStringLiteral("The first numbered chapter is %1. Confirm that earlier chapters are not missing.")
                        .arg(p.trimmed));
            m_previous_number = number;
            m_previous_title = p.trimmed;
        }
    }

    void ordinary(std::size_t i, int level)
    {
        const Prepared &p = m_blocks[i];
        if (!current())
            open_opening_material(i);
        const std::string id = "source:" + p.id;
        // Lower-level styled headings stay inside the current section and restart the
        // opening-paragraph role. They are marked as headings so gaps before them are not
        // reported.
        if (level > 1) {
            m_heading[i] = true;
            Element e = element(i, "Heading");
            e.heading_level = level;
            e.provenance = "heading_style";
            current()->elements.push_back(std::move(e));
            set_role("SectionOpeningParagraph");
        } else {
            // A paragraph that holds only objects and no text gets no text element; its graphics
            // still follow.
            if (!(p.objects && p.text.isEmpty()))
                current()->elements.push_back(element(i, m_role_used ? "BodyParagraph" : m_role));
            // Whitespace-only non-blank paragraphs (for example with a page break before) take the
            // role without using it up.
            if (!p.trimmed.isEmpty())
                m_role_used = true;
        }
        graphics(i, id);
    }

    void graphics(std::size_t i, const std::string &element_id)
    {
        if (!m_blocks[i].objects)
            return;
        const Json *runs = member_or_null(*m_blocks[i].block, "runs");
        if (!runs || !runs->is_array())
            return;
        // Numbers repeats of an asset within this block, so a picture used twice gets ids ending
        // ":1" and ":2".
        std::unordered_map<std::string, int> occurrences;
        for (const Json &run : *runs) {
            const Json *image = member_or_null(run, "image");
            const Json *id = image && image->is_object() ? member_or_null(*image, "id") : nullptr;
            if (!id || !id->is_string())
                continue;
            const std::string asset = id->get<std::string>();
            const int n = ++occurrences[asset];
            // Each asset is listed in the book once, under "images/" plus its id, however many
            // times it appears.
            if (m_assets.insert(asset).second)
                m_book.assets.push_back({ asset, "images/" + asset, std::nullopt, std::nullopt });
            Element e = element(i, "GraphicElement");
            e.id = element_id + ":graphic:" + asset + ":" + std::to_string(n);
            e.text.clear();
            e.runs = Json::array();
            e.asset_id = asset;
            e.alt_text = string_member(*image, "altText");
            current()->elements.push_back(std::move(e));
        }
    }

    void finish()
    {
        // Runs before the summary, so the issues it adds come before the summary.
        empty_sections();
        blank_gaps();
        const auto count
            = [&](const auto &test) { return std::count_if(m_book.sections.begin(), m_book.sections.end(), test); };
        // Only body Chapter sections count as chapters here, so a book with only a prologue still
        // gets "no-chapters".
        const auto chapters = count(is_body_chapter);
        if (chapters == 0)
            raise("no-chapters", std::nullopt,
                QStringLiteral("No chapter was found. Apply Heading 1 to chapter headings, or use the legacy "
                               "three-blank-line pattern, and rerun preflight."));
        const auto kind_count
            = [&](const char *kind) { return count([&](const Section &s) { return s.kind == kind; }); };
        const auto region_count
            = [&](const char *region) { return count([&](const Section &s) { return s.region == region; }); };
        const auto scenes = std::count(m_scene.begin(), m_scene.end(), true);
        raise("summary", std::nullopt,
            QStringLiteral("%1 chapters; %2 scene breaks; %3 prologues; %4 epilogues; %5 front-matter sections; %6 "
                           "back-matter sections.")
                .arg(QString::number(chapters), QString::number(scenes), QString::number(kind_count("Prologue")),
                    QString::number(kind_count("Epilogue")), QString::number(region_count("front")),
                    QString::number(region_count("back"))));
        // Overrides naming a section id that the walk did not produce are reported, not applied.
        for (const auto &[section_id, classification] : m_overrides) {
            const bool present = std::any_of(
                m_book.sections.begin(), m_book.sections.end(), [&](const Section &s) { return s.id == section_id; });
            if (!present)
                raise("orphan-classification", std::nullopt,
                    QStringLiteral("The section targeted by classification override %1 is no longer present.")
                        .arg(QString::fromStdString(section_id)));
        }
    }

    void empty_sections()
    {
        for (std::size_t s = 0; s < m_book.sections.size(); ++s) {
            const Section &section = m_book.sections[s];
            // Only body chapters, prologues and epilogues must have text; other sections may be
            // empty.
            if (section.region != "body"
                || (section.kind != "Chapter" && section.kind != "Prologue" && section.kind != "Epilogue"))
                continue;
            // Only opening and body paragraphs with visible text count; headings, graphics, scene
            // breaks and break intents do not.
            const bool has_text = std::any_of(section.elements.begin(), section.elements.end(), [](const Element &e) {
                return (e.kind == "ChapterOpeningParagraph" || e.kind == "SectionOpeningParagraph"
                           || e.kind == "BodyParagraph")
                    && !QString::fromStdString(e.text).trimmed().isEmpty();
            });
            if (has_text)
                continue;
            const std::string where = QString::fromStdString(section.heading.text).trimmed().toStdString();
            // An unnumbered chapter followed straight by a body heading is read as a part title
            // and only warned about. m_heading_index[s] gives its heading block, because a block
            // index is pushed with every section.
            const bool part_title
                = section.kind == "Chapter" && !section.number && m_followed_by_heading.count(section.id);
            if (part_title) {
                raise("heading-only", m_heading_index[s],
                    QStringLiteral("This heading is followed directly by the next heading, so it prints on an opening "
                                   "page of its own, like a part title."),
                    where);
                continue;
            }
            // Built directly rather than through raise. Its id depends only on "empty" and the
            // section id, and its location is the section's own heading.
            Issue issue;
            issue.code = "empty";
            issue.id = digest(Json::array({ "empty", section.id }));
            issue.severity = "BLOCKING";
            issue.title = "Chapter has no body text";
            issue.message = "Ombrine cannot safely determine this chapter\u2019s body. Review its boundary.";
            issue.source = section.heading.source;
            issue.location = where;
            m_book.issues.push_back(std::move(issue));
        }
    }

    void blank_gaps()
    {
        for (std::size_t i = 0; i < m_blocks.size(); ++i) {
            const int before = m_before[i];
            // Looks for non-blank text that is not a heading or scene break and is preceded by
            // three or more blank lines.
            if (m_blocks[i].blank || before < 3 || m_heading[i] || m_scene[i])
                continue;
            // Skips a gap that starts at the first block, since no block precedes it.
            if (i < std::size_t(before) + 1)
                continue;
            const std::size_t previous = i - std::size_t(before) - 1;
            // Spacing after a heading or scene break is already covered by their own checks, so
            // only text-to-text gaps are reported.
            if (m_heading[previous] || m_scene[previous])
                continue;
            raise("blank-gap", i,
                QStringLiteral("%1 blank lines separate ordinary text. If this is a scene break, use the * marker.")
                    .arg(before),
                m_location[i]);
        }
    }

    const Project &m_project;
    const ClassificationOverrides &m_overrides;
    std::vector<Prepared> m_blocks;
    std::vector<int> m_before, m_after;
    std::vector<bool> m_heading, m_scene;
    std::vector<std::string> m_location;
    // Parallel to m_book.sections: entry s is the block that opened section s.
    std::vector<std::size_t> m_heading_index; // block of each section's heading
    std::set<std::string> m_followed_by_heading; // empty sections right above a body heading
    std::set<std::string> m_assets;
    std::unordered_map<std::string, int> m_style_levels;
    // Role for the first text paragraph; before any heading it is a section opening.
    const char *m_role = "SectionOpeningParagraph";
    bool m_role_used = false;
    // Number of the last numbered body chapter, for the sequence check.
    std::optional<int> m_previous_number;
    QString m_previous_title;
    Book m_book;
};

} // namespace

Book parse(const Project &project, const ClassificationOverrides &overrides, const Json &edition)
{
    return Walk(project, overrides).run(edition);
}

// Null gives no overrides. Otherwise every entry must be an object with string "kind" and
// "region", or the whole set is rejected with UserError.
ClassificationOverrides classification_overrides(const Json &stored)
{
    ClassificationOverrides overrides;
    if (stored.is_null())
        return overrides;
    if (!stored.is_object())
        throw UserError("Classification overrides must contain Classification values.");
    for (const auto &[section_id, value] : stored.items()) {
        const Json *kind = value.is_object() ? member_or_null(value, "kind") : nullptr;
        const Json *region = value.is_object() ? member_or_null(value, "region") : nullptr;
        if (!kind || !region || !kind->is_string() || !region->is_string())
            throw UserError("Classification overrides must contain Classification values.");
        overrides.emplace(section_id, Classification(kind->get<std::string>(), region->get<std::string>()));
    }
    return overrides;
}

// Same rule as the walk's cached lookup, reading the style's level from the given settings.
int heading_level(const Json &block, const Json &settings)
{
    const Json &paragraph = paragraph_of(block);
    return level_from(style_outline(style_reference(paragraph), settings), paragraph);
}

// Reads the number after "chapter" and its white space. Digits are read as written, and a value
// too large for int gives nullopt. Words give "twenty-one" → 21, "twenty" → 20, "nineteen" → 19
// and "one hundred" → 100. A second word is added only when below 10, so "twenty nineteen" gives
// 20. Roman numerals give nullopt.
std::optional<int> chapter_number(const QString &text)
{
    const QString folded = folded_if_chapter(text);
    const qsizetype at = after_chapter_word(folded);
    if (at < 0 || at >= folded.size())
        return std::nullopt;
    if (ascii_digit(folded[at])) {
        qsizetype end = at;
        while (end < folded.size() && ascii_digit(folded[end]))
            ++end;
        bool ok = false;
        const int value = folded.mid(at, end - at).toInt(&ok);
        return ok ? std::optional<int>(value) : std::nullopt;
    }
    qsizetype end = at;
    // Takes the run of ASCII lowercase letters, spaces and hyphens; hyphens then split like
    // spaces.
    while (end < folded.size() && (ascii_lower(folded[end]) || folded[end] == u' ' || folded[end] == u'-'))
        ++end;
    const QStringList words = folded.mid(at, end - at).replace(u'-', u' ').split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    if (words.size() >= 2 && words[0] == QLatin1String("one") && words[1] == QLatin1String("hundred"))
        return 100;
    if (const auto tens = tens_value(words[0])) {
        const auto unit = words.size() >= 2 ? small_value(words[1]) : std::nullopt;
        return unit && *unit < 10 ? *tens + *unit : *tens;
    }
    return small_value(words[0]);
}

// Accepts "chapter" plus white space followed by digits, a number word from one to nineteen, a
// tens word, or a well-formed Roman numeral. The number must not run into further word characters:
// "chapter 3: the return" and "chapter twenty-one" pass, while "chapter 3a" and "chapter onerous"
// fail.
bool names_chapter(const QString &text)
{
    const QString folded = folded_if_chapter(text.trimmed());
    const qsizetype at = after_chapter_word(folded);
    if (at < 0 || at >= folded.size())
        return false;
    qsizetype end = at;
    if (ascii_digit(folded[at])) {
        while (end < folded.size() && ascii_digit(folded[end]))
            ++end;
        return end == folded.size() || !word_character(folded[end]);
    }
    while (end < folded.size() && ascii_lower(folded[end]))
        ++end;
    if (end == at || (end < folded.size() && word_character(folded[end])))
        return false;
    const QString word = folded.mid(at, end - at);
    return small_value(word) || tens_value(word) || is_roman(word);
}

// Copies only runs that have a "text" member and keeps only their text and the five formatting
// keys. Image-only runs are dropped, and a missing or non-array "runs" gives an empty array.
Json semantic_runs(const Json &block)
{
    Json runs = Json::array();
    const Json *stored = member_or_null(block, "runs");
    if (!stored || !stored->is_array())
        return runs;
    for (const Json &run : *stored) {
        if (!run.is_object() || !run.contains("text"))
            continue;
        Json kept = Json::object();
        for (const char *key : { "text", "bold", "italic", "underline", "strike", "vertical" })
            if (const auto found = run.find(key); found != run.end())
                kept[key] = *found;
        runs.push_back(std::move(kept));
    }
    return runs;
}

} // namespace ombrine::publishing
