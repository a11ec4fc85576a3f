/*
 * Supplies one shared empty parser state, built on first call.
 */
#include "markdown/syntax/ParserState.hpp"

namespace velto {

const ParserState& ParserState::documentStart() {
    static const ParserState state{};
    return state;
}

} // namespace velto
