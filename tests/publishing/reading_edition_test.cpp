/*
 * Exercises the reading-edition pipeline from paragraph roles and chapter labels, through the
 * canonical JSON writer and conversion of a populated QTextDocument into semantic blocks, picture
 * assets and HTML, to heading ornaments, the manuscript fingerprint, and building then validating
 * a zip package. Book fills a document from a test manuscript, and Publication wraps a Book in a
 * PackageSource with a cover, fingerprint and ornament folder, which build_package turns into
 * bytes. The tamper cases unzip one shared valid package into a name-to-bytes map, change one
 * thing, rezip it and expect validate_package to report the message of the first check that fails.
 */
#include "manuscripts.h"
#include "support/picture_bytes.h"
#include "support/zip_surgery.h"

#include "common/hashing.h"
#include "common/zip_archive.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "publishing/manuscript_fingerprint.h"
#include "publishing/publication_json.h"
#include "publishing/publication_package.h"
#include "publishing/read_edition_settings.h"
#include "publishing/reading_html.h"
#include "publishing/semantic_blocks.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace ombrine;
using namespace ombrine::publishing;

namespace {

// The ornament SVGs are read from the source tree through the path the build passes in as
// OMBRINE_SOURCE_DIR, both by the SVG check and by every package built here.
const QString ORNAMENTS = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/read_ornaments");

// One row of the role table: name becomes the test-name suffix, text and style go to
// paragraph_role, and role is the expected result.
struct RoleCase
{
    const char *name;
    const char *text;
    // An empty style means no named paragraph style, so the role must come from the text alone.
    const char *style;
    const char *role;
};

class Roles : public testing::TestWithParam<RoleCase>
{
};

// The rows cover roles chosen by style (Heading 1, Title, Verse, Block Quote) and roles detected
// from the text alone, such as "Part Two" or "chapter xii" with no style.
TEST_P(Roles, FollowTheFirstRuleThatHolds)
{
    const RoleCase &c = GetParam();
    EXPECT_EQ(paragraph_role(QString::fromUtf8(c.text), QString::fromUtf8(c.style)), c.role);
}

// Prose that merely starts with part, book or chapter stays prose (issue 31).
INSTANTIATE_TEST_SUITE_P(ReadingEdition, Roles,
    testing::Values(RoleCase { "PartOfMe", "Part of me wanted to stay.", "", "paragraph" },
        RoleCase { "BookClubs", "Book clubs met on Tuesdays.", "", "paragraph" },
        RoleCase { "ChapterAfterChapter", "Chapter after chapter went by.", "", "paragraph" },
        RoleCase { "RomanThenProse", "Part I wanted more than this.", "", "paragraph" },
        RoleCase { "NumberThenProse", "Chapter 3 opened with rain.", "", "paragraph" },
        RoleCase { "PartTwo", "Part Two", "", "part" },
        RoleCase { "BookRomanWithTitle", "  book III: The Return", "", "part" },
        RoleCase { "PartNumberWordCompound", "Part Twenty-One", "", "part" },
        RoleCase { "PartTwoInHeading1", "Part Two", "Heading 1", "part" },
        RoleCase { "ChapterDigitsTitle", "Chapter 12: The Storm", "", "chapter" },
        RoleCase { "ChapterRomanAlone", "chapter xii", "", "chapter" },
        RoleCase { "ChapterTwoSpaces", "Chapter 3  Homecoming", "", "chapter" },
        RoleCase { "ChapterEmDash", "CHAPTER TWELVE \u2014 The Storm", "", "chapter" },
        RoleCase { "Heading1", "The Storm", "Heading 1", "chapter" },
        RoleCase { "Heading2", "Aftermath", "Heading 2", "heading" },
        RoleCase { "Title", "The Harbour Lamps", "Title", "title" },
        RoleCase { "BookTitle", "The Harbour Lamps", "Book Title", "title" },
        RoleCase { "Quote", "Words.", "Block Quote", "quote" }, RoleCase { "Verse", "Lines.", "Verse", "poetry" },
        RoleCase { "Preserved", "Lines.", "Preserved Lines", "poetry" },
        RoleCase { "Caption", "A lamp.", "Caption", "caption" },
        RoleCase { "Plain", "It rained.", "Normal", "paragraph" }),
    [](const testing::TestParamInfo<RoleCase> &info) { return std::string(info.param.name); });

// counter is the running chapter count, used when the text carries no number of its own;
// number_style is a sample of the wanted style, such as "CHAPTER ONE", "Chapter 1", "One" or "1";
// label and heading are the expected outputs.
struct LabelCase
{
    const char *name;
    const char *text;
    int counter;
    const char *number_style;
    const char *label;
    const char *heading;
};

class Labels : public testing::TestWithParam<LabelCase>
{
};

TEST_P(Labels, SplitNumberAndTitleUnderTheNumberStyle)
{
    const LabelCase &c = GetParam();
    // For "The Storm" with counter 3 there is no number in the text, so the counter supplies it
    // and chapter_label spells it as CHAPTER THREE.
    const ChapterHeading heading = split_chapter_heading(QString::fromUtf8(c.text), c.counter);
    // The style is passed as a one-key settings object, the same shape as the read-edition
    // settings used elsewhere.
    EXPECT_EQ(chapter_label(heading.number, Json { { "numberStyle", c.number_style } }).toStdString(), c.label);
    EXPECT_EQ(heading.title.toStdString(), c.heading);
}

// "Chapter 25" under style "One" stays "25" because number words stop at twenty, and "Chapter
// after chapter went by" keeps the whole sentence as its heading while its number comes from the
// counter.
INSTANTIATE_TEST_SUITE_P(ReadingEdition, Labels,
    testing::Values(
        LabelCase { "UpperWords", "Chapter 12: The Storm", 1, "CHAPTER ONE", "CHAPTER TWELVE", "The Storm" },
        LabelCase { "Digits", "Chapter 12: The Storm", 1, "Chapter 1", "Chapter 12", "The Storm" },
        LabelCase { "CounterForNamedChapter", "The Storm", 3, "CHAPTER ONE", "CHAPTER THREE", "The Storm" },
        LabelCase { "RomanAsWord", "Chapter xii", 1, "One", "Xii", "" },
        LabelCase { "PastTwentyStaysDigits", "Chapter 25 \u2014 The End", 1, "One", "25", "The End" },
        LabelCase { "NumberWordCompound", "Chapter Twenty-One", 1, "CHAPTER ONE", "CHAPTER TWENTY-ONE", "" },
        LabelCase { "TwoSpaces", "Chapter 4  Homecoming", 9, "1", "4", "Homecoming" },
        LabelCase { "ProseHeadingKeepsCounter", "Chapter after chapter went by", 2, "Chapter 1", "Chapter 2",
            "Chapter after chapter went by" }),
    [](const testing::TestParamInfo<LabelCase> &info) { return std::string(info.param.name); });

// Only 1 to 20 become words; 0 and 21 come back unchanged, and word input is recapitalised word by
// word, so "TWENTY one" becomes "Twenty One".
TEST(ReadingEdition, NumberWordsCoverOneToTwentyOnly)
{
    EXPECT_EQ(number_word("1"), "One");
    EXPECT_EQ(number_word("20"), "Twenty");
    EXPECT_EQ(number_word("21"), "21");
    EXPECT_EQ(number_word("0"), "0");
    EXPECT_EQ(number_word("twelve"), "Twelve");
    EXPECT_EQ(number_word("TWENTY one"), "Twenty One");
}

// showNumber false blanks the label entirely, and an empty settings object falls back to the
// upper-case word style.
TEST(ReadingEdition, ChapterLabelHonoursShowNumber)
{
    EXPECT_EQ(chapter_label("3", Json { { "numberStyle", "CHAPTER ONE" }, { "showNumber", false } }), "");
    EXPECT_EQ(chapter_label("3", Json::object()), "CHAPTER THREE");
}

// ---- Publication JSON ------------------------------------------------------

TEST(PublicationJson, WritesTheGoldenBytes)
{
    // The input mixes unsorted keys, an upper-case key, integral floats, control characters and
    // non-ASCII text. The expected bytes show keys sorted by byte value ("Z" before "a"), 1.0 and
    // 1600.0 written without a fraction, quote, backslash and control characters escaped, and é
    // kept as raw UTF-8.
    Json value
        = Json::parse(R"({"b":1.0,"a":"é\n\"x\u0001\\","c":[4.99,1600.0,-0.5,true,null,7],"Z":{"y":[],"x":{}}})");
    EXPECT_EQ(publication_json(value),
        QByteArray("{\"Z\":{\"x\":{},\"y\":[]},\"a\":\"\xc3\xa9\\n\\\"x\\u0001\\\\\",\"b\":1,"
                   "\"c\":[4.99,1600,-0.5,true,null,7]}"));
    // 0.1 + 0.2 keeps all seventeen significant digits, so doubles round-trip exactly, and 1e20 is
    // written as a plain integer rather than in exponent form.
    EXPECT_EQ(publication_json(Json(0.1 + 0.2)), QByteArray("0.30000000000000004"));
    EXPECT_EQ(publication_json(Json(1e20)), QByteArray("100000000000000000000"));
    EXPECT_EQ(publication_json(Json("\t\r\b\f\x1f")), QByteArray("\"\\t\\r\\b\\f\\u001f\""));
}

