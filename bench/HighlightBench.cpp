// Code highlighting throughput: a realistic 512 KiB block of each supported
// language, highlighted with the full source limit and no token cap, beside a
// plain scan of the same text. Target: at least 50 MB/s per language.
//
// A block is not one sample repeated: it is the sample's paragraphs (the text
// between blank lines) drawn in a fixed pseudo-random order, each copy with
// its digits shifted, so that the highlighter meets varied text. Each
// paragraph is highlighted alone as the block is made, and the block's row
// checks that its token count is the sum of its paragraphs': a paragraph that
// swallowed its neighbours (an unclosed comment, say) would show.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchMain.hpp"
#include "markdown/highlight/SyntaxHighlightPlanner.hpp"

namespace {

using namespace velto;

// Counted in UTF-16 units of the finished block. The samples are ASCII, so one unit stands for one
// byte of source text and the rates below are in source bytes, although the string itself takes
// twice that much memory. The block builder, the highlighter's source limit and the byte totals
// all use this one number and have to agree.
constexpr std::size_t blockBytes = 524288;

// Both members point at string literals, which live as long as the program, so rows and paragraph
// views may keep pointers into them without copying.
struct Sample {
    const char* language;
    std::string_view text;
};

// The raw strings use the delimiter ~ because sample text may itself hold a closing parenthesis
// followed by a quote, as the bash sample does after whoami. Each text starts right after the
// opening parenthesis and ends with a line feed; a new sample has to stay ASCII and needs a
// language name that the planner highlights, or its row reports an error.
const Sample samples[] = {
    {"swift", R"~(import Foundation

/// A small cache keyed by URL.
final class ImageCache<Key: Hashable> {
    private var storage: [Key: Data] = [:]
    private let limit: Int

    init(limit: Int = 64) {
        self.limit = limit
    }

    func insert(_ data: Data, for key: Key) throws {
        guard storage.count < limit else { throw CacheError.full(limit: limit) }
        storage[key] = data
        print("stored \(data.count) bytes for \(key)\n")
    }

    func value(for key: Key) -> Data? { storage[key] }
}

enum CacheError: Error { case full(limit: Int) }

let cache = ImageCache<URL>(limit: 0x40)
let ratio = 1.5e-3 * Double(MAX_SIZE)
#if DEBUG
assert(ratio > 0, "ratio must be positive")
#endif
)~"},
    {"c", R"~(#include <stdio.h>
#include <stdlib.h>
#include "buffer.h"

/* Reads a file into a growing buffer. */
static int read_all(FILE *file, struct buffer *out) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (buffer_append(out, chunk, n) != 0) {
            return -1; // out of memory
        }
    }
    return ferror(file) ? -1 : 0;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return EXIT_FAILURE;
    }
    struct buffer buf = {0};
    FILE *file = fopen(argv[1], "rb");
    unsigned long mask = 0xFFu, count = 0;
    double scale = 0.75e2;
    if (file == NULL || read_all(file, &buf) != 0) return 1;
    printf("%zu bytes, mask %lu, scale %f\n", buf.length, mask & count, scale);
    return 0;
}
)~"},
    {"cpp", R"~(#include <vector>
#include <string>

namespace demo {

template <typename T>
class RingBuffer {
public:
    explicit RingBuffer(std::size_t capacity) : items_(capacity) {}

    void push(const T& value) noexcept {
        items_[head_] = value;
        head_ = (head_ + 1) % items_.size();
        count_ = std::min(count_ + 1, items_.size());
    }

    const T& operator[](std::size_t index) const { return items_.at(index); }

private:
    std::vector<T> items_;
    std::size_t head_ = 0, count_ = 0; // current write position
};

} // namespace demo

int main() {
    demo::RingBuffer<std::string> ring(16);
    for (int i = 0; i < 100; ++i) ring.push("item " + std::to_string(i));
    auto* self = &ring;
    return static_cast<int>(self != nullptr) - 1;
}
)~"},
    {"objective-c", R"~(#import <Foundation/Foundation.h>

@interface Downloader : NSObject
@property (nonatomic, copy) NSString *identifier;
- (void)fetch:(NSURL *)url completion:(void (^)(NSData *data, NSError *error))completion;
@end

@implementation Downloader

- (void)fetch:(NSURL *)url completion:(void (^)(NSData *, NSError *))completion {
    NSURLSession *session = [NSURLSession sharedSession];
    [[session dataTaskWithURL:url completionHandler:^(NSData *data, NSURLResponse *response, NSError *error) {
        if (error != nil) {
            NSLog(@"failed: %@", error.localizedDescription);
        }
        completion(data, error); /* hand back on the session queue */
    }] resume];
    BOOL ok = YES;
    self.identifier = @"downloader";
}

@end
)~"},
    {"javascript", R"~(import { readFile } from "node:fs/promises";

// Parses a configuration file and merges defaults.
export async function loadConfig(path, defaults = {}) {
    const text = await readFile(path, "utf8");
    let parsed;
    try {
        parsed = JSON.parse(text);
    } catch (error) {
        console.error(`bad config ${path}: ${error.message}`);
        return { ...defaults };
    }
    const merged = Object.assign({}, defaults, parsed);
    for (const [key, value] of Object.entries(merged)) {
        if (value === undefined || Number.isNaN(value)) {
            delete merged[key];
        }
    }
    return merged;
}

class Timer {
    constructor(label) { this.label = label; this.start = Date.now(); }
    stop() { return { label: this.label, elapsed: (Date.now() - this.start) / 1e3 }; }
}

setTimeout(() => new Timer("boot").stop(), 0x10);
)~"},
    {"python", R"~(import json
from pathlib import Path


class Inventory:
    """Keeps item counts and persists them.

    The file is rewritten on every save.
    """

    def __init__(self, path: Path, limit=1_000):
        self.path = path
        self.limit = limit
        self.items = {}

    def add(self, name, count=1):
        if len(self.items) >= self.limit:
            raise ValueError(f"inventory full at {self.limit}")
        self.items[name] = self.items.get(name, 0) + count  # accumulate

    def save(self):
        data = {"items": self.items, "version": 2, "ratio": 0.5e-1}
        self.path.write_text(json.dumps(data, indent=2) + "\n")


if __name__ == "__main__":
    inventory = Inventory(Path("stock.json"))
    for name in sorted(["apple", "pear", 'plum']):
        inventory.add(name, count=3)
    print(inventory.items, None, True)
)~"},
    {"ruby", R"~(require "json"

# Tracks visits per page.
class Tracker
  attr_reader :visits

  def initialize(limit = 100)
    @limit = limit
    @visits = Hash.new(0)
  end

  def record(page, count = 1)
    raise ArgumentError, "too many pages" if @visits.size >= @limit
    @visits[page] += count
    self
  end

  def to_json(*args)
    { visits: @visits, total: @visits.values.sum }.to_json(*args)
  end
end

tracker = Tracker.new(10)
%w[home about contact].each { |page| tracker.record(page, 2) }
puts tracker.to_json
puts "done: #{tracker.visits.size} pages, ratio #{1.5e2}"
)~"},
    {"rust", R"~(use std::collections::HashMap;
use std::fmt;

/// Counts words in a text.
#[derive(Debug, Default)]
pub struct WordCount<'a> {
    counts: HashMap<&'a str, usize>,
}

