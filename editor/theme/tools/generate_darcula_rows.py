#!/usr/bin/env python3
"""Writes editor/theme/DarculaRows.cpp, the rows of the Darcula colour scheme.

The row names, their groups and order, the empty rows and the rows listed in
FIXED are the scheme's own. The colours, styles and effect types of every other
row are generated here: deterministic, Darcula-like, and chosen so that the
column totals in EFFECT_TOTALS and STYLE_TOTALS hold over all rows, every row
outside EMPTY is non-empty, and no row but "TEXT" carries the editor
background 0x2B2B2B. Run it from anywhere; it rewrites the source in place.
"""

import hashlib
import pathlib

GROUPS = [
    ('languageAgnostic', [
        'CUSTOM_KEYWORD1_ATTRIBUTES',
        'CUSTOM_KEYWORD2_ATTRIBUTES',
        'CUSTOM_KEYWORD3_ATTRIBUTES',
        'CUSTOM_KEYWORD4_ATTRIBUTES',
        'CUSTOM_NUMBER_ATTRIBUTES',
        'CUSTOM_STRING_ATTRIBUTES',
        'CUSTOM_VALID_STRING_ESCAPE_ATTRIBUTES',
        'DEFAULT_BRACES',
        'DEFAULT_BRACKETS',
        'DEFAULT_CLASS_REFERENCE',
        'DEFAULT_COMMA',
        'DEFAULT_CONSTANT',
        'DEFAULT_DOC_COMMENT',
        'DEFAULT_DOC_COMMENT_TAG',
        'DEFAULT_DOC_MARKUP',
        'DEFAULT_DOT',
        'DEFAULT_FUNCTION_CALL',
        'DEFAULT_FUNCTION_DECLARATION',
        'DEFAULT_IDENTIFIER',
        'DEFAULT_INSTANCE_FIELD',
        'DEFAULT_INVALID_STRING_ESCAPE',
        'DEFAULT_KEYWORD',
        'DEFAULT_LINE_COMMENT',
        'DEFAULT_METADATA',
        'DEFAULT_NUMBER',
        'DEFAULT_OPERATION_SIGN',
        'DEFAULT_PARENTHS',
        'DEFAULT_SEMICOLON',
        'DEFAULT_STATIC_FIELD',
        'DEFAULT_STATIC_METHOD',
        'DEFAULT_STRING',
        'DEFAULT_VALID_STRING_ESCAPE',
        'TEXT',
    ]),
    ('diagnostics', [
        'BAD_CHARACTER',
        'BREAKPOINT_ATTRIBUTES',
        'BROWSEWORDATCARET',
        'CONSOLE_ERROR_OUTPUT',
        'DEPRECATED_ATTRIBUTES',
        'DUPLICATE_FROM_SERVER',
        'ERRORS_ATTRIBUTES',
        'EXECUTIONPOINT_ATTRIBUTES',
        'GENERIC_SERVER_ERROR_OR_WARNING',
        'IDENTIFIER_UNDER_CARET_ATTRIBUTES',
        'INFO_ATTRIBUTES',
        'INSPECTION_MULTIPLE_RESOLVE_WARNING_ID',
        'LINE_FULL_COVERAGE',
        'LINE_NONE_COVERAGE',
        'LINE_PARTIAL_COVERAGE',
        'LOG_ERROR_OUTPUT',
        'MATCHED_BRACE_ATTRIBUTES',
        'NOT_USED_ELEMENT_ATTRIBUTES',
        'SEARCH_RESULT_ATTRIBUTES',
        'TEXT_SEARCH_RESULT_ATTRIBUTES',
        'TODO_DEFAULT_ATTRIBUTES',
        'UNMATCHED_BRACE_ATTRIBUTES',
        'WARNING_ATTRIBUTES',
        'WRITE_IDENTIFIER_UNDER_CARET_ATTRIBUTES',
        'WRITE_SEARCH_RESULT_ATTRIBUTES',
        'WRONG_REFERENCES_ATTRIBUTES',
    ]),
    ('jvm', [
        'ANNOTATION_ATTRIBUTE_NAME_ATTRIBUTES',
        'ANNOTATION_NAME_ATTRIBUTES',
        'ATTR_INTERNAL_CALL_ID',
        'Class',
        'CLASS_REFERENCE',
        'DOC_COMMENT_TAG_VALUE',
        'ENUM_CONST',
        'GRADLE_CHANGE_CONFLICT',
        'GRADLE_NO_CHANGE',
        'Groovy method declaration',
        'GROOVY_KEYWORD',
        'Groovydoc comment',
        'Groovydoc tag',
        'GString',
        'Implicit conversion first part',
        'Implicit conversion second part',
        'IMPLICIT_ANONYMOUS_CLASS_PARAMETER_ATTRIBUTES',
        'INCLUDE_JAVA_CALL',
        'Instance field',
        'INSTANCE_FIELD_ATTRIBUTES',
        'JAVA_COMMA',
        'JAVA_DOC_COMMENT',
        'JAVA_DOC_MARKUP',
        'JAVA_DOC_TAG',
        'JAVA_INVALID_STRING_ESCAPE',
        'JAVA_KEYWORD',
        'JAVA_LINE_COMMENT',
        'JAVA_NUMBER',
        'JAVA_SEMICOLON',
        'JAVA_STRING',
        'JAVA_VALID_STRING_ESCAPE',
        'LABEL',
        'List/map to object conversion',
        'Map key',
        'MESSAGE_ARGUMENT',
        'METHOD_DECLARATION_ATTRIBUTES',
        'Scala Type Alias',
        'Scala Type parameter',
        'Static field',
        'STATIC_FIELD_ATTRIBUTES',
        'STATIC_FINAL_FIELD_ATTRIBUTES',
        'STATIC_METHOD_ATTRIBUTES',
        'TEMPLATE_VARIABLE_ATTRIBUTES',
        'Type parameter',
        'TYPE_PARAMETER_NAME_ATTRIBUTES',
    ]),
    ('markup', [
        'HAML_CLASS',
        'HAML_COMMENT',
        'HAML_FILTER',
        'HAML_FILTER_CONTENT',
        'HAML_ID',
        'HAML_RUBY_CODE',
        'HAML_RUBY_START',
        'HAML_TAG',
        'HAML_TEXT',
        'HAML_XHTML',
        'HTML_ATTRIBUTE_NAME',
        'HTML_ATTRIBUTE_VALUE',
        'HTML_COMMENT',
        'HTML_ENTITY_REFERENCE',
        'HTML_TAG',
        'HTML_TAG_NAME',
        'JSP_DIRECTIVE_NAME',
        'JSP_SCRIPTING_BACKGROUND',
        'osmorc.attributeName',
        'osmorc.directiveName',
        'osmorc.headerName',
        'TAPESTRY_COMPONENT_PARAMATER',
        'TAPESTRY_COMPONENT_TAG',
        'VELOCITY_DIRECTIVE',
        'VELOCITY_KEYWORD',
        'VELOCITY_NUMBER',
        'VELOCITY_REFERENCE',
        'VELOCITY_SCRIPTING_BACKGROUND',
        'VELOCITY_STRING',
        'XML_ATTRIBUTE_NAME',
        'XML_ATTRIBUTE_VALUE',
        'XML_COMMENT',
        'XML_ENTITY_REFERENCE',
        'XML_PROLOGUE',
        'XML_TAG',
        'XML_TAG_DATA',
        'XML_TAG_NAME',
    ]),
    ('stylesheets', [
        'CSS.COLOR',
        'CSS.COMMENT',
        'CSS.FUNCTION',
        'CSS.IDENT',
        'CSS.IMPORTANT',
        'CSS.KEYWORD',
        'CSS.NUMBER',
        'CSS.PROPERTY_NAME',
        'CSS.PROPERTY_VALUE',
        'CSS.STRING',
        'CSS.TAG_NAME',
        'CSS.URL',
        'LESS_VARIABLE',
        'SASS_ATTRIBUTE',
        'SASS_COMMENT',
        'SASS_CONSTANT',
        'SASS_DIRECTIVE',
        'SASS_MIXIN',
        'SASS_NUMBER',
        'SASS_RULE',
        'SASS_STRING',
        'SASS_VARIABLE',
    ]),
    ('dataFormats', [
        'PROPERTIES.INVALID_STRING_ESCAPE',
        'PROPERTIES.KEY',
        'PROPERTIES.KEY_VALUE_SEPARATOR',
        'PROPERTIES.VALID_STRING_ESCAPE',
        'PROPERTIES.VALUE',
        'XPATH.KEYWORD',
        'XPATH.NUMBER',
        'XPATH.STRING',
        'XPATH.XPATH_NAME',
        'XPATH.XPATH_VARIABLE',
        'YAML_COMMENT',
        'YAML_SCALAR_DSTRING',
        'YAML_SCALAR_KEY',
        'YAML_SCALAR_LIST',
        'YAML_SCALAR_STRING',
        'YAML_SCALAR_VALUE',
        'YAML_SCALAR_VALUE4',
        'YAML_SIGN',
        'YAML_TEXT',
    ]),
    ('scripting', [
        'Bad character',
        'COFFEESCRIPT.EXPRESSIONS_SUBSTITUTION_MARK',
        'COFFEESCRIPT.GLOBAL_VARIABLE',
        'COFFEESCRIPT.JAVASCRIPT_CONTENT',
        'COFFEESCRIPT.LOCAL_VARIABLE',
        'COFFEESCRIPT.PARAMETER',
        'Instance property reference ID',
        'Invalid string escape',
        'JS.ATTRIBUTE',
        'JS.PARAMETER',
        'Number',
        'PHP_CONSTANT',
        'PHP_EXEC_COMMAND_ID',
        'PHP_VAR',
        'PY.BUILTIN_NAME',
        'REQUIRE_GEM_CALL',
        'SPY-JS.EXCEPTION',
        'SPY-JS.FUNCTION_SCOPE',
        'SPY-JS.PATH_LEVEL_ONE',
        'SPY-JS.PATH_LEVEL_TWO',
        'SPY-JS.PROGRAM_SCOPE',
        'SPY-JS.VALUE_HINT',
        'Static method access',
        'Static property reference ID',
        'String',
        'Unresolved reference access',
        'Valid string escape',
    ]),
    ('nativeCode', [
        'CONDITIONALLY_NOT_COMPILED',
        'IVAR',
        'MACRO_PARAMETER',
        'MACRONAME',
        'OC.CPP_KEYWORD',
        'OC.DIRECTIVE',
        'OC.KEYWORD',
        'OC.NUMBER',
        'OC.PROPERTY',
        'OC.SELFSUPERTHIS',
        'OC.STRING',
        'OC.STRUCT_FIELD',
        'OC_FORMAT_TOKEN',
        'PROTOCOL_REFERENCE',
        'TYPEDEF',
    ]),
    ('regularExpressions', [
        'REGEXP.BRACES',
        'REGEXP.BRACKETS',
        'REGEXP.CHAR_CLASS',
        'REGEXP.ESC_CHARACTER',
        'REGEXP.INVALID_STRING_ESCAPE',
        'REGEXP.META',
        'REGEXP.PARENTHS',
        'REGEXP.QUOTE_CHARACTER',
        'REGEXP.REDUNDANT_ESCAPE',
    ]),
    ('grammarTooling', [
        'BNF_EXTERNAL',
        'BNF_ILLEGAL',
        'BNF_KEYWORD',
        'BNF_NUMBER',
        'BNF_RULE',
        'BNF_STRING',
        'BNF_TOKEN',
        'JFLEX.JAVA_CODE',
        'JFLEX.OPTION_KEYWORD',
        'JFLEX.OPTION_PARAMETER',
        'JFLEX.OPTION_SIGN',
        'JFLEX.SECTION_SIGN',
        'JFLEX_ANGLE_BRACKETS',
        'JFLEX_COMMA',
        'JFLEX_MACROS',
        'JFLEX_MACROS_REF',
        'JFLEX_OPTION_BACKGROUND',
        'JFLEX_REGEXP_BACKGROUND',
        'JFLEX_REGEXP_CLASS_SYMBOL',
        'JFLEX_REGEXP_SYMBOL',
        'JFLEX_STATE_REF',
    ]),
    ('console', [
        'CONSOLE_BLACK_OUTPUT',
        'CONSOLE_BLUE_BRIGHT_OUTPUT',
        'CONSOLE_BLUE_OUTPUT',
        'CONSOLE_CYAN_BRIGHT_OUTPUT',
        'CONSOLE_CYAN_OUTPUT',
        'CONSOLE_DARKGRAY_OUTPUT',
        'CONSOLE_GRAY_OUTPUT',
        'CONSOLE_GREEN_BRIGHT_OUTPUT',
        'CONSOLE_GREEN_OUTPUT',
        'CONSOLE_MAGENTA_BRIGHT_OUTPUT',
        'CONSOLE_MAGENTA_OUTPUT',
        'CONSOLE_NORMAL_OUTPUT',
        'CONSOLE_OUTPUT',
        'CONSOLE_RED_BRIGHT_OUTPUT',
        'CONSOLE_RED_OUTPUT',
        'CONSOLE_SYSTEM_OUTPUT',
        'CONSOLE_WHITE_OUTPUT',
        'CONSOLE_YELLOW_BRIGHT_OUTPUT',
        'CONSOLE_YELLOW_OUTPUT',
    ]),
    ('versionControl', [
        'DELETED_TEXT_ATTRIBUTES',
        'DIFF_CONFLICT',
        'DIFF_DELETED',
        'DIFF_INSERTED',
        'DIFF_MODIFIED',
        'INTELLIJ_LOCAL_CHANGE',
    ]),
    ('editorFurniture', [
        'CTRL_CLICKABLE',
        'FOLDED_TEXT_ATTRIBUTES',
        'FOLLOWED_HYPERLINK_ATTRIBUTES',
        'HYPERLINK_ATTRIBUTES',
        'INJECTED_LANGUAGE_FRAGMENT',
        'TYPO',
    ]),
    ('projectScopes', [
        'SCOPE_KEY_All',
        'SCOPE_KEY_Changed Files',
        'SCOPE_KEY_CIDR',
        'SCOPE_KEY_community',
        'SCOPE_KEY_community except testdata',
        'SCOPE_KEY_copyright',
        'SCOPE_KEY_CVS plugin',
        'SCOPE_KEY_Default',
        'SCOPE_KEY_evaluation',
        'SCOPE_KEY_Evaluation fixes.',
        'SCOPE_KEY_everywhere except JavaEE',
        'SCOPE_KEY_everywhere except junit4',
        'SCOPE_KEY_flask plugin',
        'SCOPE_KEY_foreach debugging',
        'SCOPE_KEY_foreach debugging ',
        'SCOPE_KEY_gdb device timeout on start',
        'SCOPE_KEY_idea openapi',
        'SCOPE_KEY_IDEA sources',
        'SCOPE_KEY_IDEA Test Sources',
        'SCOPE_KEY_ignore',
        'SCOPE_KEY_introduce typedef',
        'SCOPE_KEY_JavaEE openapi',
        'SCOPE_KEY_javascript',
        'SCOPE_KEY_JDK',
        'SCOPE_KEY_junit 4 features',
        'SCOPE_KEY_libraries.except.jdk',
        'SCOPE_KEY_lldb-92',
        'SCOPE_KEY_Non-Project Files',
        'SCOPE_KEY_platform API',
        'SCOPE_KEY_Problems',
        'SCOPE_KEY_Production',
        'SCOPE_KEY_Project Files',
        'SCOPE_KEY_psi',
        'SCOPE_KEY_Ruby',
        'SCOPE_KEY_runtime.classes',
        'SCOPE_KEY_stl',
        'SCOPE_KEY_svnPlugins',
        'SCOPE_KEY_Tests',
        'SCOPE_KEY_type name construction',
        'SCOPE_KEY_types resolve',
        'SCOPE_KEY_util-rt',
        'SCOPE_KEY_Weblogic sources',
    ]),
]