TEST(PublicationJson, RefusesNumbersThatAreNotFinite)
{
    // NaN and infinity have no JSON form, so publication_json throws UserError for them, nested or
    // at top level.
    EXPECT_THROW(publication_json(Json { { "x", std::nan("") } }), UserError);
    EXPECT_THROW(publication_json(Json(HUGE_VAL)), UserError);
}

TEST(ReadingEdition, PublicationIdIsTheNameBasedUuidOfTheProject)
{
    // The id depends only on the project id: the same input always gives the same id, and
    // different inputs give different ids.
    EXPECT_EQ(publication_id("6f0e2c1a-1111-4222-8333-944445555666"), "3ef215d0-8e39-5c71-bc7f-e2b48ea27d3d");
    EXPECT_EQ(publication_id("a"), publication_id("a"));
    EXPECT_NE(publication_id("a"), publication_id("b"));
}

// ---- Semantic blocks --------------------------------------------------------

struct Book
{
    // Filled by populate from a Project with manuscript_hooks; the line constructor builds that
    // Project with test::manuscript, so tests can describe a manuscript as lines such as "#
    // Chapter 1" or "[image] Look".
    QTextDocument document;
    explicit Book(const Project &project) { populate(document, project, manuscript_hooks()); }
    explicit Book(const std::vector<std::string> &lines)
        : Book(test::manuscript(lines))
    {
    }
};

