// velto-seal BUNDLE IDENTIFIER [TEAM]: writes the bundle's identity record,
// sealing every regular file in it.

#include <cstdio>
#include <string>

#include "desktop/updatecore/VeltoCodeIdentityRecord.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: velto-seal BUNDLE IDENTIFIER [TEAM]\n");
        return 2;
    }
    const auto sealed = velto::VeltoCodeIdentityRecord::seal(argv[1], argv[2], argc == 4 ? argv[3] : "");
    if (!sealed) {
        std::fprintf(stderr, "velto-seal: %s\n", sealed.error().c_str());
        return 1;
    }
    return 0;
}
