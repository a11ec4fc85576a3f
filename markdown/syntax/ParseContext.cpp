/*
 * Supplies one shared start context, built on the first call.
 */
#include "markdown/syntax/ParseContext.hpp"

namespace velto {

const ParseContext& ParseContext::documentStart() {
    static const ParseContext context{0, ParserState::documentStart()};
    return context;
}

} // namespace velto