// Image lines refer to test::PICTURE_ID; storing real PNG bytes under images/<id> gives those
// pictures decodable data, whereas a plain test::manuscript picture fails with the
// unavailable-image error.
Project with_real_pictures(const std::vector<std::string> &lines)
{
    Project project = test::manuscript(lines);
    project.extra[std::string("images/") + test::PICTURE_ID] = test::picture_bytes("PNG");
    return project;
}

// Collects each block's kind in order, so a whole block sequence can be compared in one assertion.
std::vector<std::string> kinds(const Json &blocks)
{
    std::vector<std::string> out;
    for (const Json &block : blocks)
        out.push_back(block["kind"].get<std::string>());
    return out;
}

TEST(SemanticBlocks, IndentFollowsHeadingsAndTheFirstParagraphSetting)
{
    // Nine lines map onto nine blocks; "---" becomes a scene break, and "Part of me wanted to
    // stay." stays a paragraph.
    Book book({ "First words.", "Second.", "# Chapter 1: Arrival", "", "After the heading.", "Then more.", "---",
        "After the break.", "Part of me wanted to stay." });
    const Json blocks = semantic_blocks(book.document, theme_settings("Classic")).blocks;
    ASSERT_EQ(kinds(blocks),
        (std::vector<std::string> { "paragraph", "paragraph", "chapter", "paragraph", "paragraph", "paragraph",
            "sceneBreak", "paragraph", "paragraph" }));
    std::vector<bool> indents;
    for (const Json &block : blocks)
        indents.push_back(value_or(block, "indent", false).get<bool>());
    // Under Classic the first text of the book, the text right after the heading and the text
    // right after the scene break are flush, and the paragraphs that follow them are indented.
    EXPECT_EQ(indents, (std::vector<bool> { false, true, false, false, false, true, false, false, true }));
    // "Chapter 1: Arrival" splits into label CHAPTER ONE and heading Arrival.
    EXPECT_EQ(blocks[2]["label"], "CHAPTER ONE");
    EXPECT_EQ(blocks[2]["heading"], "Arrival");
    // Under Classic the scene break is printed as "* * *".
    EXPECT_EQ(blocks[6]["text"], "* * *");

    // Traditional also indents opening paragraphs, so blocks 0 and 4, flush under Classic, become
    // indented.
    const Json traditional = semantic_blocks(book.document, theme_settings("Traditional")).blocks;
    EXPECT_TRUE(traditional[0]["indent"].get<bool>());
    EXPECT_TRUE(traditional[4]["indent"].get<bool>());
}

TEST(SemanticBlocks, PartsDoNotAdvanceTheChapterCounter)
{
    // "# Part Two" is a part: it gets no label and does not advance the counter, so The Storm is
    // chapter one and Landfall chapter two.
    Book book({ "# Part Two", "# The Storm", "Rain.", "# Landfall", "Sun." });
    const Json blocks = semantic_blocks(book.document, Json { { "numberStyle", "CHAPTER ONE" } }).blocks;
    EXPECT_EQ(blocks[0]["kind"], "part");
    EXPECT_FALSE(blocks[0].contains("label"));
    EXPECT_EQ(blocks[1]["label"], "CHAPTER ONE");
    EXPECT_EQ(blocks[3]["label"], "CHAPTER TWO");
    // With both showNumber and showTitle false, label and heading are still present but empty.
    Json hidden = semantic_blocks(book.document, Json { { "showNumber", false }, { "showTitle", false } }).blocks;
    EXPECT_EQ(hidden[1]["label"], "");
    EXPECT_EQ(hidden[1]["heading"], "");
}

