#!/usr/bin/env python3
"""Writes the parse benchmark's realistic document: mixed Markdown prose
(headings, paragraphs with inline markup, lists, quotes, code, tables) of
about the requested size, the same bytes on every run. With --international
the prose mixes non-ASCII words (accented Latin, Greek, Cyrillic, CJK, emoji)
and the document adds reference links with their definitions and footnotes
with theirs.

usage: generate_realistic_markdown.py OUTPUT [BYTES] [--international]
"""

import random
import sys

WORDS = (
    "the of and to in is that for it as was with be by on not he this are or his from at which but have an "
    "they you were her she there been one all we their has would when if so no will more out up into do any "
    "your what some can other than then now only its also time could two may about first new because day use "
    "editor parser document window buffer offset render layout theme cursor selection paragraph heading "
    "markdown source checkpoint span depth token block inline container leaf chunk scanner measure canvas"
).split()

INTERNATIONAL_WORDS = (
    "café naïve façade über straße grüße déjà señor año niño crème brûlée smörgåsbord ångström "
    "λόγος κείμενο γράφω слово текст редактор документ 文書 編集 段落 見出し 表 文字 "
    "🎉 ✓ — … «quoted» “curly” ½ €"
).split()

LANGUAGES = ["swift", "python", "json", "c", "js", ""]

# Set by main(): whether the document is the international one.
INTERNATIONAL = False


def word(rng):
    if INTERNATIONAL and rng.random() < 0.3:
        return rng.choice(INTERNATIONAL_WORDS)
    return rng.choice(WORDS)


# Reference labels and footnote labels in use; their definitions follow the
# block that first uses them.
pending_definitions = []
next_label = [0]


def reference_piece(rng):
    label = next_label[0]
    next_label[0] += 1
    if rng.random() < 0.5:
        pending_definitions.append(f'[ref-{label}]: https://example.com/{word(rng)}/{label} "{word(rng)} {word(rng)}"')
        return "[" + word(rng) + " " + word(rng) + "][ref-" + str(label) + "]"
    pending_definitions.append(f"[^n{label}]: {word(rng)} {word(rng)} {word(rng)} {word(rng)}.")
    return word(rng) + "[^n" + str(label) + "]"


def inline_piece(rng):
    roll = rng.random()
    if roll < 0.06:
        return "*" + word(rng) + " " + word(rng) + "*"
    if roll < 0.11:
        return "**" + word(rng) + "**"
    if roll < 0.14:
        return "`" + word(rng) + "()`"
    if roll < 0.16:
        return "[" + word(rng) + " " + word(rng) + "](https://example.com/" + word(rng) + ")"
    if roll < 0.17:
        return "~~" + word(rng) + "~~"
    if roll < 0.18:
        return "==" + word(rng) + "=="
    if roll < 0.19:
        return "_" + word(rng) + "_"
    if roll < 0.20:
        return "&amp;"
    if INTERNATIONAL and roll < 0.22:
        return reference_piece(rng)
    return word(rng)


def sentence_line(rng, width=72):
    parts = []
    length = 0
    while length < width:
        piece = inline_piece(rng)
        parts.append(piece)
        length += len(piece) + 1
    line = " ".join(parts)
    return line[0].upper() + line[1:] if line[0].isalpha() else line


def paragraph(rng):
    lines = [sentence_line(rng) for _ in range(rng.randint(2, 7))]
    if rng.random() < 0.1:
        lines[0] += "  "  # a hard break
    return "\n".join(lines) + "\n"


def bullet_list(rng):
    out = []
    ordered = rng.random() < 0.3
    for index in range(rng.randint(2, 6)):
        marker = f"{index + 1}." if ordered else "-"
        task = "[ ] " if rng.random() < 0.15 else ""
        out.append(f"{marker} {task}{sentence_line(rng, 50)}")
        if rng.random() < 0.3:
            out.append(f"    - {sentence_line(rng, 40)}")
    return "\n".join(out) + "\n"


def quote(rng):
    lines = [f"> {sentence_line(rng, 60)}" for _ in range(rng.randint(1, 4))]
    if rng.random() < 0.3:
        lines.insert(0, "> [!NOTE]")
    return "\n".join(lines) + "\n"


def code_block(rng):
    language = rng.choice(LANGUAGES)
    body = []
    for _ in range(rng.randint(3, 14)):
        indent = "    " * rng.randint(0, 2)
        body.append(f"{indent}let {word(rng)} = {word(rng)}({rng.randint(0, 999)}) // {word(rng)}")
    return f"```{language}\n" + "\n".join(body) + "\n```\n"


def table(rng):
    columns = rng.randint(2, 5)
    header = "| " + " | ".join(word(rng).title() for _ in range(columns)) + " |"
    delimiter = "|" + "|".join(rng.choice(["---", ":---", ":---:", "---:"]) for _ in range(columns)) + "|"
    rows = [
        "| " + " | ".join(inline_piece(rng) for _ in range(columns)) + " |" for _ in range(rng.randint(2, 8))
    ]
    return "\n".join([header, delimiter] + rows) + "\n"


def main():
    global INTERNATIONAL
    arguments = [argument for argument in sys.argv[1:] if argument != "--international"]
    INTERNATIONAL = len(arguments) != len(sys.argv) - 1
    output = arguments[0]
    target = int(arguments[1]) if len(arguments) > 1 else 16 * 1024 * 1024
    rng = random.Random(20261216)
    blocks = []
    size = 0
    section = 0
    while size < target:
        if section % 6 == 0:
            block = "#" * rng.randint(1, 3) + " " + sentence_line(rng, 30) + "\n"
        else:
            roll = rng.random()
            if roll < 0.50:
                block = paragraph(rng)
            elif roll < 0.65:
                block = bullet_list(rng)
            elif roll < 0.75:
                block = quote(rng)
            elif roll < 0.85:
                block = code_block(rng)
            elif roll < 0.95:
                block = table(rng)
            else:
                block = "---\n"
        section += 1
        if pending_definitions:
            block += "\n" + "\n".join(pending_definitions) + "\n"
            pending_definitions.clear()
        blocks.append(block)
        size += len(block.encode("utf-8")) + 1
    with open(output, "w", encoding="utf-8", newline="\n") as handle:
        handle.write("\n".join(blocks))


if __name__ == "__main__":
    main()
