// Byte search and line splitting over a 16 MiB buffer, each measured beside
// memchr/memmem and a naive byte loop in the same run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "markdown/source/BufferMarkdownSource.hpp"
#include "markdown/source/ByteScanner.hpp"
#include "markdown/source/ByteSearch.hpp"

namespace {

using namespace velto;

constexpr std::size_t bufferBytes = 16u << 20;

// Prose-like lines of 20 to 100 bytes with no '`', '$', '~', '<' or '\\', so
// a search for those runs the whole buffer; the target byte is the last one.
const std::vector<uint8_t>& prose() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> text;
        text.reserve(bufferBytes);
        std::mt19937 random(7);
        const std::string words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod ";
        while (text.size() < bufferBytes - 1) {
            const std::size_t length = 20 + random() % 80;
            for (std::size_t index = 0; index < length && text.size() < bufferBytes - 1; ++index) {
                text.push_back(static_cast<uint8_t>(words[random() % words.size()]));
            }
            if (text.size() < bufferBytes - 1) {
                text.push_back('\n');
            }
        }
        text.push_back('`');
        return text;
    }();
    return bytes;
}

std::span<const uint8_t> all() { return prose(); }

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bufferBytes));
}

// One byte: the set scan against memchr and a loop.
void oneByteSetScan(benchmark::State& state) {
    const ByteSearch::ByteSet set{'`'};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ByteSearch::scanForTesting(all(), set, 0));
    }
    setBytes(state);
}
void oneByteMemchr(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(prose().data(), '`', prose().size()));
    }
    setBytes(state);
}
void oneByteNaiveLoop(benchmark::State& state) {
    for (auto _ : state) {
        const uint8_t* data = prose().data();
        std::size_t index = 0;
        while (index < bufferBytes && data[index] != '`') {
            ++index;
        }
        benchmark::DoNotOptimize(index);
    }
    setBytes(state);
}

// Five bytes at once (the structural scanner's opener set).
void fiveByteSetScan(benchmark::State& state) {
    const ByteSearch::ByteSet set{'`', '~', '<', '$', '\\'};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ByteSearch::scanForTesting(all(), set, 0));
    }
    setBytes(state);
}
void fiveByteNaiveLoop(benchmark::State& state) {
    for (auto _ : state) {
        const uint8_t* data = prose().data();
        std::size_t index = 0;
        while (index < bufferBytes) {
            const uint8_t byte = data[index];
            if (byte == '`' || byte == '~' || byte == '<' || byte == '$' || byte == '\\') {
                break;
            }
            ++index;
        }
        benchmark::DoNotOptimize(index);
    }
    setBytes(state);
}

// Needles that do not occur before the end, by argument: 0, one whose last
// byte never occurs (the searches' best case); 1, one made of common bytes
// (letters and spaces of every line), which occurs nowhere. Each row checks
// that its needle is not found before the last line.
const std::string needleTexts[] = {"ipsum`", "dolor sit ame"};
std::string needleText;
bool chooseNeedle(benchmark::State& state) {
    needleText = needleTexts[state.range(0)];
    const void* found = ::memmem(prose().data(), prose().size(), needleText.data(), needleText.size());
    if (found != nullptr && static_cast<const uint8_t*>(found) < prose().data() + bufferBytes - 128) {
        state.SkipWithError("the needle occurs early");
        return false;
    }
    return true;
}
void needleScan(benchmark::State& state) {
    if (!chooseNeedle(state)) return;
    const std::span<const uint8_t> needle(reinterpret_cast<const uint8_t*>(needleText.data()), needleText.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ByteSearch::scanNeedle(all(), needle));
    }
    setBytes(state);
}
void needleMemmem(benchmark::State& state) {
    if (!chooseNeedle(state)) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::memmem(prose().data(), prose().size(), needleText.data(), needleText.size()));
    }
    setBytes(state);
}
void needleNaiveLoop(benchmark::State& state) {
    if (!chooseNeedle(state)) return;
    for (auto _ : state) {
        const uint8_t* data = prose().data();
        const std::size_t length = needleText.size();
        std::size_t found = bufferBytes;
        for (std::size_t index = 0; index + length <= bufferBytes; ++index) {
            if (std::memcmp(data + index, needleText.data(), length) == 0) {
                found = index;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    setBytes(state);
}

// The same needle through a MarkdownSource, as the scanner calls it.
void needleThroughSource(benchmark::State& state) {
    if (!chooseNeedle(state)) return;
    const BufferMarkdownSource source(prose());
    const std::span<const uint8_t> needle(reinterpret_cast<const uint8_t*>(needleText.data()), needleText.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ByteSearch::firstIndexOf(needle, source, 0, source.byteCount()));
    }
    setBytes(state);
}

// Line splitting: physicalLine over the whole buffer, memchr for LF (no CR
// handling) and a naive loop with the same LF / CR LF / CR rule.
void linesPhysicalLine(benchmark::State& state) {
    const ByteWindow window{ByteRange{0, bufferBytes}, all(), 0};
    for (auto _ : state) {
        uint64_t start = 0;
        uint64_t lines = 0;
        while (true) {
            const auto line = ByteScanner::physicalLine(window, start, bufferBytes);
            ++lines;
            if (!line || line->terminatorLength == 0) {
                break;
            }
            start = line->nextLineStart();
        }
        benchmark::DoNotOptimize(lines);
    }
    setBytes(state);
}
void linesMemchr(benchmark::State& state) {
    for (auto _ : state) {
        const uint8_t* data = prose().data();
        const uint8_t* cursor = data;
        const uint8_t* end = data + bufferBytes;
        uint64_t lines = 1;
        while (const void* found = std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor))) {
            cursor = static_cast<const uint8_t*>(found) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    setBytes(state);
}
void linesNaiveLoop(benchmark::State& state) {
    for (auto _ : state) {
        const uint8_t* data = prose().data();
        uint64_t lines = 1;
        for (std::size_t index = 0; index < bufferBytes; ++index) {
            if (data[index] == '\n') {
                ++lines;
            } else if (data[index] == '\r') {
                ++lines;
                if (index + 1 < bufferBytes && data[index + 1] == '\n') {
                    ++index;
                }
            }
        }
        benchmark::DoNotOptimize(lines);
    }
    setBytes(state);
}

} // namespace

BENCHMARK(oneByteSetScan);
BENCHMARK(oneByteMemchr);
BENCHMARK(oneByteNaiveLoop);
BENCHMARK(fiveByteSetScan);
BENCHMARK(fiveByteNaiveLoop);
BENCHMARK(needleScan)->Arg(0)->Arg(1);
BENCHMARK(needleMemmem)->Arg(0)->Arg(1);
BENCHMARK(needleNaiveLoop)->Arg(0)->Arg(1);
BENCHMARK(needleThroughSource)->Arg(0)->Arg(1);
BENCHMARK(linesPhysicalLine);
BENCHMARK(linesMemchr);
BENCHMARK(linesNaiveLoop);

BENCHMARK_MAIN();