TEST(SemanticBlocks, KeepsRunFormattingAndSharesIdenticalPictures)
{
    // Both image lines carry the same picture bytes, so a single asset is expected, named by the
    // SHA-256 hex of its bytes plus .png, and both image runs point at it.
    Project project = with_real_pictures({ "[image] Look", "[image] Again" });
    // Only the first run of the first block is formatted, to show bold and italic survive populate
    // while underline stays false.
    project.blocks[0]["runs"][0]["bold"] = true;
    project.blocks[0]["runs"][0]["italic"] = true;
    Book book(project);
    const SemanticContent content = semantic_blocks(book.document, Json::object());
    ASSERT_EQ(content.assets.size(), 1u);
    const std::string entry = content.assets.begin()->first;
    EXPECT_EQ(entry, "assets/" + sha256_hex(content.assets.begin()->second).toStdString() + ".png");
    // The stored asset must decode as a PNG, not merely be present.
    EXPECT_FALSE(QImage::fromData(content.assets.begin()->second, "PNG").isNull());
    const Json &first = content.blocks[0]["runs"];
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], (Json { { "text", "Look" }, { "bold", true }, { "italic", true }, { "underline", false } }));
    EXPECT_EQ(first[1], (Json { { "image", entry }, { "alt", "A lighthouse" } }));
    EXPECT_EQ(content.blocks[1]["runs"][1]["image"], entry);
    // The block text holds only the words; the picture adds a run but no text.
    EXPECT_EQ(content.blocks[0]["text"], "Look");
}

TEST(SemanticBlocks, RefusesWhatAReadingEditionCannotHold)
{
    // test::error_of runs the lambda and yields the message it throws; the tamper table below
    // expects "(no error)" when nothing is thrown.
    EXPECT_EQ(test::error_of([] {
        // Only empty and whitespace lines, so no readable content is left.
        Book book({ "", "   ", "" });
        semantic_blocks(book.document, Json::object());
    }),
        "The manuscript has no reading content.");
    EXPECT_EQ(test::error_of([] {
        // "[cell]" puts text in a table, and the table rejects the whole edition even though
        // ordinary prose comes before it.
        Book book(test::manuscript({ "Before.", "[cell] In a table." }));
        semantic_blocks(book.document, Json::object());
    }),
        "Tables and text boxes are not supported in private Read editions yet. Convert them to paragraphs before "
        "publishing.");
    EXPECT_EQ(test::error_of([] {
        Book book(test::manuscript({ "[image] Broken picture" })); // bytes that decode to nothing
        semantic_blocks(book.document, Json::object());
    }),
        "A manuscript image is unavailable. Reopen it before publishing.");
    // A scene break alone is reading content.
    Book only_break(test::manuscript({ "---" }));
    EXPECT_NO_THROW(semantic_blocks(only_break.document, Json::object()));
}

// ---- Reading HTML -------------------------------------------------------------

