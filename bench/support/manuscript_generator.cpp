/*
 * Builds repeatable benchmark books from a seeded random generator. generate_manuscript draws
 * block ids, sentence lengths, dialogue and italics from one generator, so the same word count and
 * seed always give the same text and ids. A shrinking word budget decides where the book ends.
 * add_square_pictures and with_scattered_edits then change a generated project in place or as a
 * copy, and reference_novel keeps one shared default book for the whole program.
 */
#include "manuscript_generator.h"

#include "common/ids.h"
#include "model/package.h"

#include <QBuffer>
#include <QImage>

#include <array>
#include <random>
#include <string>

namespace ombrine::bench {
namespace {

constexpr std::array<const char *, 48> WORDS{
    "the",    "rain",     "had",      "not",     "stopped", "since",   "morning", "and",     "she",    "walked",
    "slowly", "along",    "harbour",  "wall",    "where",   "boats",   "were",    "waiting", "for",    "tide",
    "every",  "window",   "held",     "a",       "lamp",    "quietly", "he",      "thought", "about",  "letter",
    "that",   "never",    "arrived",  "old",     "house",   "on",      "hill",    "seemed",  "smaller", "than",
    "memory", "allowed",  "perhaps",  "nothing", "would",   "change",  "tonight", "again"};

// Block ids are derived from the seed and position so runs are repeatable.
std::string stable_id(std::mt19937 &random)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    // Thirty-two hex digits with dashes before digits 8, 12, 16 and 20 give the 8-4-4-4-12 layout,
    // and forcing digit 12 to 4 and digit 16 into 8–b gives the version-4 UUID form. Each call
    // takes 32 draws from the shared generator, so an id depends on every earlier draw as well as
    // on the seed.
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id.push_back('-');
        int nibble = int(random() & 15u);
        if (i == 12)
            nibble = 4;
        if (i == 16)
            nibble = 8 | (nibble & 3);
        id.push_back(hex[nibble]);
    }
    return id;
}

// Font and size are the same for every run; only the text and the italic flag vary between runs.
Json run(const std::string &text, bool italic = false)
{
    return {{"text", text}, {"bold", false}, {"italic", italic}, {"underline", false}, {"font", "EB Garamond"},
            {"size", 12}};
}

std::string sentence(std::mt19937 &random, int words, int &budget)
{
    std::string out;
    // Each word spends one unit of the caller's budget and the loop stops when the budget reaches
    // zero, so the book's last sentence can be cut short.
    for (int i = 0; i < words && budget > 0; ++i, --budget) {
        std::string word = WORDS[random() % WORDS.size()];
        // The cast to unsigned char keeps std::toupper defined for any byte value.
        if (i == 0)
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        if (!out.empty())
            out.push_back(' ');
        out += word;
    }
    return out + ".";
}

} // namespace

