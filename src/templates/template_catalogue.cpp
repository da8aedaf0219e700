// The built-in templates, their style sets and starter content.

#include "templates/content_entries.h"
#include "templates/document_templates.h"
#include "templates/table_recipes.h"

namespace ombrine {
namespace {

// Alignment codes written under the "alignment" key in the paragraph overrides below.
constexpr int RIGHT = 2;
constexpr int CENTRE = 4;

// Paragraph block for the "normal" style of most style sets: space after and line spacing only.
Json spacing(int after, int line)
{
    return { { "after", after }, { "lineSpacing", line } };
}

// Builds a style entry with a size and a paragraph block. "bold" is added only when true, so
// non-bold headings leave the key out instead of writing false.
Json heading(Json size, bool bold, Json paragraph = Json::object())
{
    Json made = { { "size", std::move(size) }, { "paragraph", std::move(paragraph) } };
    if (bold)
        made["bold"] = true;
    return made;
}

// Shorthand for headings whose paragraph block sets only space before and after, for example
// heading(16, false, 240, 120) gives size 16, before 240, after 120.
Json heading(Json size, bool bold, int before, int after)
{
    return heading(std::move(size), bold, { { "before", before }, { "after", after } });
}

// Each style set maps style keys to overrides. PROSE is shared by the personal letter and the
// research paper, and its heading2 sets only a size.
const Json PROSE = { { "normal", { { "paragraph", spacing(160, 120) } } }, { "heading1", heading(16, false, 240, 120) },
    { "heading2", { { "size", 13 } } } };
const Json COMPACT = { { "normal", { { "paragraph", spacing(80, 110) } } },
    { "heading1", heading(13, false, 200, 100) }, { "heading2", { { "size", 12 } } } };
const Json RECIPE = { { "normal", { { "paragraph", spacing(120, 115) } } }, { "heading1", heading(20, true, 120, 140) },
    { "heading2", heading(11, true, 160, 80) } };
// Used only by the printable recipe card, whose headings get no space before so the table starts
// close to the title.
const Json PRINTABLE_RECIPE = { { "normal", { { "paragraph", spacing(40, 100) } } },
    { "heading1", heading(18, true, 0, 100) }, { "heading2", heading(9, true, 0, 20) } };
// ESSAY indents the first line of every normal paragraph by 720. The essay's name, course and date
// lines override firstLine to 0 to stay flush. It defines no heading2, and heading1 sets bold to
// false explicitly.
const Json ESSAY = { { "normal", { { "paragraph", { { "firstLine", 720 }, { "lineSpacing", 200 } } } } },
    { "heading1",
        { { "size", 12 }, { "bold", false }, { "paragraph", { { "alignment", CENTRE }, { "lineSpacing", 200 } } } } } };
const Json MEETING = { { "normal", { { "paragraph", spacing(90, 110) } } }, { "heading1", heading(18, true, 80, 140) },
    { "heading2", heading(10, true, 100, 50) } };
const Json RESUME = { { "normal", { { "paragraph", spacing(60, 105) } } }, { "heading1", heading(17, true, 120, 80) },
    { "heading2", heading(11, true, 60, 30) } };
// INVOICE is the only set whose normal paragraph names firstLine, fixing it at 0.
const Json INVOICE
    = { { "normal", { { "paragraph", { { "firstLine", 0 }, { "after", 60 }, { "lineSpacing", 100 } } } } },
          { "heading1", heading(18, true, 0, 80) }, { "heading2", heading(10, true, 0, 40) } };
const Json QUERY = { { "normal", { { "paragraph", spacing(160, 115) } } }, { "heading1", heading(14, true, 180, 100) },
    { "heading2", heading(11, true, 100, 60) } };
// MANUSCRIPT adds two extra styles. "noSpacing" is used by the title-page lines and the byline,
// and "scene" is used by scene_break. The scene style resets firstLine to 0, so the centred break
// is not shifted by the normal indent.
const Json MANUSCRIPT = {
    { "normal", { { "paragraph", { { "firstLine", 720 }, { "lineSpacing", 200 }, { "after", 0 } } } } },
    { "heading1",
        { { "size", 12 }, { "bold", false },
            { "paragraph",
                { { "alignment", CENTRE }, { "lineSpacing", 200 }, { "before", 480 }, { "after", 480 } } } } },
    { "heading2", { { "size", 12 }, { "paragraph", { { "lineSpacing", 200 } } } } },
    { "noSpacing", { { "paragraph", { { "lineSpacing", 100 } } } } },
    { "scene",
        { { "displayName", "Scene Break" }, { "size", 12 },
            { "paragraph", { { "alignment", CENTRE }, { "firstLine", 0 }, { "lineSpacing", 200 }, { "after", 0 } } } } }
};

// Settings shared by the novel and the short story. The header array has three slots and only the
// third holds text.
const Json MANUSCRIPT_SETTINGS = { { "font", "Noto Serif" }, { "fontSize", 12 },
    { "header", Json::array({ "", "", "Surname / Title / {page}" }) } };

// Normal-style paragraph entry. `overrides` is passed through to paragraph_entry and is empty
// unless a caller supplies alignment, spacing or indent values.
Json P(const std::string &text, Json overrides = Json::object())
{
    return paragraph_entry(text, "normal", std::move(overrides));
}

// Heading entry with no overrides. heading_entry is called directly wherever a heading needs them.
Json H(const std::string &text)
{
    return heading_entry(text);
}

// Overrides object holding only "before". It is passed to both P and heading_entry.
Json before(int twips)
{
    return { { "before", twips } };
}

// Empty paragraph in the "scene" style whose "type" field is then replaced with "sceneBreak". The
// entry is still built by paragraph_entry, so it keeps that entry's other fields.
Json scene_break()
{
    Json entry = paragraph_entry("", "scene");
    entry["type"] = "sceneBreak";
    return entry;
}

// Title-page lines shared by the two fiction manuscripts.
std::vector<Json> manuscript_front()
{
    // The first front line carries suppressHeader, and the word-count line is right-aligned. Both
    // manuscripts prepend these three lines through joined.
    return { paragraph_entry("Author Name", "noSpacing", { { "suppressHeader", true } }),
        paragraph_entry("Contact Information", "noSpacing"),
        paragraph_entry("Approximate Word Count", "noSpacing", { { "alignment", RIGHT } }) };
}

// `first` is taken by value and extended in place, so the result lists the front lines before the
// template-specific lines.
std::vector<Json> joined(std::vector<Json> first, const std::vector<Json> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<Json> research_paper()
{
    // The paper starts with a title heading and a byline paragraph, followed by the numbered
    // sections.
    std::vector<Json> content { H("Research Paper Title"), P("Author Name · Course · Instructor · Date") };
    const std::pair<const char *, const char *> sections[] = {
        { "Introduction",
            "Introduce the topic, establish its context, and state the question, purpose, or central "
            "argument of the paper." },
        { "Background / Context", "Provide the information readers need before considering the main analysis." },
        { "Main Analysis",
            "Develop the central argument or findings using evidence, sources, examples, and analysis." },
        { "Additional Analysis", "Add additional sections as needed to organize major ideas or areas of evidence." },
        { "Conclusion", "Bring the findings or argument together and explain their importance." },
        { "References", "List sources using the citation style required for the assignment." },
    };
    // Each pair becomes a heading followed by its guidance paragraph, in array order. The six
    // sections plus the two opening entries give 14 entries.
    for (const auto &[title, text] : sections) {
        content.push_back(H(title));
        content.push_back(P(text));
    }
    return content;
}

// Push order sets the card order within each tab, because the gallery filters TEMPLATES by
// category in sequence. The positional fields are id, name, category, description, then settings,
// style set, content and an optional notice.
std::vector<Template> build_templates()
{
    std::vector<Template> all;
    // Only the first four fields are given, so the blank template's content stays empty. The
    // gallery derives the card's has-content flag from that.
    all.push_back({ "blank", "Blank Document", "EVERYDAY",
        "A clean page and nothing in your way. Start with Ombrine's comfortable document defaults and "
        "build exactly what you need." });

    // The date is right-aligned, and before(160) opens space above the greeting and above the
    // closing.
    all.push_back({ "personal-letter", "Personal Letter", "EVERYDAY",
        "For words meant for someone specific. A warm, polished letter layout with space for the date, "
        "greeting, message, and signature.",
        { { "font", "Lora" } }, PROSE,
        { P("Date", { { "alignment", RIGHT } }), P("Recipient Name"), P("Recipient Address"), P("City, State ZIP"),
            P("Dear Name,", before(160)),
            P("Write your message here. Begin with what you want to say and continue naturally in "
              "additional paragraphs."),
            P("Warmly,", before(160)), P("Name") } });

    // The recipe information table sits between the description and the ingredient list.
    all.push_back({ "recipe", "Recipe", "EVERYDAY",
        "Keep the recipes worth making again. A clean, printable layout for ingredients, directions, "
        "serving information, notes, and the story behind the dish.",
        { { "font", "Source Serif 4" } }, RECIPE,
        { H("Recipe Title"), P("Add a short description, family memory, serving idea, or the story behind the dish."),
            table_entry(recipe_information_table()), H("INGREDIENTS"), bullet_entry("Ingredient and amount"),
            bullet_entry("Ingredient and amount"), bullet_entry("Ingredient and amount"), H("DIRECTIONS"),
            numbered_entry("Describe the first step."), numbered_entry("Describe the next step."),
            numbered_entry("Continue until the dish is finished."), H("NOTES"),
            P("Add substitutions, variations, storage instructions, or anything you want to remember next "
              "time.") } });

    // All four margins are set to 720 in this template's settings. The content is only a heading
    // and the 30 × 6 table.
    all.push_back({ "recipe-printable", "Recipe Card — Printable", "EVERYDAY",
        "A clean full-page recipe sheet designed to print and fill out by hand, with dedicated spaces for "
        "ingredients, directions, cooking times, and notes.",
        { { "font", "Inter" }, { "fontSize", 10 }, { "top", 720 }, { "bottom", 720 }, { "inside", 720 },
            { "outside", 720 } },
        PRINTABLE_RECIPE, { H("RECIPE CARD"), table_entry(printable_recipe_card_table()) } });

    // The four identity lines override firstLine to 0 to cancel ESSAY's normal-paragraph indent.
    all.push_back({ "essay", "Essay", "SCHOOL",
        "Start with the structure. Focus on the argument. A straightforward academic layout designed for "
        "clear, readable essays and assignments.",
        { { "font", "Noto Serif" } }, ESSAY,
        { P("Student Name", { { "firstLine", 0 } }), P("Instructor", { { "firstLine", 0 } }),
            P("Course", { { "firstLine", 0 } }), P("Date", { { "firstLine", 0 } }), H("Essay Title"),
            P("Begin your essay with an introduction that establishes the subject and central idea."),
            P("Develop the argument or discussion in additional paragraphs, using evidence where "
              "appropriate."),
            P("Conclude by bringing the main ideas together without simply repeating the introduction.") } });

    all.push_back({ "research-paper", "Research Paper", "SCHOOL",
        "Give bigger ideas room to stay organized. A structured starting point for longer academic work, "
        "with clear sections for the argument, evidence, conclusions, and sources.",
        { { "font", "Noto Serif" } }, PROSE, research_paper() });

    // Extra space before the date and the greeting sets off the sender block and the recipient
    // block. "after" 240 on the closing leaves room above the signature line.
    all.push_back({ "business-letter", "Business Letter", "BUSINESS",
        "Professional without looking impersonal. A polished correspondence layout for clients, "
        "organizations, requests, notices, and other formal communication.",
        { { "font", "Inter" }, { "fontSize", 11 } }, COMPACT,
        { H("Sender Name"), P("Sender Address"), P("Phone · Email"), P("Date", before(200)), P("Recipient Name"),
            P("Recipient Title"), P("Company / Organization"), P("Recipient Address"), P("Dear Name,", before(200)),
            P("State the purpose of the letter clearly and professionally."),
            P("Add supporting details, requested information, or the action you would like the recipient "
              "to take."),
            P("Sincerely,", { { "after", 240 } }), P("Signature / Name"), P("Title / Contact Information") } });

    // The second argument to bullet_entry differs by section ("agenda", "decisions"), so the two
    // lists carry separate values.
    all.push_back({ "meeting-notes", "Meeting Notes", "BUSINESS",
        "Leave the meeting knowing what happens next. Keep the agenda, discussion, decisions, action "
        "items, owners, and follow-ups together.",
        { { "font", "Inter" }, { "fontSize", 11 } }, MEETING,
        { H("Meeting Title"), table_entry(meeting_details_table()),
            P("Attendees: Add names or participants.", before(120)), H("AGENDA"),
            bullet_entry("First agenda item", "agenda"), bullet_entry("Second agenda item", "agenda"),
            H("NOTES / DISCUSSION"),
            P("Capture the important discussion, questions, context, and information shared during the "
              "meeting."),
            H("DECISIONS"), bullet_entry("Record an agreed decision or conclusion.", "decisions"), H("ACTION ITEMS"),
            table_entry(action_items_table()), H("FOLLOW-UP"),
            P("Record follow-up needs, unresolved questions, or the date and purpose of the next "
              "meeting.") } });

    // The name heading overrides RESUME's heading1 spacing with before 0 and centres it.
    // position_table is used twice: once with its default texts, once with explicit ones. Each
    // job's bullets pass their own second argument ("resume-job-1", "resume-job-2").
    all.push_back({ "resume", "Résumé", "BUSINESS",
        "Put the important things first. A clean, readable résumé that emphasizes experience, skills, "
        "accomplishments, and contact information without unnecessary decoration.",
        { { "font", "Inter" }, { "fontSize", 11 }, { "top", 1080 }, { "bottom", 1080 } }, RESUME,
        { heading_entry("FULL NAME", { { "before", 0 }, { "alignment", CENTRE } }),
            P("Professional Title", { { "alignment", CENTRE } }),
            P("Phone · Email · City, State · Website", { { "alignment", CENTRE }, { "after", 180 } }),
            H("PROFESSIONAL SUMMARY"),
            P("Write a concise summary of your experience, strengths, and the value you bring to the role."),
            H("EXPERIENCE"), table_entry(position_table()),
            bullet_entry("Add a measurable accomplishment, responsibility, or result.", "resume-job-1"),
            bullet_entry("Describe another contribution using clear, specific language.", "resume-job-1"),
            bullet_entry("Focus on outcomes where possible.", "resume-job-1"),
            table_entry(position_table("Previous Job Title — Organization", "20XX–20XX", "City, State")),
            bullet_entry("Add a measurable accomplishment, responsibility, or result.", "resume-job-2"),
            bullet_entry("Describe another relevant contribution.", "resume-job-2"), H("EDUCATION"),
            table_entry(education_table()), H("SKILLS"), P("Skill · Skill · Skill · Skill · Skill"),
            H("ADDITIONAL INFORMATION"),
            P("Certifications, awards, languages, professional organizations, or other relevant information.") } });

    // The empty P("") paragraphs separate consecutive tables, such as the identity and dates
    // tables.
    all.push_back({ "invoice", "Invoice", "BUSINESS",
        "Make getting paid the simple part. A professional invoice with client information, services or "
        "products, quantities, rates, totals, due dates, payment details, and notes.",
        { { "font", "Inter" }, { "fontSize", 11 } }, INVOICE,
        { table_entry(invoice_identity_table()), P(""), table_entry(invoice_dates_table()), H("BILL TO"),
            table_entry(bill_to_table()), H("ITEMS"), table_entry(items_table()), P(""), table_entry(totals_table()),
            H("PAYMENT INSTRUCTIONS"),
            P("Add accepted payment methods, payment address, account details, or other instructions."), H("NOTES"),
            P("Thank you for your business.") } });

    // SUBMISSION_NOTICE is the notice field. The gallery shows it beneath the cards while this
    // template is selected.
    all.push_back({ "query-letter", "Query Letter", "AUTHOR",
        "A professional five-paragraph query letter starting point for fiction submissions. Replace the guidance "
        "with your own query and always follow the recipient’s submission requirements.",
        { { "font", "Noto Serif" }, { "fontSize", 11 } }, QUERY,
        { P("Author Name"), P("Email · Phone · Website"), P("Date", before(120)), P("Agent / Editor Name", before(120)),
            P("Agency / Publisher"), P("Dear Name,", before(160)),
            P("[Paragraph 1 — Opening / Hook] Introduce the project and give the reader a compelling reason to "
              "continue."),
            P("[Paragraph 2 — Story] Establish the protagonist, situation, goal, or central conflict."),
            P("[Paragraph 3 — Story] Develop the conflict, stakes, and important choices without summarizing the "
              "entire book."),
            P("[Paragraph 4 — Book Information] Add the title, genre, audience, word count, and other relevant "
              "project information."),
            P("[Paragraph 5 — Author / Closing] Add relevant writing credentials or background and close "
              "professionally."),
            P("Sincerely,", before(160)), P("Author Name") },
        SUBMISSION_NOTICE });

    // The title heading gets before(2160) to push it down the title page. The chapter heading sets
    // pageBreakBefore so the story starts on a new page.
    all.push_back({ "novel-manuscript", "Novel Manuscript", "AUTHOR",
        "Write the story. Ombrine handles the manuscript. Start with a clean fiction manuscript built "
        "around familiar submission conventions, including manuscript spacing, paragraph indents, chapter "
        "starts, headers, and page numbers.",
        MANUSCRIPT_SETTINGS, MANUSCRIPT,
        joined(manuscript_front(),
            { heading_entry("Novel Title", before(2160)),
                paragraph_entry("by Author Name", "noSpacing", { { "alignment", CENTRE } }),
                heading_entry("Chapter One", { { "pageBreakBefore", true } }), P("Begin your chapter."), scene_break(),
                P("The next scene.") }),
        SUBMISSION_NOTICE });

    // Same structure as the novel, but with less space above the title and 480 after the byline
    // instead of a page break before the text.
    all.push_back({ "short-story", "Short Story", "AUTHOR",
        "From first line to submission. A submission-focused fiction layout with author information, "
        "approximate word count, title and byline placement, manuscript spacing, and clear scene breaks.",
        MANUSCRIPT_SETTINGS, MANUSCRIPT,
        joined(manuscript_front(),
            { heading_entry("Story Title", before(960)),
                paragraph_entry("by Author Name", "noSpacing", { { "alignment", CENTRE }, { "after", 480 } }),
                P("Begin your story."), scene_break(), P("The next scene.") }),
        SUBMISSION_NOTICE });
    return all;
}

} // namespace

// Built once during static initialisation. The gallery's cards_of and find_template read this
// list.
const std::vector<Template> TEMPLATES = build_templates();

} // namespace ombrine