TEST(ReadingHtml, EscapesTextAndFollowsTheSettings)
{
    // The blocks are literal JSON, so the renderer is tested apart from semantic_blocks. The
    // poetry and title blocks have text but no runs and render empty, and the sceneBreak block's
    // text is not printed, which shows that the body comes from the runs.
    const Json blocks = Json::parse(R"([
        {"kind":"chapter","text":"x","runs":[],"indent":false,"label":"CHAPTER ONE","heading":"<Fish> & \"Chips\""},
        {"kind":"paragraph","text":"y","indent":true,"runs":[
            {"text":"it's <img src=x>","bold":true,"italic":true,"underline":false},
            {"text":"line\u2028two","bold":false,"italic":false,"underline":true},
            {"image":"assets/ab.png","alt":"a \"b\""}]},
        {"kind":"sceneBreak","text":"Whitespace"},
        {"kind":"poetry","text":"z","indent":false,"runs":[]},
        {"kind":"title","text":"t","indent":false,"runs":[]}])");
    // The font name carries markup; the expected font-family keeps only its letters, so nothing in
    // the setting can close the style element.
    const Json settings = { { "alignment", "Left" }, { "font", "Lora</style><script>" }, { "titleSize", "Medium" },
        { "spacing", "Compact" }, { "ornament", "\u2766" } };
    const QString html = reading_html(blocks, settings);
    EXPECT_TRUE(html.startsWith(QLatin1String("<!DOCTYPE html>")));
    EXPECT_TRUE(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QLatin1String("font-family:\"Lorastylescript\",serif")));
    EXPECT_TRUE(html.contains(QLatin1String("text-align:left")));
    // The test expects titleSize Medium and spacing Compact to give chapter headings 1.4em and a
    // 1em top margin.
    EXPECT_TRUE(html.contains(QLatin1String("h2{font-size:1.4em;margin-top:1em}")));
    // Label and heading share one h2, joined by a space, with &, <, > and double quotes turned
    // into entities.
    EXPECT_TRUE(html.contains(QLatin1String("<h2>CHAPTER ONE &lt;Fish&gt; &amp; &quot;Chips&quot;</h2>")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("<div class=\"scene\">\u2766</div>")));
    // Bold with italic nests strong inside em, the apostrophe becomes &#x27;, the U+2028 line
    // separator becomes <br>, and the image run becomes an img whose alt is escaped.
    EXPECT_TRUE(
        html.contains(QLatin1String("<p class=\"indent\"><em><strong>it&#x27;s &lt;img src=x&gt;</strong></em>"
                                    "<u>line<br>two</u><img src=\"assets/ab.png\" alt=\"a &quot;b&quot;\"></p>")));
    EXPECT_TRUE(html.contains(QLatin1String("<div class=\"scene\" role=\"separator\"><br></div>")));
    EXPECT_TRUE(html.contains(QLatin1String("<p class=\"poetry\"></p>")));
    EXPECT_TRUE(html.contains(QLatin1String("<h1 class=\"\"></h1>")));

    // Giving an ornament asset path replaces the text ornament with an img that has an empty alt,
    // and the ❦ character no longer appears at all.
    const QString with_picture = reading_html(blocks, settings, std::string("assets/ornament-star.png"));
    EXPECT_TRUE(
        with_picture.contains(QLatin1String("<img class=\"ornament\" src=\"assets/ornament-star.png\" alt=\"\">")));
    EXPECT_FALSE(with_picture.contains(QString::fromUtf8("\u2766")));
}

// ---- Ornaments -------------------------------------------------------------------

TEST(ReadingEdition, EveryImageOrnamentShipsAnSvg)
{
    // Exactly 23 image ornaments are listed, and each must have an SVG under ORNAMENTS that
    // QSvgRenderer accepts; a failure prints the ornament id.
    EXPECT_EQ(image_ornaments().size(), 23u);
    for (const ImageOrnament &ornament : image_ornaments()) {
        QSvgRenderer renderer(ornament_svg_path(ORNAMENTS, ornament.id));
        EXPECT_TRUE(renderer.isValid()) << ornament.id;
    }
}

// ---- Fingerprint --------------------------------------------------------------------

TEST(ManuscriptFingerprint, ChangesOnAnEditNotOnASave)
{
    QTemporaryDir folder;
    Project project = with_real_pictures({ "# Chapter 1", "It rained.", "[image] Look" });
    Book book(project);
    // 64 characters, the same form as the manuscriptSha256 the package manifest records.
    const QByteArray before = manuscript_fingerprint(book.document);
    EXPECT_EQ(before.size(), 64);

    // Saving reads the document and writes the package; the manuscript is the same.
    const QString path = folder.filePath(QStringLiteral("book.omd"));
    CaptureOptions options;
    options.hooks = manuscript_hooks();
    // capture turns the document and project into the saved form and safe_save writes it; neither
    // that nor reopening through load and populate may change the fingerprint.
    safe_save(path, capture(book.document, project, options));
    EXPECT_EQ(manuscript_fingerprint(book.document), before);
    Book reopened(load(path));
    EXPECT_EQ(manuscript_fingerprint(reopened.document), before);

    // The second block is "It rained."; appending a character changes its text.
    QTextCursor cursor(book.document.findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral("!"));
    const QByteArray edited = manuscript_fingerprint(book.document);
    EXPECT_NE(edited, before);

    // Selecting back to the block start and making it bold changes only formatting, and the
    // fingerprint still changes, so character formats are part of what it covers.
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
    EXPECT_NE(manuscript_fingerprint(book.document), edited);
}

// ---- Packages ---------------------------------------------------------------------------

