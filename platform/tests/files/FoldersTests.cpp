/*
 * Looks up the per-user folders through injected sources, so that each case chooses the variables
 * and the home folder instead of taking them from the machine. A Sources value holds two lambdas,
 * one answering for variable names and one for the home. One test also asks the real user
 * database, with HOME changed around that call.
 */
#include "platform/files/Folders.hpp"

#include <map>

#include <gtest/gtest.h>

namespace velto {
namespace {

Folders::Sources sources(std::map<std::string, std::string> variables, std::optional<std::string> home) {
    // Both lambdas capture by value, so the result may outlive the arguments. A name absent from
    // the map gives nullopt, which keeps an unset variable apart from one set to an empty string.
    return {[variables](const char* name) -> std::optional<std::string> {
                auto found = variables.find(name);
                return found == variables.end() ? std::nullopt : std::optional(found->second);
            },
            [home] { return home; }};
}

TEST(Folders, XDGVariablesCountOnlyWhenAbsolute) {
    struct Case {
        const char* label;
        std::map<std::string, std::string> variables;
        std::optional<std::string> home;
        std::optional<std::string> config, data, state, cache;
    };
    const Case cases[] = {
        {"defaults under the home", {}, "/home/a", "/home/a/.config", "/home/a/.local/share", "/home/a/.local/state",
         "/home/a/.cache"},
        {"absolute variables", {{"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"},
                                {"XDG_CACHE_HOME", "/k"}}, "/home/a", "/c", "/d", "/s", "/k"},
        {"relative and empty variables are ignored", {{"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}}, "/home/a",
         "/home/a/.config", "/home/a/.local/share", "/home/a/.local/state", "/home/a/.cache"},
        {"no home and no variables", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = sources(c.variables, c.home);
        // For the "rel" case this expects /home/a/.config and not /home/a/rel. With neither home
        // nor variables, the expected value is an empty optional.
        EXPECT_EQ(Folders::config(s), c.config);
        EXPECT_EQ(Folders::data(s), c.data);
        EXPECT_EQ(Folders::state(s), c.state);
        EXPECT_EQ(Folders::cache(s), c.cache);
    }
}

TEST(Folders, HomeComesFromTheUserDatabaseNotTheEnvironment) {
    auto s = sources({{"HOME", "/elsewhere"}}, "/home/db");
    EXPECT_EQ(Folders::home(s), "/home/db");
    // The real lookup ignores $HOME too.
    std::string saved = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/nonexistent-velto-home", 1);
    auto real = Folders::userDatabaseHome();
    // Put back before the assertions, since a failing ASSERT leaves the test at once and later
    // tests would see the false HOME.
    setenv("HOME", saved.c_str(), 1);
    ASSERT_TRUE(real.has_value());
    EXPECT_NE(*real, "/nonexistent-velto-home");
}

TEST(Folders, TemporaryFolder) {
    EXPECT_EQ(Folders::temporary(sources({{"TMPDIR", "/t"}}, std::nullopt)), "/t");
    EXPECT_EQ(Folders::temporary(sources({}, std::nullopt)), "/tmp");
    EXPECT_EQ(Folders::temporary(sources({{"TMPDIR", ""}}, std::nullopt)), "/tmp");
}

} // namespace
} // namespace velto
