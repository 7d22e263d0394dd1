#pragma once
// Calls that must not block on a FIFO, run so that a regression fails the
// test instead of hanging the suite.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "lib/pont/appel.hpp"

namespace velquin::test {

// Runs `appel` on a thread of its own. A call still blocked after a minute
// fails the test; the FIFO is then opened from both ends until the call
// returns, so that the rest of the suite still runs.
inline Reponse sans_blocage(const std::filesystem::path& tube, std::function<Reponse()> appel) {
    std::signal(SIGPIPE, SIG_IGN);
    std::packaged_task<Reponse()> tache(std::move(appel));
    auto futur = tache.get_future();
    std::thread fil(std::move(tache));
    if (futur.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the call is blocked on " << tube;
        while (futur.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            int fd = ::open(tube.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    fil.join();
    return futur.get();
}

inline void creer_tube(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0) << p << ": " << std::strerror(errno);
}

}  // namespace velquin::test