struct Publication
{
    // Declared before source, so book is built first; source.document points at this object's own
    // book, which means a copy would still point at the original's document.
    Book book;
    PackageSource source;
    // A draft without readEdition gets the Classic theme, so callers pass only the parts of the
    // draft they test; the cover is a 160×240 JPEG.
    explicit Publication(const std::vector<std::string> &lines, Json draft = Json::object())
        : book(with_real_pictures(lines))
    {
        source.document = &book.document;
        source.project_id = "6f0e2c1a-1111-4222-8333-944445555666";
        source.draft = std::move(draft);
        if (!source.draft.contains("readEdition"))
            source.draft["readEdition"] = theme_settings("Classic");
        source.cover = test::picture_bytes("JPEG", Qt::darkRed, 160, 240);
        // Taken after populate, so it matches the document the package is built from.
        source.fingerprint = manuscript_fingerprint(book.document);
        source.ornaments_directory = ORNAMENTS;
    }
};

// Reads every entry of a zip into a map sorted by name; entries sharing a name end up as one key.
std::map<std::string, QByteArray> unpacked(const QByteArray &bytes)
{
    std::map<std::string, QByteArray> out;
    const ZipReader reader = ZipReader::from_bytes(bytes, QStringLiteral("publication"));
    for (const ZipEntryInfo &entry : reader.entries())
        out[entry.name] = reader.read(entry);
    return out;
}

// Rezips the entries in the map's sorted order; stored false is how the Deflated case produces
// entries that are not stored.
QByteArray packed(const std::map<std::string, QByteArray> &entries, bool stored = true)
{
    std::vector<ZipWriteEntry> list;
    for (const auto &[name, data] : entries)
        list.push_back({ name, data, stored });
    return write_zip(list);
}

TEST(PublicationPackage, BuildsASortedStoredPackageWithItsManifest)
{
    const Json draft = { { "workDetails", { { "title", "The Harbour Lamps" }, { "blurb", "Lamps." } } },
        { "authorProfile", { { "name", "Ada Writer" } } },
        { "pricing", { { "saleType", "paid" }, { "currency", "USD" }, { "price", 1600.0 } } },
        { "cover", { { "aiDeclaration", "none" } } },
        { "readEdition", { { "theme", "Classic" }, { "ornament", "fleuron" } } } };
    Publication publication({ "# Chapter 1: Arrival", "[image] Look", "[image] Again" }, draft);
    const BuiltPackage built = build_package(publication.source);
    // validate_package reads the bytes back and returns the manifest, which must equal the one
    // build_package reported.
    EXPECT_EQ(validate_package(built.bytes), built.manifest);

    const ZipReader reader = ZipReader::from_bytes(built.bytes, QStringLiteral("publication"));
    std::vector<std::string> names;
    for (const ZipEntryInfo &entry : reader.entries()) {
        names.push_back(entry.name);
        EXPECT_TRUE(entry.stored) << entry.name;
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), 6u); // one picture, the ornament, cover, content ×2, manifest

    const Json &manifest = built.manifest;
    EXPECT_EQ(manifest["publicationId"], "3ef215d0-8e39-5c71-bc7f-e2b48ea27d3d");
    EXPECT_EQ(manifest["title"], "The Harbour Lamps");
    EXPECT_EQ(manifest["subtitle"], "");
    EXPECT_EQ(manifest["author"]["name"], "Ada Writer");
    // The JPEG cover is recorded as cover.png with the source picture's 160×240 size.
    EXPECT_EQ(manifest["cover"],
        (Json { { "path", "cover.png" }, { "width", 160 }, { "height", 240 }, { "aiDeclaration", "none" } }));
    EXPECT_EQ(manifest["rights"]["authority"], nullptr);
    EXPECT_EQ(manifest["readEdition"]["headingOrnament"], "fleuron");
    // The ornament asset path follows the pattern assets/ornament-<id>.png.
    EXPECT_EQ(manifest["readEdition"]["ornamentAsset"], "assets/ornament-fleuron.png");
    EXPECT_EQ(manifest["manuscriptSha256"], publication.source.fingerprint.toStdString());

    const auto entries = unpacked(built.bytes);
    // The draft's float 1600.0 appears in the manifest bytes as 1600.
    EXPECT_TRUE(entries.at("manifest.json").contains("\"price\":1600,"));
    const QImage ornament = QImage::fromData(entries.at("assets/ornament-fleuron.png"), "PNG");
    // The fleuron SVG is rasterised at 720×180 with its transparency kept.
    EXPECT_EQ(ornament.size(), QSize(720, 180));
    EXPECT_TRUE(ornament.hasAlphaChannel());
    EXPECT_TRUE(entries.at("content.html").contains("<img class=\"ornament\" src=\"assets/ornament-fleuron.png\""));
    // Three blocks: the chapter and the two picture paragraphs.
    EXPECT_EQ(parse_json(entries.at("content.json"), "content")["blocks"].size(), 3u);

    // The version ignores the build time, and an integral price typed as a float.
    Json retyped = draft;
    retyped["pricing"]["price"] = 1600;
    Publication again({ "# Chapter 1: Arrival", "[image] Look", "[image] Again" }, retyped);
    EXPECT_EQ(build_package(again.source).manifest["version"], manifest["version"]);
}

