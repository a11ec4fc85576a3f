#pragma once

// Shared set-up of the benchmarks: documents as the editor opens them.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "markdown/source/VeltoMappedDocument.hpp"
#include "markdown/storage/VeltoPrivateTemporaryFiles.hpp"

namespace velto::bench {

// A document that bench/tools/generate_realistic_markdown.py makes at build
// time (at `builtPath`; the environment variable `overrideName` names another
// file), read whole. Exits when it is missing.
inline std::string generatedDocument(const char* builtPath, const char* overrideName) {
    const char* path = std::getenv(overrideName);
    std::ifstream file(path ? path : builtPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "the generated benchmark document %s is missing; build velto_bench_parse_document\n",
                     path ? path : builtPath);
        std::exit(1);
    }
    return bytes;
}

// The realistic ASCII document of about 16 MiB (VELTO_BENCH_DOCUMENT
// overrides it), read once.
inline const std::string& realisticDocument(const char* builtPath) {
    static const std::string text = generatedDocument(builtPath, "VELTO_BENCH_DOCUMENT");
    return text;
}

// Its international sibling: non-ASCII prose, reference links with their
// definitions, footnotes with theirs, and tables (VELTO_BENCH_INTERNATIONAL_DOCUMENT
// overrides it), read once.
inline const std::string& internationalDocument(const char* builtPath) {
    static const std::string text = generatedDocument(builtPath, "VELTO_BENCH_INTERNATIONAL_DOCUMENT");
    return text;
}

// Where benchmarks write their files: VELTO_BENCH_FOLDER, else /tmp.
inline std::string benchFolder() {
    const char* folder = std::getenv("VELTO_BENCH_FOLDER");
    return folder ? folder : "/tmp";
}

// The first `bytes` of `text`, ended at a line end, written to `name` in the
// bench folder; answers the file's path.
inline std::string writtenPrefix(const std::string& text, std::size_t bytes, const std::string& name) {
    std::string prefix = text.substr(0, std::min(bytes, text.size()));
    prefix.resize(prefix.rfind('\n') + 1);
    const std::string written = benchFolder() + "/" + name;
    std::ofstream(written, std::ios::binary) << prefix;
    return written;
}

// A mapped file holding `text`, unlinked at once and faulted in so that the
// first iterations do not pay for page faults. `name` tells runs apart.
inline std::shared_ptr<VeltoMappedDocument> mappedDocumentHolding(const std::string& text, const std::string& name) {
    const std::string path = VeltoPrivateTemporaryFiles::temporaryFolder() + "/velto-bench-" + name + "-" +
                             std::to_string(::getpid()) + ".md";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0 || ::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::abort();
    }
    ::close(descriptor);
    auto document = VeltoMappedDocument::open(path, INT64_MAX);
    ::unlink(path.c_str());
    if (!document) {
        std::abort();
    }
    volatile uint8_t sink = 0;
    for (uint8_t byte : (*document)->mappedBytes()) {
        sink = sink ^ byte;
    }
    return *document;
}

} // namespace velto::bench
