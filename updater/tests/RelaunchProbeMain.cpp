// Stands for the relaunched application in the update helper's tests: writes
// how it was started (arguments, session, open descriptors, activation
// variables) to the file $VELTO_RELAUNCH_RECORD, atomically.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The argument vector stays unnamed because just the number of arguments is recorded. argc counts
// the program's own name, so a start without arguments gives "arguments 0".
int main(int argc, char**) {
    const char* record = std::getenv("VELTO_RELAUNCH_RECORD");
    if (record == nullptr) return 1;
    std::string text = "arguments " + std::to_string(argc - 1) + "\n";
    text += std::string("session ") + (::getsid(0) == ::getpid() ? "own" : "inherited") + "\n";
    text += std::string("activation ") +
            (std::getenv("XDG_ACTIVATION_TOKEN") != nullptr || std::getenv("DESKTOP_STARTUP_ID") != nullptr ? "kept"
                                                                                                              : "none") +
            "\n";
    text += "descriptors";
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        // Reading the folder takes a descriptor, which then appears in the listing itself. It is
        // skipped so that the record holds the descriptors the process was started with.
        const int own = ::dirfd(folder);
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || name == std::to_string(own)) continue;
            text += " " + name;
        }
        ::closedir(folder);
    }
    text += "\n";
    // The partial file lies beside the record, so the rename stays on one filesystem and a test
    // polling for the record finds the complete text.
    const std::string temporary = std::string(record) + ".partial";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return 1;
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 1;
}
