/*
 * Defines the abstract interface that turns a source, a visible range and an entry context into a
 * ParsedWindow, with checkpoints passing out through a separate pointer.
 */
#pragma once

#include "markdown/base/ByteRange.hpp"
#include "markdown/parse/CheckpointRecording.hpp"
#include "markdown/source/MarkdownSource.hpp"
#include "markdown/syntax/ParseContext.hpp"
#include "markdown/syntax/ParsedWindow.hpp"

namespace velto {

// Something that parses one window of a document into spans.
class MarkdownParsing {
public:
    virtual ~MarkdownParsing() = default;

    virtual ParsedWindow parse(const MarkdownSource& source, ByteRange visibleRange, const ParseContext& context,
                               CheckpointRecording* recording) const = 0;

protected:
    MarkdownParsing() = default;
    // Protected copying lets derived parsers stay copyable while outside code cannot slice one
    // through a base reference.
    MarkdownParsing(const MarkdownParsing&) = default;
    MarkdownParsing& operator=(const MarkdownParsing&) = default;
};

} // namespace velto