impl<'a> WordCount<'a> {
    pub fn new(text: &'a str) -> Self {
        let mut counts = HashMap::new();
        for word in text.split_whitespace() {
            *counts.entry(word).or_insert(0) += 1;
        }
        Self { counts }
    }

    pub fn top(&self, n: usize) -> Vec<(&'a str, usize)> {
        let mut pairs: Vec<_> = self.counts.iter().map(|(w, c)| (*w, *c)).collect();
        pairs.sort_by(|a, b| b.1.cmp(&a.1));
        pairs.truncate(n);
        pairs
    }
}

impl fmt::Display for WordCount<'_> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "{} words, mask {:#x}\n", self.counts.len(), 0xFF_u32)
    }
}
)~"},
    {"bash", R"~(#!/usr/bin/env bash
# Backs up a folder into a dated archive.
set -euo pipefail

source_dir="${1:-$HOME/documents}"
target_dir="/var/backups/$(whoami)"
stamp=$(date +%Y-%m-%d)

if [ ! -d "$source_dir" ]; then
    echo "missing folder: $source_dir" >&2
    exit 1
fi

mkdir -p "$target_dir"
for file in "$source_dir"/*.md; do
    case "$file" in
        *draft*) continue ;;
        *) cp --preserve=timestamps "$file" "$target_dir/" ;;
    esac
done

tar -czf "$target_dir/backup-$stamp.tar.gz" -C "$target_dir" . && echo 'done'
count=$#
readonly count
)~"},
    {"sql", R"~(-- Orders per customer with their latest date.
CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    name VARCHAR(120) NOT NULL,
    created_at TIMESTAMP DEFAULT NULL
);

CREATE INDEX orders_customer ON orders (customer_id);

SELECT c.name, COUNT(o.id) AS orders, MAX(o.placed_at) AS latest
FROM customers c
LEFT JOIN orders o ON o.customer_id = c.id
WHERE c.created_at > '2023-01-01' AND o.total >= 12.50
GROUP BY c.name
HAVING COUNT(o.id) > 2
ORDER BY latest DESC
LIMIT 50;

/* Clean-up of stale rows */
DELETE FROM orders WHERE placed_at < '2020-01-01' and status in ('void', 'test');
UPDATE customers SET name = 'unknown' WHERE name IS NULL;
)~"},
    {"diff", R"~(diff --git a/src/parser.c b/src/parser.c
index 3b18e51..a9c2f07 100644
--- a/src/parser.c
+++ b/src/parser.c
@@ -12,9 +12,11 @@ static int parse_line(const char *line)
 {
     size_t length = strlen(line);
-    if (length == 0)
-        return 0;
+    if (length == 0) {
+        errno = EINVAL;
+        return -1;
+    }
     for (size_t i = 0; i < length; ++i) {
         if (line[i] == '#')
             break;
@@ -40,7 +42,7 @@ int parse_file(FILE *file)
     char buffer[512];
     while (fgets(buffer, sizeof buffer, file)) {
-        parse_line(buffer);
+        if (parse_line(buffer) < 0) return -1;
     }
     return 0;
 }
)~"},
    {"html", R"~(<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Release notes &amp; changes</title>
  <link rel="stylesheet" href="style.css">
</head>
<body class="page notes">
  <!-- navigation -->
  <nav id=top><a href="/">Home</a> &middot; <a href="/docs/">Docs</a></nav>
  <main>
    <h1 data-version='2.1'>Version 2.1</h1>
    <p>Fixed the <code>&lt;table&gt;</code> layout and &#8220;smart&#8221; quotes.</p>
    <ul>
      <li><input type="checkbox" checked disabled> Faster start-up</li>
      <li><img src="chart.png" alt="Start-up time" width=320 height=200/></li>
    </ul>
  </main>
</body>
</html>
)~"},
    {"xml", R"~(<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <modelVersion>4.0.0</modelVersion>
  <groupId>org.example</groupId>
  <artifactId>demo</artifactId>
  <version>1.0-SNAPSHOT</version>
  <!-- build settings -->
  <properties>
    <maven.compiler.source>17</maven.compiler.source>
    <project.build.sourceEncoding>UTF-8</project.build.sourceEncoding>
  </properties>
  <dependencies>
    <dependency scope='test'>
      <groupId>junit</groupId>
      <artifactId>junit</artifactId>
      <version>4.13.2</version>
    </dependency>
  </dependencies>
  <description>Tom &amp; Jerry &#169; 2024</description>
</project>
)~"},
    {"css", R"~(/* Layout of the notes page */
:root { --accent: #3a7bd5; --gap: 1.5rem; }

body.page, html {
  margin: 0;
  font-family: -apple-system, "Helvetica Neue", sans-serif;
  color: #222;
  background: rgba(250, 250, 250, 0.9);
}

nav#top a:hover, nav#top a:focus-visible {
  color: var(--accent) !important;
  text-decoration: underline;
}

@media (max-width: 600px) {
  main { padding: 0 calc(var(--gap) / 2); width: 100%; }
}

.notes ul > li::before {
  content: "\2022";
  margin-right: .5em;
  transition: opacity 200ms ease-in;
}
)~"},
    {"json", R"~({
  "name": "velto-notes",
  "version": "2.1.0",
  "private": true,
  "description": "Release notes with \"quoted\" text\nand escapes",
  "scripts": {
    "build": "make all",
    "test": "make check"
  },
  "limits": { "maxBytes": 524288, "ratio": -2.5e-3, "retries": 3 },
  "tags": ["notes", "markdown", "editor"],
  "author": null,
  "contributors": [
    { "name": "A. Writer", "commits": 120, "active": true },
    { "name": "B. Reviewer", "commits": 48, "active": false }
  ]
}
)~"},
    {"yaml", R"~(# Service configuration
---
service:
  name: notes-api
  port: 8080
  debug: no
  ratio: 0.75
  timeout: 1e3
  hosts:
    - api.example.com
    - "backup.example.com"
  defaults: &defaults
    retries: 3
    backoff: -1.5
  production:
    <<: *defaults
    replicas: 4
  description: |
    Serves the notes API.
  motd: 'Welcome to the "notes" service'
  owner: ~ # assigned later
...
)~"},
    {"markdown", R"~(# Release notes

Version **2.1** brings _faster_ start-up and a [new guide](https://example.com/guide).

## Changes

1. Tables keep their `alignment` after edits.
2. Footnotes[^1] render in ``code `spans` too``.
- Images such as ![chart](chart.png) load lazily.
- Fixed ~~old~~ behaviour with &amp; entities.

> Note: the cache folder moved.

```swift
let cache = Cache(limit: 64)
```

<!-- internal: check the
     migration notes -->
See the [changelog] for details.
)~"},
};

