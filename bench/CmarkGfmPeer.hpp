#pragma once

// cmark-gfm as the benchmarks run it: the GFM core extensions registered and
// a parser with the table, strikethrough, autolink and tasklist extensions.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace velto::bench {

// A new parser the caller frees with cmark_parser_free.
inline cmark_parser* newCmarkGfmParser() {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(parser, extension);
        }
    }
    return parser;
}

} // namespace velto::bench