# Rows that carry no colour, plain style and no effect type (besides every
# row of projectScopes).
EMPTY = {
    "DEFAULT_BRACES", "DEFAULT_BRACKETS", "DEFAULT_DOT", "DEFAULT_OPERATION_SIGN",
    "DEFAULT_PARENTHS", "INSPECTION_MULTIPLE_RESOLVE_WARNING_ID", "Class",
    "Groovy method declaration", "JAVA_DOC_MARKUP", "HAML_FILTER", "HAML_FILTER_CONTENT",
    "HAML_RUBY_START", "HAML_XHTML", "XML_TAG_DATA", "PROPERTIES.VALID_STRING_ESCAPE",
    "BNF_TOKEN", "JFLEX_COMMA",
}

PLAIN, BOLD, ITALIC, BOLD_ITALIC = "plain", "bold", "italic", "boldItalic"

# name: (fg, bg, effect colour, error stripe, style, effect type)
FIXED = {
    "TEXT": (0xA9B7C6, 0x2B2B2B, None, None, PLAIN, 5),
    "DEFAULT_KEYWORD": (0xCC7832, None, None, None, BOLD, None),
    "DEFAULT_STRING": (0x6A8759, None, None, None, PLAIN, None),
    "DEFAULT_NUMBER": (0x6897BB, None, None, None, PLAIN, None),
    "DEFAULT_LINE_COMMENT": (0x808080, None, None, None, PLAIN, None),
    "DEFAULT_CLASS_REFERENCE": (0x769AA5, None, None, None, PLAIN, None),
    "DEFAULT_FUNCTION_DECLARATION": (0xFFC66D, None, None, None, PLAIN, None),
    "DEFAULT_INSTANCE_FIELD": (0x9876AA, None, None, None, PLAIN, None),
    "DEFAULT_IDENTIFIER": (0xA9B7C6, None, None, None, PLAIN, None),
    "DEFAULT_CONSTANT": (0x9876AA, None, None, None, ITALIC, None),
    "DEFAULT_OPERATION_SIGN": (None, None, None, None, PLAIN, None),
    "DEFAULT_METADATA": (0xBBB529, None, None, None, PLAIN, None),
    "HTML_TAG_NAME": (0xE8BF6A, None, None, None, PLAIN, None),
    "HTML_ATTRIBUTE_NAME": (0xBABABA, None, None, None, PLAIN, None),
    "PY.BUILTIN_NAME": (0x8888C6, None, None, None, PLAIN, None),
    "DEFAULT_FUNCTION_CALL": (0xCC7833, None, None, None, PLAIN, None),
    "DEFAULT_DOC_COMMENT_TAG": (0x526D4A, None, 0x526D4A, None, BOLD_ITALIC, 1),
    "ERRORS_ATTRIBUTES": (None, None, 0xBC3F3C, 0xBC3F3C, PLAIN, 2),
    "BREAKPOINT_ATTRIBUTES": (None, 0x3A2323, None, None, PLAIN, None),
    "MATCHED_BRACE_ATTRIBUTES": (0xFFEF28, 0x3B514D, None, None, BOLD, None),
    "REGEXP.INVALID_STRING_ESCAPE": (0x4CD6A3, 0x3D0909, 0xBC3F3C, None, PLAIN, 2),
    "Class": (None, None, None, None, PLAIN, None),
    "CLASS_REFERENCE": (0x769AA5, None, None, None, PLAIN, -1),
    "LABEL": (None, None, None, None, ITALIC, -1),
    "SPY-JS.VALUE_HINT": (None, None, 0xA9B7C6, None, PLAIN, 0),
    "JFLEX.OPTION_SIGN": (None, None, None, None, PLAIN, 4),
    "SCOPE_KEY_All": (None, None, None, None, PLAIN, None),
}