// One language's input together with the answer it must give. Rows hold a pointer to it, so it
// must stay at the same address until the run ends.
struct Block {
    std::u16string text;
    // Sum of the token counts of the paragraphs as they were appended, digits already shifted. The
    // padding at the end of the text adds nothing to it.
    std::size_t expectedTokens = 0;
};

// Widens each char to one UTF-16 unit without decoding. Offsets in the narrow sample and in the
// wide copy are therefore equal, and makeBlock relies on this when it finds a blank line in one
// and cuts the other at the same place.
std::u16string utf16Of(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); } // samples are ASCII

// Passes the largest possible value for both limits, so that neither the length of the text nor
// the number of tokens can cut the count short. When the planner returns no plan, the count is 0.
std::size_t tokenCount(std::u16string_view text, const char* language) {
    const auto plan = SyntaxHighlightPlanner::plan(text, language, SyntaxHighlightLimits(INT64_MAX, INT64_MAX));
    return plan ? plan->tokens.size() : 0;
}

// Cuts the sample into paragraphs, then appends randomly drawn copies until the next one would not
// fit, adding up their separate token counts on the way. The planner runs many times here, so this
// belongs in the setup before the rows run and not in a timed loop.
Block makeBlock(const Sample& sample) {
    // Paragraphs end at the blank lines that no construct spans: those where
    // the text before and the text after, highlighted apart, give as many
    // tokens as the sample (a blank line inside a docstring is not one).
    const std::u16string whole = utf16Of(sample.text);
    // The reference for every cut tried below: a cut is accepted only if the two sides together
    // still give this number.
    const std::size_t wholeTokens = tokenCount(whole, sample.language);
    std::vector<std::string_view> paragraphs;
    std::size_t start = 0;
    // The search resumes one character further, not two, so three line feeds in a row are tried as
    // two overlapping pairs. The Python sample has such a run before its class: with the first
    // pair at offset p, an accepted cut sets the start to p + 2, and the second pair, at p + 1,
    // then gives a paragraph of length (p + 1) + 1 - (p + 2) = 0. The length can reach zero but
    // never drops below it.
    for (std::size_t blank = sample.text.find("\n\n"); blank != std::string_view::npos;
         blank = sample.text.find("\n\n", blank + 1)) {
        // The left side keeps the first line feed of the pair, which ends its last line, and the
        // right side starts after the second. The blank line itself belongs to neither.
        const std::u16string_view before = std::u16string_view(whole).substr(0, blank + 1);
        const std::u16string_view after = std::u16string_view(whole).substr(blank + 2);
        // Each cut is tested on the whole sample, not on the piece since the last cut. If the
        // counts differ, the start stays where it was, so the text on both sides of this blank
        // line ends up in the same paragraph.
        if (tokenCount(before, sample.language) + tokenCount(after, sample.language) == wholeTokens) {
            paragraphs.push_back(sample.text.substr(start, blank + 1 - start));
            start = blank + 2;
        }
    }
    // The rest after the last accepted cut, or the whole sample if there was none. The list
    // therefore has at least one entry, which the draw below needs, since its upper bound is the
    // size minus one.
    paragraphs.push_back(sample.text.substr(start));
    // Seeded with a constant and created anew for each sample, so the same build draws the same
    // block on every run and results can be compared. The standard fixes the generator's numbers
    // but not how the distribution maps them, so another standard library may draw a different
    // order.
    std::mt19937 random(20261217);
    Block block;
    // The text never grows beyond this size, so one allocation is enough.
    block.text.reserve(blockBytes);
    // The loop has no condition of its own and ends at the break below. It must get there, because
    // each copy adds at least the one line feed appended to it, even when the paragraph drawn is
    // empty.
    for (std::size_t copy = 0;; ++copy) {
        std::u16string paragraph =
            utf16Of(paragraphs[std::uniform_int_distribution<std::size_t>(0, paragraphs.size() - 1)(random)]);
        // Only digits change, and each is replaced by one digit, so the length and the layout of
        // the paragraph stay as they were.
        for (char16_t& unit : paragraph) {
            if (unit >= u'0' && unit <= u'9') {
                // Shifts every digit by the number of the copy and wraps within 0 to 9. In copy 5
                // a 7 becomes (7 + 5) % 10 = 2, and in copy 3 the text 2.1 becomes 5.4. Copies
                // whose numbers differ by a multiple of ten get the same shift.
                unit = static_cast<char16_t>(u'0' + (unit - u'0' + copy) % 10);
            }
        }
        // The paragraph already ends its last line, so this line feed puts back the blank line
        // that the cut removed and keeps neighbouring paragraphs apart.
        paragraph += u'\n';
        // Stops at the first paragraph that does not fit, without looking for a shorter one. A
        // paragraph is never cut in the middle, since a partial one could give a different number
        // of tokens from the one added up.
        if (block.text.size() + paragraph.size() > blockBytes) {
            break;
        }
        // Counted on exactly the text that is appended, after the digits were shifted and the line
        // feed added, so the sum does not depend on the shift leaving the count unchanged.
        block.expectedTokens += tokenCount(paragraph, sample.language);
        block.text += paragraph;
    }
    // Fills up to the exact size, so the rows can use the constant as their byte count. The
    // subtraction cannot wrap, because the loop never lets the text exceed the size. The expected
    // count stays the same, which requires that trailing line feeds give no tokens.
    block.text.append(blockBytes - block.text.size(), u'\n');
    return block;
}

