/*
 * Checks that validate accepts the sample project and rejects each single broken rule with its
 * exact user-facing message. Every table row mutates a fresh copy of the fixture's sample project
 * and then runs validate on it. A row's message is either nullptr (the project must pass), a star
 * (any malformed-identifier error will do) or the exact text that must be thrown. A last test
 * shows that loading a package from components refuses the same schema that validation refuses.
 */
#include "fixtures.h"

#include "common/errors.h"
#include "model/package.h"

#include <gtest/gtest.h>

using namespace ombrine;
using ombrine::test::BOX_ID;
using ombrine::test::IMAGE_ID;
using ombrine::test::sample_project;

namespace {

// These accessors reach fixed places in the sample project: the text box is the third run of the
// second block, the image is the second run of that block, and the paragraph settings sit on the
// first block. They return references, so a mutation edits the project in place.
Json &box(Project &p) { return p.blocks[1]["runs"][2]["textBox"]; }
Json &image(Project &p) { return p.blocks[1]["runs"][1]["image"]; }
Json &para(Project &p) { return p.blocks[0]["paragraph"]; }
// This is the key in extra that holds the bytes of the sample's referenced image. Erasing it
// triggers the missing-data rule, and emptying it triggers the empty-data rule.
const std::string IMAGE_NAME = std::string("images/") + IMAGE_ID;

// One table row holds a name, which becomes the gtest suffix, a mutation applied to a fresh
// sample, and the expected outcome.
struct RuleCase
{
    const char *name;
    std::function<void(Project &)> mutate;
    const char *message; // nullptr: the project must pass; "*": any malformed-identifier error
};

class ValidationRules : public ::testing::TestWithParam<RuleCase>
{};

// Each case starts from a new sample, so no mutation leaks into another row. Only UserError is
// caught, so any other exception escapes and fails the case. A nullptr expectation on a throw
// fails at once and prints the actual message. A star only needs the malformed-identifier
// substring, and any other text must match exactly.
TEST_P(ValidationRules, FirstBrokenRuleGivesItsMessage)
{
    Project project = sample_project();
    GetParam().mutate(project);
    const char *expected = GetParam().message;
    try {
        validate(project);
        EXPECT_EQ(expected, nullptr) << "accepted";
    } catch (const UserError &error) {
        ASSERT_NE(expected, nullptr) << error.what();
        if (std::string(expected) == "*")
            EXPECT_NE(std::string(error.what()).find("malformed identifier"), std::string::npos) << error.what();
        else
            EXPECT_EQ(std::string(error.what()), expected);
    }
}

// Boundary pairs pin the accepted ranges. Width 1439 and height 32761 fail, and so does a boolean
// width. Drop cap lines of 5 pass, while 1, true and 3.0 fail, so only integers inside a range are
// taken. A null fill color passes, and so does an image entry that no run refers to.
const RuleCase RULES[] = {
    {"valid", [](Project &) {}, nullptr},
    {"r1_schema3", [](Project &p) { p.manifest["schemaVersion"] = 3; },
     "Unsupported Ombrine Document schema 3. Original file was not changed."},
    {"r1_schema2_ok", [](Project &p) { p.manifest["schemaVersion"] = 2; }, nullptr},
    {"r1_schema_text", [](Project &p) { p.manifest["schemaVersion"] = "1"; },
     "Unsupported Ombrine Document schema 1. Original file was not changed."},
    {"r2_project_id", [](Project &p) { p.manifest["projectId"] = "nope"; }, "*"},
    {"r3_mode", [](Project &p) { p.manifest["documentType"] = "novel"; }, "Unknown document mode"},
    {"r4_orientation", [](Project &p) { p.settings["orientation"] = "upright"; }, "Page orientation is invalid"},
    {"r5_width_small", [](Project &p) { p.settings["width"] = 1439; }, "Page dimensions are invalid"},
    {"r5_height_large", [](Project &p) { p.settings["height"] = 32761; }, "Page dimensions are invalid"},
    {"r5_width_bool", [](Project &p) { p.settings["width"] = true; }, "Page dimensions are invalid"},
    {"r6_negative", [](Project &p) { p.settings["gutter"] = -1; }, "Margins cannot be negative"},
    {"r7_letter_wide_margins",
     [](Project &p) {
         // With 6000 on each side, the portrait page keeps less than half an inch of text width.
         // The next row shows the same margins pass in landscape, so the width check follows the
         // orientation.
         p.settings["inside"] = 6000;
         p.settings["outside"] = 6000;
     },
     "Margins leave less than half an inch of text width"},
    {"r7_same_margins_landscape",
     [](Project &p) {
         p.settings["inside"] = 6000;
         p.settings["outside"] = 6000;
         p.settings["orientation"] = "landscape";
     },
     nullptr},
    {"r8_height",
     [](Project &p) {
         // Equal top and bottom margins of 7560 leave less than half an inch of text height.
         p.settings["top"] = 7560;
         p.settings["bottom"] = 7560;
     },
     "Margins leave less than half an inch of text height"},
    {"r9_block_id", [](Project &p) { p.blocks[2]["id"] = "x"; }, "*"},
    {"r9_duplicate_block", [](Project &p) { p.blocks[2]["id"] = p.blocks[0]["id"]; }, "Duplicate blocks identifier"},
    {"r9_duplicate_note", [](Project &p) { p.notes[1]["id"] = p.notes[0]["id"]; }, "Duplicate notes identifier"},
    {"r12_image_slash", [](Project &p) { p.extra["images/a/b"] = "x"; }, "Invalid embedded image identifier"},
    {"r12_image_empty_id", [](Project &p) { p.extra["images/"] = "x"; }, "Invalid embedded image identifier"},
    {"r13_image_not_uuid", [](Project &p) { p.extra["images/cover"] = "x"; }, "Duplicate embedded image identifier"},
    {"r13_image_repeated",
     [](Project &p) { p.extra["images/0F1E2D3C-4B5A-4968-8776-655443322110"] = "x"; },
     "Duplicate embedded image identifier"},
    {"r14_image_empty", [](Project &p) { p.extra[IMAGE_NAME] = QByteArray(); }, "Embedded image data is empty"},
    {"r15_type", [](Project &p) { p.blocks[0]["type"] = "table"; },
     "This document contains an unsupported block type; original preserved"},
    {"r16_paragraph", [](Project &p) { p.blocks[0]["paragraph"] = Json::array(); }, "Invalid paragraph settings"},
    {"r17_dropcap_bool", [](Project &p) { para(p)["dropCapLines"] = true; }, "Invalid drop cap setting"},
    {"r17_dropcap_one", [](Project &p) { para(p)["dropCapLines"] = 1; }, "Invalid drop cap setting"},
    {"r17_dropcap_float", [](Project &p) { para(p)["dropCapLines"] = 3.0; }, "Invalid drop cap setting"},
    {"r17_dropcap_five_ok", [](Project &p) { para(p)["dropCapLines"] = 5; }, nullptr},
    {"r18_position", [](Project &p) { para(p)["dropCapPosition"] = "sunk"; }, "Invalid drop cap position"},
    {"r19_runs", [](Project &p) { p.blocks[0]["runs"] = "text"; }, "Invalid paragraph content"},
    {"r20_run", [](Project &p) { p.blocks[0]["runs"][0] = "text"; }, "Invalid paragraph run"},
    {"r21_two_kinds", [](Project &p) { p.blocks[0]["runs"][0]["image"] = Json::object(); },
     "Paragraph runs must contain text, an image, or a text box"},
    {"r21_none", [](Project &p) { p.blocks[0]["runs"][0] = Json::object(); },
     "Paragraph runs must contain text, an image, or a text box"},
    {"r22_text", [](Project &p) { p.blocks[0]["runs"][0]["text"] = 5; }, "Invalid paragraph text"},
    {"r23_box", [](Project &p) { p.blocks[1]["runs"][2]["textBox"] = "box"; }, "Invalid text box run"},
    {"r24_box_id", [](Project &p) { box(p)["id"] = 12; }, "Invalid text box identifier"},
    {"r25_box_uuid", [](Project &p) { box(p)["id"] = "box-1"; }, "*"},
    {"r26_box_text", [](Project &p) { box(p)["text"] = Json::array(); }, "Invalid text box text"},
    {"r27_box_geometry", [](Project &p) { box(p)["x"] = false; }, "Invalid text box geometry"},
    {"r27_box_missing", [](Project &p) { box(p).erase("y"); }, "Invalid text box geometry"},
    {"r28_box_small", [](Project &p) { box(p)["width"] = 23; }, "Invalid text box dimensions"},
    {"r28_box_large", [](Project &p) { box(p)["height"] = 9601; }, "Invalid text box dimensions"},
    {"r29_box_page", [](Project &p) { box(p)["page"] = -1; }, "Invalid text box page"},
    {"r29_box_page_float", [](Project &p) { box(p)["page"] = 1.5; }, "Invalid text box page"},
    {"r30_box_layer", [](Project &p) { box(p)["z"] = "top"; }, "Invalid text box layer"},
    {"r31_box_layout", [](Project &p) { box(p)["layout"] = "tight"; }, "Invalid text box layout"},
    {"r32_box_html", [](Project &p) { box(p)["html"] = 1; }, "Invalid text box rich text"},
    {"r33_box_color", [](Project &p) { box(p)["fillColor"] = 0xffffff; }, "Invalid text box color"},
    {"r33_box_color_null_ok", [](Project &p) { box(p)["fillColor"] = nullptr; }, nullptr},
    {"r34_box_padding", [](Project &p) { box(p)["padding"] = -2; }, "Invalid text box appearance"},
    {"r34_box_border_bool", [](Project &p) { box(p)["borderWidth"] = true; }, "Invalid text box appearance"},
    {"r35_image", [](Project &p) { p.blocks[1]["runs"][1]["image"] = 3; }, "Invalid image run"},
    {"r36_image_id", [](Project &p) { image(p)["id"] = nullptr; }, "Invalid image identifier"},
    {"r37_image_uuid", [](Project &p) { image(p)["id"] = "cover.png"; }, "*"},
    {"r38_image_missing", [](Project &p) { p.extra.erase(IMAGE_NAME); }, "Embedded image data is missing"},
    {"r39_image_size", [](Project &p) { image(p)["width"] = 0.5; }, "Invalid image dimensions"},
    {"r39_image_size_bool", [](Project &p) { image(p)["height"] = true; }, "Invalid image dimensions"},
    {"unreferenced_image_ok", [](Project &p) { p.extra["images/" + uid()] = "bytes"; }, nullptr},
    {"order_schema_before_mode",
     [](Project &p) {
         // Both the schema and the mode are broken. The expected schema message shows that the
         // schema is checked first and that validation stops at the first failure.
         p.manifest["schemaVersion"] = 9;
         p.manifest["documentType"] = "x";
     },
     "Unsupported Ombrine Document schema 9. Original file was not changed."},
};

// The row name becomes the test name, so names must stay unique and use only identifier
// characters.
INSTANTIATE_TEST_SUITE_P(Rules, ValidationRules, ::testing::ValuesIn(RULES),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(Validation, LoadingRefusesWhatValidationRefuses)
{
    Project project = sample_project();
    project.manifest["schemaVersion"] = 3;
    // package_bytes validates, so build the bytes from a valid copy and patch.
    Project valid = sample_project();
    Components parts = components(valid);
    // Only the first component's bytes are swapped for the encoded schema-3 manifest; every other
    // component comes from the valid copy.
    parts[0].second = encoded(project.manifest);
    // The component pairs are rebuilt into a ComponentMap before loading.
    EXPECT_THROW(from_components(ComponentMap(parts.begin(), parts.end())), UserError);
}
