#!/usr/bin/env python3
"""Writes the golden fixtures the reader tests compare against.

An independent implementation of the same rules: the standard library's
longest-matching-block sequence matcher over str.splitlines(keepends=True),
and json.dumps with sorted keys and ASCII escapes for thread revisions. Run it
by hand (python3 make_golden.py) when a case is added; the build never does.
"""
import difflib
import hashlib
import json
import random
from pathlib import Path

HERE = Path(__file__).resolve().parent


def utf16(text):
    return len(text.encode("utf-16-le")) // 2


def report(old, new):
    a = old.splitlines(keepends=True)
    b = new.splitlines(keepends=True)
    offsets = [0]
    for line in b:
        offsets.append(offsets[-1] + utf16(line))
    changes = []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b).get_opcodes():
        if tag == "equal":
            continue
        changes.append({
            "kind": tag,
            "before": "".join(a[i1:i2]),
            "after": "".join(b[j1:j2]),
            "start_offset": offsets[j1],
            "end_offset": offsets[j2],
        })
    return changes


def novel_lines(rng, count, blank_every=0):
    words = ["rain", "door", "she", "said", "night", "the", "river", "light", "“Wait,”", "café", "😀", "ran"]
    lines = []
    for i in range(count):
        if blank_every and i % blank_every == 0:
            lines.append("\n")
        else:
            lines.append(" ".join(rng.choice(words) for _ in range(rng.randint(1, 6))) + "\n")
    return lines


def mutate(rng, lines, edits):
    lines = list(lines)
    for _ in range(edits):
        op = rng.choice(["replace", "delete", "insert", "move"])
        if not lines:
            op = "insert"
        at = rng.randrange(len(lines) + (1 if op == "insert" else 0))
        if op == "replace":
            lines[at] = "changed " + lines[at]
        elif op == "delete":
            del lines[at]
        elif op == "insert":
            lines.insert(at, "inserted line %d\n" % rng.randint(0, 9))
        else:
            line = lines.pop(at)
            lines.insert(rng.randrange(len(lines) + 1), line)
    return lines


def change_cases():
    cases = [
        ("first_push_is_one_insert", "", "One.\nTwo.\n"),
        ("both_empty", "", ""),
        ("everything_deleted", "One.\nTwo.\n", ""),
        ("one_paragraph_edited", "Alpha.\nBeta.\nGamma.\n", "Alpha.\nBeta, rewritten.\nGamma.\n"),
        ("insert_only", "Alpha.\nGamma.\n", "Alpha.\nBeta.\nGamma.\n"),
        ("delete_only", "Alpha.\nBeta.\nGamma.\n", "Alpha.\nGamma.\n"),
        ("last_line_without_terminator", "Alpha.\nBeta", "Alpha.\nBeta!"),
        ("every_terminator", "a\nb\rc\r\nd\x0be\x0cf\x1cg\x1dh\x1ei\x85j\u2028k\u2029l",
         "a\nb\rc\r\nd\x0bE\x0cf\x1cg\x1dH\x1ei\x85j\u2028K\u2029l"),
        ("crlf_against_lf", "a\r\nb\r\n", "a\nb\n"),
        ("emoji_before_the_change", "😀 smile\nplain\nend\n", "😀 smile\nplain, edited\nend\n"),
        ("astral_lines", "𝄞\n𝄞\nx\n", "𝄞\ny\n𝄞\n"),
        ("ties_prefer_earliest", "x\ny\nx\ny\n", "x\ny\n"),
        ("tie_in_new_text", "x\ny\n", "x\ny\nx\ny\n"),
        ("reordered_blocks", "a\nb\nc\nd\ne\n", "d\ne\na\nb\nc\n"),
        ("repeated_blank_lines", "\n\n\na\n\n\nb\n\n", "\n\na\n\n\n\nb\n\n\n"),
    ]
    rng = random.Random(27)
    # Under 200 lines every line may start a match; from 200 on, popular ones
    # (here the blank lines) only extend one.
    for name, count, blank_every, edits in [
        ("random_small", 40, 0, 5),
        ("random_199_lines", 199, 3, 8),
        ("random_200_lines_popular_blanks", 200, 3, 8),
        ("random_600_lines_popular_blanks", 600, 2, 25),
        ("random_400_lines_many_edits", 400, 5, 120),
    ]:
        old = novel_lines(rng, count, blank_every)
        new = mutate(rng, old, edits)
        cases.append((name, "".join(old), "".join(new)))
    # Exactly 200 new lines, the first count where the rule applies, on a case
    # where it changes the answer.
    for seed in range(1000):
        rng = random.Random(seed)
        old = novel_lines(rng, 205, 2)
        new = mutate(rng, old, 6)[:200]
        a, b = old, new
        if len(b) == 200 and difflib.SequenceMatcher(None, a, b).get_opcodes() != \
                difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
            cases.append(("exactly_200_lines_rule_applies", "".join(old), "".join(new)))
            break
    # A line that is popular in the new text but starts the only long match.
    lines = ["p\n" if i % 2 else "line %d\n" % i for i in range(300)]
    cases.append(("popular_line_extends_a_match", "".join(lines), "".join(["q\n"] + lines[:150] + ["r\n"] + lines[150:])))
    return [{"name": n, "old": o, "new": w, "changes": report(o, w)} for n, o, w in cases]


def revision(record):
    text = json.dumps(record, sort_keys=True, ensure_ascii=True)
    return text, hashlib.sha256(text.encode("ascii")).hexdigest()


def revision_cases():
    base = {
        "comment_id": "0f1e2d3c-4b5a-4968-8776-655443322110",
        "snapshot_id": "11111111-2222-4333-8444-555555555555",
        "document_id": "22222222-3333-4444-8555-666666666666",
        "reader_id": "33333333-4444-4555-8666-777777777777",
        "author_id": "44444444-5555-4666-8777-888888888888",
        "selected_text": "plain",
        "start_offset": 3,
        "end_offset": 8,
        "text_before": "",
        "text_after": "",
        "comment": "Nice.",
        "created_at": "2026-01-05T15:07:00Z",
        "status": "submitted",
    }
    cases = []
    cases.append(("ascii_without_replies", {"original": dict(base), "replies": []}))
    accented = dict(base, selected_text="Café “quoted” — naïve", comment="Émile said 😀 and 𝄞\ttab\nline")
    cases.append(("non_ascii_and_astral", {"original": accented, "replies": []}))
    control = dict(base, comment="quote \" backslash \\ bell \x07 delete \x7f nul \x00 slash /")
    reply = {"reply_id": "55555555-6666-4777-8888-999999999999", "sender_type": "reader",
             "sender_id": base["reader_id"], "text": "Merci ✓", "created_at": "2026-01-05T15:08:00+01:00",
             "delivery_status": "submitted"}
    cases.append(("controls_and_a_reply", {"original": control, "replies": [reply]}))
    out = []
    for name, record in cases:
        text, digest = revision(record)
        out.append({"name": name, "record": record, "text": text, "revision": digest})
    return out


def write(name, value):
    (HERE / name).write_text(json.dumps(value, ensure_ascii=False, indent=1, sort_keys=True) + "\n", encoding="utf-8")


if __name__ == "__main__":
    write("change_report_golden.json", change_cases())
    write("thread_revision_golden.json", revision_cases())