// The row reads the block through a pointer and never changes it, so every iteration highlights
// the same text.
void highlight(benchmark::State& state, const char* language, const Block* block) {
    // The source limit equals the length of the block, so a block made longer than the constant
    // would go over it.
    const SyntaxHighlightLimits limits(static_cast<int64_t>(blockBytes), INT64_MAX);
    std::size_t tokens = 0;
    for (auto _ : state) {
        auto plan = SyntaxHighlightPlanner::plan(block->text, language, limits);
        // A refusal to highlight would return quickly and look like a high speed, so it ends the
        // row with an error. Leaving the loop early is allowed once SkipWithError has been called.
        if (!plan || !plan->wasHighlighted) {
            state.SkipWithError("the block was not highlighted");
            return;
        }
        // Only the count of the last iteration is kept, which keeps the comparison and its message
        // out of the timed loop.
        tokens = plan->tokens.size();
        // Makes the compiler treat the plan as used, so that the work behind it cannot be dropped.
        benchmark::DoNotOptimize(plan);
    }
    if (tokens != block->expectedTokens) {
        const std::string message =
            "tokens: " + std::to_string(tokens) + ", the paragraphs alone: " + std::to_string(block->expectedTokens);
        state.SkipWithError(message.c_str());
        return;
    }
    // The library divides this total by the measured time to get the rate that the 50 MB/s target
    // is read against.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blockBytes));
    state.counters["tokens"] = static_cast<double>(tokens);
}

