/*
 * Checks how plain facts about the app, system and open document become a feedback draft. Making a
 * draft from the facts yields a subject and a diagnostics text, with long or multi-line values
 * cleaned on the way. The draft then combines the user's message, email address and, on request,
 * the diagnostics into a body, and puts that same body into a Gmail compose link. The system
 * description is built by a separate function and tested alone.
 */
#include "desktop/feedback/VeltoFeedbackDraft.hpp"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Returns a new copy on each call, so a test can change its facts freely. Document and window
// values stay unset, which makes this the smallest case.
VeltoFeedbackDraft::Facts facts() {
    VeltoFeedbackDraft::Facts facts;
    facts.recipient = "feedback@example.test";
    facts.appVersion = "1.2";
    facts.build = "42";
    facts.operatingSystem = "Linux: Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)";
    facts.architecture = "x86_64";
    facts.theme = "GitHub Dark";
    facts.followsSystemAppearance = false;
    return facts;
}

TEST(VeltoFeedbackDraftTest, DiagnosticsWithAndWithoutADocumentAndWindow) {
    EXPECT_EQ(VeltoFeedbackDraft::make(facts()).diagnostics,
              "Velto: 1.2 (build 42)\nLinux: Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)\nArchitecture: x86_64\n"
              "Theme: GitHub Dark\nFollow System Appearance: Off\nDocument: None");
    auto withDocument = facts();
    withDocument.documentMode = "Edit — Rendered";
    withDocument.documentEdited = true;
    withDocument.documentByteCount = 1234;
    withDocument.windowWidth = 1200;
    withDocument.windowHeight = 801;
    withDocument.displayScale = 2.0;
    const std::string diagnostics = VeltoFeedbackDraft::make(withDocument).diagnostics;
    EXPECT_TRUE(diagnostics.ends_with("Document mode: Edit — Rendered\nUnsaved changes: Yes\nDocument bytes: 1234\n"
                                      "Window: 1200 × 801 pt @ 2x"))
        << diagnostics;
    // The scale shows at most one decimal: 2.0 prints as 2x, and 1.25 as 1.2x, not 1.3x.
    withDocument.displayScale = 1.25;
    EXPECT_TRUE(VeltoFeedbackDraft::make(withDocument).diagnostics.ends_with("@ 1.2x"));
    // Without a byte count the whole document part shrinks to "None", even though the mode and
    // edited flag are still set. The window line stays.
    withDocument.documentByteCount.reset();
    EXPECT_NE(VeltoFeedbackDraft::make(withDocument).diagnostics.find("\nDocument: None\nWindow"), std::string::npos);
}

TEST(VeltoFeedbackDraftTest, ValuesAreCleanedToOneLineOf160Characters) {
    auto long_ = facts();
    long_.appVersion = std::string(200, 'v');
    // Each line break becomes one space, giving "a b c", so a value cannot add lines to the
    // diagnostics.
    long_.build = "a\nb\rc";
    const auto draft = VeltoFeedbackDraft::make(long_);
    // The ellipsis counts towards the limit: 159 characters plus "…" make 160.
    const std::string cut = std::string(159, 'v') + "…";
    EXPECT_EQ(draft.subject, "Velto Beta Feedback — " + cut);
    EXPECT_TRUE(draft.diagnostics.starts_with("Velto: " + cut + " (build a b c)\n"));
    // Characters are user-perceived: a flag of two scalars counts once.
    std::string flags;
    for (int index = 0; index < 161; ++index) flags += "🇫🇷";
    const std::string cleaned = cleanedDraftValue(flags);
    // Each flag takes 8 bytes, so 159 of them are 1272 bytes. A cut by bytes or scalars would end
    // elsewhere, perhaps in the middle of a flag.
    EXPECT_EQ(cleaned, flags.substr(0, 159 * 8) + "…");
    EXPECT_EQ(cleanedDraftValue(std::string(160, 'x')), std::string(160, 'x'));
}

TEST(VeltoFeedbackDraftTest, BodyRules) {
    const auto draft = VeltoFeedbackDraft::make(facts());
    // A message of nothing but whitespace counts as empty and gives way to the prompt.
    EXPECT_EQ(draft.body(" \r\n\t", "", false),
              "Tell us what happened or what would make Velto better.\n\n---\nEmail: not provided\n");
    // CRLF becomes a single newline, and the trailing CR is trimmed before the separator is added.
    EXPECT_EQ(draft.body("It broke\r\nagain\r", "me@example.test", true),
              "It broke\nagain\n\n---\nEmail: me@example.test\n\nVelto diagnostics\n" + draft.diagnostics + "\n");
}

TEST(VeltoFeedbackDraftTest, GmailLinkCarriesEachValueIntact) {
    const auto draft = VeltoFeedbackDraft::make(facts());
    // Holds characters with a meaning of their own in a URL: an unescaped & would split the value,
    // and # would end the query.
    const std::string message = "1+1=2 & 50% #fun\r\nnext?";
    const QUrl url(QString::fromStdString(draft.gmailURL(message, "a+b@example.test", false)));
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "mail.google.com");
    EXPECT_EQ(url.path(), "/mail/");
    EXPECT_FALSE(url.hasFragment());
    // A form decoder reads "+" as a space; the encoding leaves none bare.
    QString query = url.query(QUrl::FullyEncoded);
    EXPECT_FALSE(query.contains(u'+'));
    const QUrlQuery items(query.replace(u'+', u' '));
    const auto value = [&](const char* key) { return items.queryItemValue(key, QUrl::FullyDecoded).toStdString(); };
    // Exactly five items also shows that the & in the message did not start a sixth.
    EXPECT_EQ(items.queryItems().size(), 5);
    EXPECT_EQ(items.queryItems().front().first, "view");
    EXPECT_EQ(value("view"), "cm");
    EXPECT_EQ(value("fs"), "1");
    EXPECT_EQ(value("to"), "feedback@example.test");
    EXPECT_EQ(value("su"), draft.subject);
    EXPECT_EQ(value("body"), draft.body(message, "a+b@example.test", false));
    EXPECT_NE(value("body").find("1+1=2 & 50% #fun\nnext?"), std::string::npos);
}

TEST(VeltoFeedbackDraftTest, OperatingSystemLine) {
    // The name comes from the PRETTY_NAME entry, without its quotes. If the text or that entry is
    // absent, plain "Linux" takes its place.
    EXPECT_EQ(operatingSystemDescription("NAME=x\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18-amd64"),
              "Linux: Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)");
    EXPECT_EQ(operatingSystemDescription(std::nullopt, "6.1"), "Linux: Linux (kernel 6.1)");
    EXPECT_EQ(operatingSystemDescription("NAME=x\n", "6.1"), "Linux: Linux (kernel 6.1)");
}

} // namespace
} // namespace velto
