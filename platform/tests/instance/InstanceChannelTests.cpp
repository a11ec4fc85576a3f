#include "platform/instance/InstanceChannel.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/tests/TestFolder.hpp"

namespace velto {
namespace {

// Socket paths are short: their folders go under /tmp.
const std::string socketParent = "/tmp";

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "velto_platform_instance_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A hang guard, long enough for a loaded machine under the sanitizers.
constexpr std::chrono::seconds patience(60);

// Runs the event loop until `done` or the hang guard passes.
template <typename Done>
void spinUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < std::chrono::milliseconds(patience).count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Forwards on another thread while this one serves the channel.
std::expected<void, InstanceChannelError> forwardServed(const std::string& folder, const InstanceRequest& request) {
    auto sent = std::async(std::launch::async, [&] { return InstanceChannel::forward(folder, request, patience); });
    spinUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return sent.get();
}

TEST(InstanceChannel, ALaterLaunchHandsItsRequestToTheFirst) {
    application();
    testing::TestFolder folder(socketParent);
    std::vector<InstanceRequest> received;
    auto first = InstanceChannel::claim(folder.path(), [&](InstanceRequest request) { received.push_back(request); });
    ASSERT_TRUE(first);
    // The lock is held for the channel's life: a second claim finds it taken.
    EXPECT_EQ(InstanceChannel::claim(folder.path(), {}).error(), InstanceChannelError::heldElsewhere);

    const InstanceRequest request{"/home/me/notes dir", "token-123", {"a b.md", "", "velto://x?y=1", "東京.md"}};
    EXPECT_TRUE(forwardServed(folder.path(), request));
    spinUntil([&] { return !received.empty(); });
    EXPECT_EQ(received, std::vector<InstanceRequest>{request});

    const InstanceRequest bare{"/", "", {}};
    EXPECT_TRUE(forwardServed(folder.path(), bare));
    spinUntil([&] { return received.size() == 2; });
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], bare);

    first->reset();
    // Released with its holder: the next launch is the first again.
    EXPECT_TRUE(InstanceChannel::claim(folder.path(), {}));
}

TEST(InstanceChannel, AMessageOverTheLimitIsDroppedUnanswered) {
    application();
    testing::TestFolder folder(socketParent);
    int handled = 0;
    auto first = InstanceChannel::claim(folder.path(), [&](InstanceRequest) { ++handled; });
    ASSERT_TRUE(first);

    // The sender refuses to build one.
    InstanceRequest huge{"/", "", {std::string(InstanceMessage::maximumBytes, 'x')}};
    EXPECT_EQ(InstanceChannel::forward(folder.path(), huge).error(), InstanceChannelError::tooLarge);

    // A raw peer announcing one past the limit gets the connection closed.
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder / InstanceChannel::socketName;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const uint32_t announced = InstanceMessage::maximumBytes - InstanceMessage::headerBytes + 1;
    const char header[4] = {static_cast<char>(announced & 0xFF), static_cast<char>((announced >> 8) & 0xFF),
                            static_cast<char>((announced >> 16) & 0xFF), static_cast<char>(announced >> 24)};
    ASSERT_EQ(::send(peer, header, 4, MSG_NOSIGNAL), 4);
    ASSERT_EQ(::send(peer, "\0\0\0\0\0\0\0\0", 8, MSG_NOSIGNAL), 8);
    char answer = 0;
    ssize_t read = -1;
    spinUntil([&] { return (read = ::recv(peer, &answer, 1, MSG_DONTWAIT)) >= 0; });
    EXPECT_EQ(read, 0); // closed, no answer
    ::close(peer);
    EXPECT_EQ(handled, 0);

    // A message exactly at the limit still arrives: header, "/", empty token, one argument.
    InstanceRequest full{"/", "", {std::string(InstanceMessage::maximumBytes - InstanceMessage::headerBytes - 13, 'y')}};
    ASSERT_TRUE(InstanceMessage::encode(full));
    EXPECT_EQ(InstanceMessage::encode(full)->size(), InstanceMessage::maximumBytes);
    EXPECT_TRUE(forwardServed(folder.path(), full));
    spinUntil([&] { return handled == 1; });
    EXPECT_EQ(handled, 1);
}

TEST(InstanceChannel, NobodyListeningIsNoAnswer) {
    testing::TestFolder folder(socketParent);
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(InstanceChannel::forward(folder.path(), {"/", "", {}}, std::chrono::milliseconds(300)).error(),
              InstanceChannelError::noAnswer);
    EXPECT_GE(waited.elapsed(), 250);
}

TEST(InstanceChannel, BrokenMessagesDoNotDecode) {
    EXPECT_FALSE(InstanceMessage::decode(""));                 // no fields
    EXPECT_FALSE(InstanceMessage::decode(std::string("\1\0\0\0/", 5))); // one field only
    EXPECT_FALSE(InstanceMessage::decode(std::string("\x09\0\0\0/", 5))); // field past the end
    EXPECT_FALSE(InstanceMessage::decode(std::string("\0\0\0\0\0\0\0\0\0", 9))); // trailing bytes
}

TEST(InstanceRuntimeFolder, APrivateFolderOfTheUser) {
    testing::TestFolder folder(socketParent);
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    struct stat status {};

    auto made = instanceRuntimeFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, folder / "velto");
    ASSERT_EQ(::stat(made->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Opened up since: closed again.
    ::chmod(made->c_str(), 0755);
    ASSERT_TRUE(instanceRuntimeFolder());
    ::stat(made->c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Another user's folder, or a link in its place, is refused.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(made->c_str(), 65534, 65534), 0);
        EXPECT_EQ(instanceRuntimeFolder().error(), EPERM);
    }
    std::filesystem::remove_all(*made);
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", *made);
    EXPECT_FALSE(instanceRuntimeFolder());

    // Without a runtime folder: one per user under the temporary folder.
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string temporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    auto fallback = instanceRuntimeFolder();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(*fallback, temporary + "/velto-" + std::to_string(::geteuid()));
    if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

} // namespace
} // namespace velto