// Baseline: one plain pass over the same units, counting line feeds.
void scan(benchmark::State& state, const Block* block) {
    for (auto _ : state) {
        // Starts again at zero in each iteration, so every pass does the same work.
        std::size_t lines = 0;
        for (char16_t unit : block->text) {
            // Adds the comparison's result, 0 or 1, so the loop body has no branch that depends on
            // the text.
            lines += unit == u'\n';
        }
        // Without this the count would be unused and the compiler could remove the whole pass.
        benchmark::DoNotOptimize(lines);
    }
    // The same total as in the highlighting row, so the two rates can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(blockBytes));
}

// Pathological inputs: name, language, a unit repeated up to the size (whole
// units) and the token count the highlighter must give for a number of
// units, worked out from the unit's structure; a row that gives another count
// is an error, so that a highlighter that stops colouring cannot pass for a
// fast one. Each must grow linearly with the size (searches that fail are not
// repeated from every position of a long line).
struct Pathology {
    const char* name;
    const char* language;
    // Appended whole each time, never cut, because the expected count is a function of complete
    // units.
    std::u16string_view unit;
    // Takes the number of units, not of characters. The table fills it with lambdas that capture
    // nothing, since only those convert to a plain function pointer.
    std::size_t (*expectedTokens)(std::size_t units);
};