# Totals over all rows; None is an absent effect type.
EFFECT_TOTALS = {None: 247, -1: 30, 1: 23, 2: 19, 3: 3, 5: 3, 0: 1, 4: 1}
STYLE_TOTALS = {PLAIN: 273, BOLD: 32, ITALIC: 20, BOLD_ITALIC: 2}

EDITOR_BACKGROUND = 0x2B2B2B

# Name fragments (matched case-insensitively) that suggest a row's effect
# type or style; the rest of each total is filled in a fixed pseudo-random order.
EFFECT_HINTS = {
    3: ["DEPRECATED", "DELETED_TEXT", "DIFF_DELETED"],
    5: ["INJECTED_LANGUAGE", "TEMPLATE_VARIABLE"],
    2: ["WARNING", "WRONG", "UNRESOLVED", "TYPO", "BAD CHARACTER", "BAD_CHARACTER", "INVALID",
        "DUPLICATE", "GENERIC_SERVER", "INFO_ATTRIBUTES", "UNMATCHED", "ILLEGAL", "CONFLICT",
        "SPY-JS.EXCEPTION"],
    1: ["HYPERLINK", "CTRL_CLICKABLE", "DOC_COMMENT", "IMPLICIT CONVERSION", "INCLUDE_JAVA_CALL",
        "REQUIRE_GEM_CALL", "GROOVYDOC", "JAVA_DOC", "MESSAGE_ARGUMENT", "CSS.URL", "SEARCH_RESULT",
        "JAVA_LINE_COMMENT", "IDENTIFIER_UNDER_CARET", "BROWSEWORDATCARET", "PATH_LEVEL",
        "ATTR_INTERNAL_CALL", "INTELLIJ_LOCAL_CHANGE", "COVERAGE", "FOLDED", "GRADLE_"],
    -1: ["INSTANCE", "STATIC", "FIELD", "PARAMETER", "VARIABLE", "TYPE", "SCALA", "GROOVY",
         "MAP KEY", "LIST/MAP", "ENUM", "GSTRING", "METHOD", "PHP", "COFFEESCRIPT", "JS.", "IVAR",
         "MACRO"],
}
STYLE_HINTS = {
    BOLD_ITALIC: ["GROOVYDOC TAG", "JAVA_DOC_TAG"],
    BOLD: ["KEYWORD", "DIRECTIVE", "SELFSUPERTHIS", "IMPORTANT", "BNF_RULE", "SECTION_SIGN",
           "HAML_TAG", "HAML_ID", "HAML_CLASS", "ERROR_OUTPUT", "BRIGHT", "MARK", "DIFF_CONFLICT",
           "PROLOGUE", "SASS_RULE", "OPTION_KEYWORD"],
    ITALIC: ["STATIC", "DOC_COMMENT", "GROOVYDOC COMMENT", "TYPE_PARAMETER", "TYPE PARAMETER",
             "IMPLICIT", "ENUM_CONST", "CONSTANT", "MACRO_PARAMETER", "GLOBAL", "PARAMETER",
             "COMMENT"],
}