Project generate_manuscript(int words, unsigned seed)
{
    std::mt19937 random(seed);
    Project project = new_project("book");
    project.manifest["title"] = "The Harbour Lamps";
    project.manifest["author"] = "A. Writer";
    project.settings["header"] = Json::array({"{title}", "", "{author}"});
    project.settings["footer"] = Json::array({"", "{page}", ""});
    const std::string stamp = "2026-01-01T00:00:00+00:00";
    int budget = words;
    int chapter = 0;
    int in_chapter = 0;
    // A heading costs two units without checking what is left, so a heading started with one unit
    // left drives the budget to -1 and ends the loop.
    while (budget > 0) {
        if (in_chapter == 0) {
            ++chapter;
            Json heading{{"id", stable_id(random)}, {"type", "paragraph"}, {"created", stamp}, {"modified", stamp},
                         {"paragraph", {{"style", "Heading 1"}, {"styleId", "heading1"}, {"firstLine", 0}, {"before", 480}, {"after", 240}}},
                         {"runs", Json::array({run("Chapter " + std::to_string(chapter))})}};
            project.blocks.push_back(heading);
            budget -= 2;
        }
        Json block{{"id", stable_id(random)}, {"type", "paragraph"}, {"created", stamp}, {"modified", stamp},
                   {"paragraph", Json::object()}, {"runs", Json::array()}};
        // One to three sentences of 6 to 19 words each. A quarter of paragraphs open with a quoted
        // sentence, and about one run in nine is italic.
        const int sentences = 1 + int(random() % 3);
        const bool dialogue = random() % 4 == 0;
        for (int s = 0; s < sentences && budget > 0; ++s) {
            std::string text = sentence(random, 6 + int(random() % 14), budget);
            if (dialogue && s == 0)
                text = "\u201c" + text + "\u201d";
            if (s > 0)
                text = " " + text;
            const bool italic = random() % 9 == 0;
            block["runs"].push_back(run(text, italic));
        }
        project.blocks.push_back(block);
        ++in_chapter;
        // Breaks follow paragraphs 20, 40, 60, 80 and 100 of a chapter. The test `< 120` leaves
        // out paragraph 120, and the chapter ends after paragraph 130. Break blocks carry no
        // created or modified stamps.
        if (in_chapter % 20 == 0 && in_chapter < 120) {
            project.blocks.push_back({{"id", stable_id(random)}, {"type", "sceneBreak"}, {"paragraph", {{"alignment", 4}}}, {"runs", Json::array()}});
        }
        if (in_chapter >= 130)
            in_chapter = 0;
    }
    return project;
}

QByteArray photograph()
{
    // Each pixel's colour comes only from its coordinates, so the PNG bytes are the same on every
    // call.
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void add_square_pictures(Project &project, int count)
{
    // The picture is encoded once and shared by all images; a count of zero skips the encoding.
    const QByteArray bytes = count ? photograph() : QByteArray();
    for (int i = 0; i < count; ++i) {
        // The ids come from uid() rather than the seeded generator. The blocks used start at index
        // 10, so the project needs at least 10 + count blocks.
        const std::string id = uid();
        project.extra["images/" + id] = bytes;
        Json &block = project.blocks[size_t(10 + i)];
        block["runs"].push_back({ { "image",
            { { "id", id }, { "layout", "square" }, { "page", 40 + 30 * i }, { "x", 96 }, { "y", 300 },
                { "floatWidth", 3600 }, { "floatHeight", 2700 }, { "z", 0 } } } });
    }
}

Project with_scattered_edits(const Project &project, int edits)
{
    Project edited = project;
    // Edits sit at multiples of one step. For example, 4,000 blocks and 50 edits give a step of
    // 4000 / 51 = 78, so the edits fall at blocks 78, 156, … 3900.
    const std::size_t step = edited.blocks.size() / std::size_t(edits + 1);
    for (int k = edits - 1; k >= 0; --k) { // from the end, so removals keep earlier places
        const std::size_t index = std::size_t(k + 1) * step;
        // k cycles through three kinds of edit: 2 removes the block, 0 replaces four characters at
        // the middle of the text with "quite", and 1 (or 0 on text of 12 characters or fewer)
        // appends a sentence.
        if (k % 3 == 2) {
            edited.blocks.erase(edited.blocks.begin() + std::ptrdiff_t(index));
            continue;
        }
        // Only the first run with text is changed. Scene breaks have no runs, so an edit that
        // lands on one changes nothing.
        for (Json &run : edited.blocks[index]["runs"]) {
            if (!run.contains("text"))
                continue;
            std::string text = run["text"].get<std::string>();
            if (k % 3 == 0 && text.size() > 12)
                text.replace(text.size() / 2, 4, "quite");
            else
                text += " Then everything changed.";
            run["text"] = text;
            break;
        }
    }
    return edited;
}

const Project &reference_novel()
{
    // Generated on the first call with seed 1; later calls return the same object.
    static const Project project = generate_manuscript(REFERENCE_NOVEL_WORDS);
    return project;
}

} // namespace ombrine::bench