// A worked case, the backquote runs at size 32768: the unit has 9 characters, so 3641 units make
// 32769 characters, and 3 * (3641 / 4) + 3641 % 4 = 3 * 910 + 1 = 2731 tokens are expected. The
// division is an integer division. When a unit changes, its formula has to be worked out again.
const Pathology pathologies[] = {
    // No bracket ever closes: nothing is a link or an image.
    {"markdown-open-brackets", "markdown", u"[ ![ ", [](std::size_t) -> std::size_t { return 0; }},
    // Runs of 1, 2 and 3 backquotes: a run closes at the next run of its
    // length, so four units hold three code spans (1-1, 2-2, 3-3); a run left
    // without a closer at the end colours the rest of the line.
    {"markdown-backquote-runs", "markdown", u"` `` ``` ",
     [](std::size_t units) { return 3 * (units / 4) + units % 4; }},
    // Each unit: the directive and its opening angle bracket.
    {"c-unclosed-includes", "c", u"#include <a ", [](std::size_t units) { return 2 * units; }},
    // Each line: one string that the line feed ends.
    {"yaml-unterminated-quoted-keys", "yaml", u"\"a: b\n", [](std::size_t units) { return units; }},
    // A string holding an escaped line feed, closed by the next unit's quote
    // and followed by a bare word: two tokens a unit.
    {"json-unterminated-strings", "json", u"\"a\\\n", [](std::size_t units) { return 2 * units; }},
    // The opening quote, then one expansion that never closes.
    {"bash-unclosed-variables", "bash", u"\"${a \" $", [](std::size_t) -> std::size_t { return 2; }},
    // Selector (then, nested, property), colon and value: four a unit.
    {"css-open-blocks", "css", u"a{b:c{", [](std::size_t units) { return 4 * units; }},
    // The tag opener once, then per unit two attribute names, the equals
    // sign and the quoted value.
    {"markup-open-tags", "html", u"<a b='c' ", [](std::size_t units) { return 4 * units + 1; }},
};

