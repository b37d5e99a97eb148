/*
 * Checks PortLink, which remembers a symbolic link and later tells whether following it again
 * still reaches the same device. Each case removes and recreates one link in a temporary
 * directory. It then remembers the link with PortLink::of and checks its target. Finally it
 * applies the case's change and compares leadsToSameDevice() with the expected answer.
 */
#include "port/portlink.h"

#include "support/pseudoterminal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// PortLink::of gives nothing for a path that is not a link, whether the path is a plain file or
// does not exist.
TEST(PortLink, OnlyALinkIsRemembered) {
    QTemporaryDir tmp;
    QFile plain(tmp.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    EXPECT_FALSE(PortLink::of(plain.fileName()));
    EXPECT_FALSE(PortLink::of(tmp.filePath("missing")));
}

// What the link is followed to once its device went away.
TEST(PortLink, IsFollowedAgainOnlyToTheSameDevice) {
    QTemporaryDir tmp;
    PseudoTerminal pty;
    const QString link = tmp.filePath("port");
    struct Case {
        const char* what;
        QString target;
        std::function<void()> change;
        bool followed;
    };
    const Case cases[] = {
        {"a fixed device node, left standing", "/dev/null", [] {}, true},
        {"a pseudo-terminal, left standing", pty.slavePath(), [] {}, false},
        {"removed", "/dev/null", [&] { QFile::remove(link); }, false},
        {"made anew over the same pseudo-terminal", pty.slavePath(),
         [&] {
             QFile::remove(link);
             QThread::msleep(20); // a link's change time has the kernel tick's granularity
             QFile::link(pty.slavePath(), link);
         },
         true},
        {"turned to another device", "/dev/null",
         [&] {
             QFile::remove(link);
             QFile::link("/dev/zero", link);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the previous case's link first matters because QFile::link returns false when
        // the link name already exists.
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(c.target, link));
        const std::optional<PortLink> remembered = PortLink::of(link);
        ASSERT_TRUE(remembered);
        EXPECT_EQ(remembered->target(), c.target);
        c.change();
        // The pseudo-terminal left standing and the removed link both expect false, while a link
        // made anew over the same pseudo-terminal expects true.
        EXPECT_EQ(remembered->leadsToSameDevice(), c.followed);
    }
}

} // namespace
