#pragma once

#include <memory>
#include <string>

#include "editor/theme/VeltoThemeCatalog.hpp"
#include "editor/theme/VeltoThemeSnapshot.hpp"
#include "platform/defaults/UserDefaults.hpp"
#include "platform/dispatch/ManualScheduler.hpp"
#include "platform/tests/TestFolder.hpp"

namespace velto::testing {

// A customer theme that passes the projection validation.
inline VeltoThemeSnapshot customerTheme(VeltoThemeName base = VeltoThemeName::githubDark) {
    return {"3f2504e0-4f89-11d3-9a0c-0305e82c3301", 3, "Harbour Night", base, VeltoThemeCatalog::definition(base)};
}

// A user-defaults store in a fresh folder, saved by a manual clock.
struct TestDefaults {
    TestFolder folder;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    UserDefaults defaults{UserDefaults::Options{folder.path(), scheduler, nullptr}};
};

} // namespace velto::testing