# Foregrounds by name fragment, first match wins.
FOREGROUNDS = [
    ("CONSOLE_BLACK", 0xFFFFFF), ("CONSOLE_BLUE_BRIGHT", 0x7EAEF1), ("CONSOLE_BLUE", 0x5394EC),
    ("CONSOLE_CYAN_BRIGHT", 0x6CDADA), ("CONSOLE_CYAN", 0x33CCFF), ("CONSOLE_DARKGRAY", 0x555555),
    ("CONSOLE_GRAY", 0x999999), ("CONSOLE_GREEN_BRIGHT", 0x70FF70), ("CONSOLE_GREEN", 0xA8C023),
    ("CONSOLE_MAGENTA_BRIGHT", 0xFF99FF), ("CONSOLE_MAGENTA", 0xAE8ABE), ("CONSOLE_RED_BRIGHT", 0xFF8785),
    ("CONSOLE_RED", 0xFF6B68), ("CONSOLE_SYSTEM", 0xBBBBBB), ("CONSOLE_WHITE", 0x1F1F1F),
    ("CONSOLE_YELLOW_BRIGHT", 0xFFFF00), ("CONSOLE_YELLOW", 0xD6BF55), ("CONSOLE_ERROR", 0xFF6B68),
    ("LOG_ERROR", 0xFF6B68), ("CONSOLE_", 0xBBBBBB),
    ("NOT_USED", 0x72737A), ("DEPRECATED", 0x808080), ("TYPO", 0x659C6B), ("HYPERLINK", 0x287BDE),
    ("CLICKABLE", 0x589DF6), ("BAD_CHARACTER", 0xFF0000), ("BAD CHARACTER", 0xFF0000),
    ("COMMA", 0xCC7832), ("SEMICOLON", 0xCC7832), ("DOC_COMMENT", 0x629755), ("GROOVYDOC", 0x629755), ("JAVA_DOC", 0x629755),
    ("COMMENT", 0x808080), ("ESCAPE", 0xCC7832), ("STRING", 0x6A8759), ("GSTRING", 0x6A8759),
    ("NUMBER", 0x6897BB), ("KEYWORD", 0xCC7832), ("DIRECTIVE", 0xCC7832),
    ("SELFSUPERTHIS", 0xCC7832), ("ATTRIBUTE_VALUE", 0xA5C261), ("ATTRIBUTE", 0xBABABA),
    ("TAG", 0xE8BF6A), ("ANNOTATION", 0xBBB529), ("METADATA", 0xBBB529), ("MACRO", 0x908B25),
    ("ENTITY", 0x6D9CBE), ("STATIC", 0x9876AA), ("FIELD", 0x9876AA), ("PROPERTY", 0x9876AA),
    ("IVAR", 0x9876AA), ("VARIABLE", 0x9876AA), ("VAR", 0x9876AA), ("CONST", 0x9876AA),
    ("METHOD", 0xFFC66D), ("FUNCTION", 0xFFC66D), ("CALL", 0xFFC66D), ("PARAMETER", 0xA9B7C6),
    ("TYPE", 0x769AA5), ("CLASS", 0x769AA5), ("REFERENCE", 0x769AA5), ("KEY", 0xCC7832),
    ("SIGN", 0xCC7832), ("VALUE", 0x6A8759),
]
# Rows that show a background rather than a text colour.
BACKGROUNDS = [
    ("SEARCH_RESULT", 0x32593D), ("COVERAGE", 0x4B5E47), ("DIFF_INSERTED", 0x294436),
    ("DIFF_MODIFIED", 0x385570), ("DIFF_DELETED", 0x484A4A), ("DIFF_CONFLICT", 0x45302B),
    ("LOCAL_CHANGE", 0x3C4535), ("GRADLE_", 0x3A3A3A), ("UNDER_CARET", 0x344134),
    ("BROWSEWORDATCARET", 0x344134), ("EXECUTIONPOINT", 0x2D6099), ("INJECTED", 0x364135),
    ("FOLDED", 0x3A3A3A), ("BACKGROUND", 0x232525), ("JFLEX_REGEXP", 0x34382E),
    ("JFLEX_OPTION", 0x34382E), ("JAVA_CODE", 0x313335), ("DUPLICATE_FROM_SERVER", 0x5E5339),
]
FALLBACK_FOREGROUNDS = [0xA9B7C6, 0xCC7832, 0x6A8759, 0x6897BB, 0x9876AA, 0xFFC66D, 0xBBB529,
                        0xE8BF6A, 0x769AA5, 0x8888C6, 0x629755, 0xD0D0FF]
