/*
 * Checks the path from template text to shell line. make() either keeps the text exactly as given
 * or reports the first rule it breaks, and expanded() then puts the page's path in place of
 * @filename. Expansion can fail as well, when the page's URL is not a local file.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QUrl>

#include "desktop/export/VeltoHTMLPublishCommand.hpp"

namespace velto {
namespace {

TEST(HTMLPublishCommandTest, ValidatesTemplatesByTheFirstFailingRule) {
    using Error = VeltoHTMLPublishError;
    struct Row {
        const char* name;
        std::string text;
        std::optional<Error> expected; // none: accepted
    };
    const std::string filler = "cmd @filename ";
    // Builds a text of exactly `size` bytes ending in `last`. For 4096, the 14 bytes of filler,
    // 4081 x's and the last character add up to 4096.
    const auto sized = [&](std::size_t size, char last) {
        std::string text = filler + std::string(size - filler.size() - 1, 'x');
        return text + last;
    };
    // Several rows pin the order and reach of the rules. A lone line feed counts as a second line,
    // not as a blank; the length limit counts a trailing blank; and @filenames satisfies the
    // placeholder rule because it contains @filename. The NUL row passes its length of 19, as the
    // string would otherwise end at the NUL.
    const Row rows[] = {
        {"blanks and tabs", " \t \u00a0\u3000", Error::emptyTemplate()},
        {"a lone line feed", "\n", Error::multilineTemplate()},
        {"4,096 bytes", sized(4096, 'x'), std::nullopt},
        {"4,097 bytes ending in a blank", sized(4097, ' '), Error::templateTooLong(4096)},
        {"NUL", std::string("scp @filename\0 host", 19), Error::multilineTemplate()},
        {"carriage return", "scp @filename\rhost:", Error::multilineTemplate()},
        {"line separator", "scp @filename \u2028host:", Error::multilineTemplate()},
        {"next line", "scp @filename \u0085host:", Error::multilineTemplate()},
        {"no placeholder", "scp page host:", Error::missingPlaceholder()},
        {"twice", "cp @filename @filename", Error::duplicatePlaceholder()},
        {"start of a longer word", "cp @filenames dest", std::nullopt},
        {"surrounding blanks kept", "  scp @filename host:  ", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto made = VeltoHTMLPublishCommand::make(row.text);
        if (row.expected) {
            ASSERT_FALSE(made) << row.name;
            EXPECT_EQ(made.error(), *row.expected) << row.name;
        } else {
            ASSERT_TRUE(made) << row.name << ": " << made.error().errorDescription();
            EXPECT_EQ(made->templateText(), row.text) << row.name;
        }
    }
}

TEST(HTMLPublishCommandTest, ErrorsCarryTheirSentences) {
    using Error = VeltoHTMLPublishError;
    const std::pair<Error, const char*> rows[] = {
        {Error::templateTooLong(4096), "The publish command must be at most 4096 UTF-8 bytes."},
        {Error::timedOut(600), "The publish command did not finish within 600 seconds."},
        {Error::terminated(9), "The publish command ended because of signal 9."},
        {Error::failed(2), "The publish command exited with status 2."},
        {Error::emptyTemplate(), "Enter a publish command."},
        {Error::multilineTemplate(), "The publish command must be a single line."},
        {Error::missingPlaceholder(), "The publish command must contain @filename."},
        {Error::duplicatePlaceholder(), "Use @filename exactly once in the publish command."},
        {Error::invalidDestination(), "The saved HTML destination is not a local file path."},
        {Error::publishAlreadyInProgress(), "Another HTML publish command is already running."},
        {Error::couldNotLaunch(), "Velto could not start the login shell."},
    };
    for (const auto& [error, sentence] : rows) EXPECT_EQ(error.errorDescription(), sentence);
    // Equality covers the number an error carries as well as its kind, which the other tests rely
    // on when they compare with failed(2) or timedOut(3).
    EXPECT_NE(Error::failed(1), Error::failed(2));
}

TEST(HTMLPublishCommandTest, ThePathBecomesOneSingleQuotedWord) {
    const auto command = VeltoHTMLPublishCommand::make("  up @filename --now ");
    ASSERT_TRUE(command);
    // The path is standardised before quoting: "a b/.." cancels out, which leaves /tmp/it's/page
    // $x.html.
    const auto line = command->expanded(QUrl::fromLocalFile(QStringLiteral("/tmp/it's/a b/../page $x.html")));
    ASSERT_TRUE(line);
    // An apostrophe cannot be escaped inside single quotes, so the quoting closes, adds the
    // apostrophe in double quotes and opens again. The dollar sign stays inside single quotes,
    // where the shell does not expand it, and the template's outer blanks remain.
    EXPECT_EQ(*line, "  up '/tmp/it'\"'\"'s/page $x.html' --now ");

    const auto remote = command->expanded(QUrl(QStringLiteral("https://example.com/page.html")));
    ASSERT_FALSE(remote);
    EXPECT_EQ(remote.error().errorDescription(), "The saved HTML destination is not a local file path.");
}

} // namespace
} // namespace velto
