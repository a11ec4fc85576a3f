/*
 * Trims and searches UTF-8 text by decoding it to UTF-16 and testing one unit at a time, which
 * suffices because the characters looked for each take a single unit.
 */
#include "desktop/export/SettingsText.hpp"

#include <QString>

namespace velto::SettingsText {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isTrimmed(QChar c, bool lineBreaks) {
    // A tab is a control character, not a space separator, so it is tested separately.
    return c == u'\t' || c.category() == QChar::Separator_Space || (lineBreaks && isLineBreak(c));
}

} // namespace

std::string trimmedWhitespace(std::string_view text, bool lineBreaks) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype start = 0;
    qsizetype end = string.size();
    while (start < end && isTrimmed(string[start], lineBreaks)) ++start;
    while (end > start && isTrimmed(string[end - 1], lineBreaks)) --end;
    return string.mid(start, end - start).toStdString();
}

bool containsLineBreak(std::string_view text) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const QChar c : string)
        if (isLineBreak(c)) return true;
    return false;
}

} // namespace velto::SettingsText