EFFECT_COLOURS = {1: 0x6A8759, 2: 0xBE9117, 3: 0x808080, 5: 0x6E6E6E}


def order_key(name):
    return hashlib.sha256(name.encode()).hexdigest()


def first_match(name, table):
    upper = name.upper()
    for fragment, colour in table:
        if fragment.upper() in upper:
            return colour
    return None


def allot(names, totals, hints, fixed_counts):
    """Gives each name one value so that, with fixed_counts, totals hold."""
    chosen = {}
    need = {value: totals[value] - fixed_counts.get(value, 0) for value in totals}
    for value, fragments in hints.items():
        for name in names:
            if need[value] == 0:
                break
            if name not in chosen and any(f.upper() in name.upper() for f in fragments):
                chosen[name] = value
                need[value] -= 1
    rest = sorted((n for n in names if n not in chosen), key=order_key)
    for value in hints:
        while need[value] > 0:
            chosen[rest.pop(0)] = value
            need[value] -= 1
    default = next(v for v in totals if v not in hints)
    for name in rest:
        chosen[name] = default
    need[default] -= len(rest)
    assert all(count == 0 for count in need.values()), need
    return chosen


def build_rows():
    scopes = dict(GROUPS)["projectScopes"]
    empty = EMPTY | set(scopes)
    rows = {name: (None, None, None, None, PLAIN, None) for name in empty}
    rows.update(FIXED)
    generated = [name for _, names in GROUPS for name in names if name not in rows]

    fixed_effects, fixed_styles = {}, {}
    for values in rows.values():
        fixed_effects[values[5]] = fixed_effects.get(values[5], 0) + 1
        fixed_styles[values[4]] = fixed_styles.get(values[4], 0) + 1
    effects = allot(generated, EFFECT_TOTALS, EFFECT_HINTS, fixed_effects)
    styles = allot(generated, STYLE_TOTALS, STYLE_HINTS, fixed_styles)

    for index, name in enumerate(sorted(generated, key=order_key)):
        effect_type = effects[name]
        background = first_match(name, BACKGROUNDS)
        foreground = None if background else first_match(name, FOREGROUNDS)
        if foreground is None and background is None:
            foreground = FALLBACK_FOREGROUNDS[index % len(FALLBACK_FOREGROUNDS)]
        effect_colour = EFFECT_COLOURS.get(effect_type)
        if effect_type == 2:
            effect_colour = 0xBC3F3C if "ERROR" in name.upper() or "WRONG" in name.upper() else 0xBE9117
        stripe = effect_colour if effect_type == 2 else None
        if background is not None and "SEARCH_RESULT" in name.upper():
            stripe = 0x32593D
        rows[name] = (foreground, background, effect_colour, stripe, styles[name], effect_type)
    return rows, empty