// Builds the text before the timed loop and checks the count after it, so neither is part of the
// measured time.
void pathological(benchmark::State& state, const Pathology* pathology) {
    std::u16string text;
    std::size_t units = 0;
    // Appends until the requested size is reached, so the text can be longer than asked by up to
    // one character less than a unit. The number of units is counted along the way for the
    // formula.
    while (text.size() < static_cast<std::size_t>(state.range(0))) {
        text += pathology->unit;
        ++units;
    }
    // Unlimited, since the text may be a little longer than the requested size and a token cap
    // would spoil the exact count.
    const SyntaxHighlightLimits limits(INT64_MAX, INT64_MAX);
    std::size_t tokens = 0;
    for (auto _ : state) {
        auto plan = SyntaxHighlightPlanner::plan(text, pathology->language, limits);
        tokens = plan ? plan->tokens.size() : 0;
        benchmark::DoNotOptimize(plan);
    }
    const std::size_t expected = pathology->expectedTokens(units);
    if (tokens != expected) {
        const std::string message = "tokens: " + std::to_string(tokens) + ", expected " + std::to_string(expected);
        state.SkipWithError(message.c_str());
        return;
    }
    state.counters["tokens"] = static_cast<double>(tokens);
    // The library fits the measured times against this number. It is the requested size, while the
    // byte total below uses the real length, which can be a few characters more.
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

} // namespace

// Registers the rows by hand, because their names and inputs come from the tables above. The
// blocks are made before the command line is handled, so every start pays for all of them, even if
// a filter selects a single row.
int main(int argc, char** argv) {
    // Static, so the blocks outlive every row that points into them.
    static std::vector<Block> blocks;
    blocks.reserve(std::size(samples));
    for (const Sample& sample : samples) {
        blocks.push_back(makeBlock(sample));
    }
    // A second loop, so that addresses of blocks are taken only after the vector has stopped
    // growing; a reallocation would leave earlier rows with dangling pointers. Both tables share
    // the index, so block i belongs to sample i.
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const std::string language = samples[i].language;
        // The arguments after the function are stored with the row and passed on behind the state.
        // The name is a temporary that ends with this statement, which is enough because the
        // library keeps its own copy.
        benchmark::RegisterBenchmark(("Highlight/" + language).c_str(), highlight, samples[i].language, &blocks[i])
            ->Unit(benchmark::kMillisecond);
        // Registered directly after the highlighting row of the same language, so the two stand
        // next to each other in the report.
        benchmark::RegisterBenchmark(("PlainScan/" + language).c_str(), scan, &blocks[i])
            ->Unit(benchmark::kMillisecond);
    }
    // The loop variable has to be a reference: its address is stored in the row and must be that
    // of the table's entry, not of a copy that ends with the loop pass.
    for (const Pathology& pathology : pathologies) {
        // Between its two ends the range takes the powers of the multiplier, not multiples of the
        // lower end, so the sizes are 32768, 65536, 262144 and 524288. The linear fit is made over
        // these rows.
        benchmark::RegisterBenchmark((std::string("Pathological/") + pathology.name).c_str(), pathological,
                                     &pathology)
            ->RangeMultiplier(4)
            ->Range(1 << 15, 1 << 19)
            ->Complexity(benchmark::oN)
            ->Unit(benchmark::kMillisecond);
    }
    // Runs last, since only rows registered by then can take part; its result becomes the exit
    // status.
    return velto::bench::runRegisteredBenchmarks(argc, argv);
}