TEST(PublicationPackage, ReportsAMissingCoverOrOrnament)
{
    // Both an empty cover and bytes that are not a picture produce the same message.
    Publication no_cover({ "Text." });
    no_cover.source.cover.clear();
    EXPECT_EQ(
        test::error_of([&] { build_package(no_cover.source); }), "The publication cover is missing or unreadable.");
    no_cover.source.cover = "not a picture";
    EXPECT_EQ(
        test::error_of([&] { build_package(no_cover.source); }), "The publication cover is missing or unreadable.");

    QTemporaryDir folder;
    // A truncated SVG for ornament star in an otherwise empty folder: the file exists but cannot
    // be rendered, and that is also reported as unavailable.
    QFile broken(folder.filePath(QStringLiteral("star.svg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<svg");
    broken.close();
    Publication publication({ "Text." }, Json { { "readEdition", { { "ornament", "star" } } } });
    publication.source.ornaments_directory = folder.path();
    EXPECT_EQ(
        test::error_of([&] { build_package(publication.source); }), "The selected heading ornament is unavailable.");
}

// Sets the "encrypted" flag of every entry's headers.
void mark_encrypted(QByteArray &zip)
{
    // After "PK", bytes 3 and 4 mark a ZIP local file header, whose flag word starts at offset 6,
    // and bytes 1 and 2 mark a central directory header, whose flag word starts at offset 8; bit 0
    // of that word is the ZIP encryption flag. The at + 10 check keeps both flag offsets inside
    // the array.
    for (qsizetype at = 0; (at = zip.indexOf("PK", at)) >= 0; at += 2) {
        if (at + 10 > zip.size())
            break;
        if (zip[at + 2] == 3 && zip[at + 3] == 4)
            zip[at + 6] = char(zip[at + 6] | 1);
        else if (zip[at + 2] == 1 && zip[at + 3] == 2)
            zip[at + 8] = char(zip[at + 8] | 1);
    }
}

using Entries = std::map<std::string, QByteArray>;

// Throws through at if the entries have no manifest.json.
Json manifest_of(const Entries &entries)
{
    return parse_json(entries.at("manifest.json"), "manifest");
}

// Rewrites the manifest, keeping its version honest unless told otherwise.
void put_manifest(Entries &entries, Json manifest)
{
    // Only re-serialises with publication_json and leaves the version field as it was, which is
    // why editing the title fails with a version mismatch while editing createdAt passes.
    entries["manifest.json"] = publication_json(manifest);
}

// tamper takes Entries by value, so each case changes its own copy of the unpacked package.
struct TamperCase
{
    const char *name;
    std::function<QByteArray(Entries)> tamper;
    const char *message;
};

class Tampered : public testing::TestWithParam<TamperCase>
{
};

// Built once on first use through the static local, then shared by every tamper case and by the
// createdAt test.
const QByteArray &valid_package()
{
    static const QByteArray bytes = [] {
        Publication publication({ "# Chapter 1", "It rained.", "[image] Look" });
        return build_package(publication.source).bytes;
    }();
    return bytes;
}

TEST_P(Tampered, IsRefusedWithTheFirstFailingCheck)
{
    // Each case starts from the same unpacked valid package, so its one change is the only
    // difference.
    const QByteArray bytes = GetParam().tamper(unpacked(valid_package()));
    EXPECT_EQ(test::error_of([&] { validate_package(bytes); }), GetParam().message);
}

// Untouched only unpacks and repacks, which shows that the round trip alone keeps the package
// valid.
INSTANTIATE_TEST_SUITE_P(PublicationPackage, Tampered,
    testing::Values(TamperCase { "Untouched", [](Entries e) { return packed(e); }, "(no error)" },
        TamperCase { "OverTwelveMiB",
            [](Entries e) {
                // A cover of MAX_PACKAGE bytes plus the other entries and their headers pushes the
                // whole archive over the limit.
                e["cover.png"] = QByteArray(MAX_PACKAGE, 'x');
                return packed(e);
            },
            "The private test edition exceeds the 12 MiB package limit." },
        TamperCase { "TooManyEntries",
            [](Entries e) {
                // 260 tiny extra entries stay far under the size limit, so the file list check is
                // the one that refuses them.
                for (int i = 0; i < 260; ++i)
                    e[std::string("assets/x").append(std::to_string(i))] = "x";
                return packed(e);
            },
            "Invalid publication file list." },
        TamperCase { "HundredThousandEntries",
            [](Entries e) {
                // The entries are empty, so size is not what refuses them.
                for (int i = 0; i < 100000; ++i)
                    e[std::string("a").append(std::to_string(i))] = QByteArray();
                return packed(e);
            },
            "Invalid publication file list." },
        TamperCase { "DuplicateName",
            [](Entries e) {
                QByteArray zip = packed(e);
                // Renaming content.json's headers to content.html leaves two entries with the same
                // name.
                test::rename_entry(zip, "content.json", "content.html");
                return zip;
            },
            "Invalid publication file list." },
        TamperCase { "Deflated", [](Entries e) { return packed(e, false); }, "Unsupported publication entry." },
        TamperCase { "Encrypted",
            [](Entries e) {
                QByteArray zip = packed(e);
                mark_encrypted(zip);
                return zip;
            },
            "Unsupported publication entry." },
        TamperCase { "ParentDirectory",
            [](Entries e) {
                // A parent-directory step, an absolute path and a space in a name are each refused
                // as unsupported entries.
                e["../evil.png"] = "x";
                return packed(e);
            },
            "Unsupported publication entry." },
        TamperCase { "AbsoluteName",
            [](Entries e) {
                e["/etc/x"] = "x";
                return packed(e);
            },
            "Unsupported publication entry." },
        TamperCase { "OddCharacter",
            [](Entries e) {
                e["assets/a b.png"] = "x";
                return packed(e);
            },
            "Unsupported publication entry." },
        TamperCase { "LyingSize",
            [](Entries e) {
                QByteArray zip = packed(e);
                // The header claims 10 bytes for content.html, which disagrees with the data
                // stored after it.
                test::set_declared_size(zip, "content.html", 10);
                return zip;
            },
            "Unsupported publication entry." },
        TamperCase { "OtherFormatVersion",
            [](Entries e) {
                Json manifest = manifest_of(e);
                manifest["formatVersion"] = 2;
                put_manifest(e, manifest);
                return packed(e);
            },
            "Unsupported publication format." },
        TamperCase { "PublicVisibility",
            [](Entries e) {
                Json manifest = manifest_of(e);
                manifest["visibility"] = "public";
                put_manifest(e, manifest);
                return packed(e);
            },
            "Unsupported publication format." },
        TamperCase { "NoManifest",
            [](Entries e) {
                // With no manifest the archive is refused as an unsupported format, not as a bad
                // file list.
                e.erase("manifest.json");
                return packed(e);
            },
            "Unsupported publication format." },
        TamperCase { "ExtraFile",
            [](Entries e) {
                // extra.txt is not listed in the manifest.
                e["extra.txt"] = "x";
                return packed(e);
            },
            "Unexpected files in publication." },
        TamperCase { "EntryChanged",
            [](Entries e) {
                // content.html changes but the manifest's file checksums do not.
                e["content.html"] += " ";
                return packed(e);
            },
            "Publication checksum mismatch." },
        TamperCase { "CoverMissingEverywhere",
            [](Entries e) {
                Json manifest = manifest_of(e);
                // The cover is removed from both the manifest's file list and the archive, so the
                // checksums still agree while a required file is gone.
                manifest["files"].erase("cover.png");
                e.erase("cover.png");
                put_manifest(e, manifest);
                return packed(e);
            },
            "Publication is incomplete." },
        TamperCase { "ContentChecksum",
            [](Entries e) {
                Json manifest = manifest_of(e);
                // Replaced with a different 64-character value, so only the content checksum
                // disagrees.
                manifest["contentSha256"] = std::string(64, '0');
                put_manifest(e, manifest);
                return packed(e);
            },
            "Publication content checksum mismatch." },
        TamperCase { "ManifestEdited",
            [](Entries e) {
                Json manifest = manifest_of(e);
                // The title changes while the version stays the same.
                manifest["title"] = "Another Title";
                put_manifest(e, manifest);
                return packed(e);
            },
            "Publication version mismatch." }),
    [](const testing::TestParamInfo<TamperCase> &info) { return std::string(info.param.name); });

TEST(PublicationPackage, CreatedAtIsOutsideTheVersion)
{
    Entries entries = unpacked(valid_package());
    Json manifest = manifest_of(entries);
    // Changing only createdAt leaves the package valid, so the build time is not covered by the
    // version.
    manifest["createdAt"] = "2001-01-01T00:00:00+00:00";
    put_manifest(entries, manifest);
    EXPECT_NO_THROW(validate_package(packed(entries)));
}

} // namespace