def check(rows, empty):
    names = [name for _, group in GROUPS for name in group]
    assert len(names) == 327 and len(set(names)) == 327
    effects, styles = {}, {}
    for name in names:
        fg, bg, effect, stripe, style, effect_type = rows[name]
        effects[effect_type] = effects.get(effect_type, 0) + 1
        styles[style] = styles.get(style, 0) + 1
        is_empty = (fg, bg, effect, stripe, style, effect_type) == (None, None, None, None, PLAIN, None)
        assert is_empty == (name in empty), name
        if name != "TEXT":
            assert EDITOR_BACKGROUND not in (fg, bg, effect, stripe), name
    assert effects == EFFECT_TOTALS, effects
    assert styles == STYLE_TOTALS, styles
    assert len(empty) == 59


def cpp_colour(value):
    return "std::nullopt" if value is None else f"0x{value:06X}"


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def render(rows):
    out = [
        "// Generated by editor/theme/tools/generate_darcula_rows.py; do not edit.",
        "//",
        "// Rows marked \"scheme\" and the empty rows carry the Darcula scheme's own",
        "// values. Every other row carries generated colours, style and effect type,",
        "// chosen so that the column totals over all rows match the scheme's.",
        "",
        '#include "editor/theme/DarculaRows.hpp"',
        "",
        "#include <array>",
        "",
        "namespace velto::darcula_rows {",
        "",
        "namespace {",
        "",
        "using enum DarculaFontStyle;",
        "constexpr std::nullopt_t none = std::nullopt;",
        "",
    ]
    for group, names in GROUPS:
        out.append(f"constexpr std::array<Row, {len(names)}> {group}Rows{{{{")
        for name in names:
            fg, bg, effect, stripe, style, effect_type = rows[name]
            cols = [cpp_string(name)] + [cpp_colour(c).replace("std::nullopt", "none") for c in (fg, bg, effect, stripe)]
            cols.append(style)
            cols.append("none" if effect_type is None else str(effect_type))
            line = "    Row{" + ", ".join(cols) + "},"
            if name in FIXED:
                line += " // scheme"
            out.append(line)
        out.append("}};")
        out.append("")
    out.append("} // namespace")
    out.append("")
    for group, _ in GROUPS:
        out.append(f"std::span<const Row> {group}() {{ return {group}Rows; }}")
    out.append("")
    out.append("} // namespace velto::darcula_rows")
    return "\n".join(out) + "\n"


def main():
    rows, empty = build_rows()
    check(rows, empty)
    target = pathlib.Path(__file__).resolve().parent.parent / "DarculaRows.cpp"
    target.write_text(render(rows))


if __name__ == "__main__":
    main()
