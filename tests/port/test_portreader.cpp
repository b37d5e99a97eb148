#include "port/linuxserialdevice.h"
#include "port/loopbackdevice.h"
#include "port/portreader.h"

#include "support/pseudoterminal.h"
#include "support/qtprinters.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qint64 kAll = std::numeric_limits<qint64>::max();

// Waits (briefly, tolerantly) on this thread until `done`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QThread::msleep(1);
    return done();
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Numbered lines, so a byte lost, doubled or moved shows.
QByteArray numbered(qsizetype size) {
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype at = 0; at < size; ++at) {
        const qsizetype line = at / 9, column = at % 9;
        if (column >= 7) {
            data[at] = column == 7 ? '\r' : '\n';
            continue;
        }
        qsizetype digit = line;
        for (qsizetype i = column; i < 6; ++i)
            digit /= 10;
        data[at] = char('0' + digit % 10);
    }
    return data;
}

QByteArray joined(const PortReader::Batch& batch) {
    QByteArray all;
    for (const PortReader::Chunk& chunk : batch.chunks)
        all += chunk.bytes;
    return all;
}

// Writes `data` through the master as fast as the pair takes it, on a thread of its own.
class Writer {
public:
    Writer(PseudoTerminal& pty, QByteArray data) : m_data(std::move(data)) {
        m_thread = std::thread([this, &pty] {
            while (m_sent < m_data.size() && !m_quit) {
                const qsizetype n = pty.writeSome(QByteArrayView(m_data).sliced(m_sent));
                m_sent += n;
                if (n == 0)
                    QThread::usleep(200);
            }
        });
    }
    ~Writer() {
        m_quit = true;
        m_thread.join();
    }
    bool done() const { return m_sent == m_data.size(); }
    qsizetype sent() const { return m_sent; }

private:
    QByteArray m_data;
    std::atomic<qsizetype> m_sent = 0;
    std::atomic<bool> m_quit = false;
    std::thread m_thread;
};

class PortReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.isValid());
        ASSERT_FALSE(device.open());
        ASSERT_FALSE(device.configure(LineSettings())); // raw
    }

    PseudoTerminal pty;
    LinuxSerialDevice device{pty.slavePath()};
};

// The point of the reader: a consumer that takes nothing for a while never holds up the
// other end, and gets every byte in order afterwards, with the wake-up raised once.
TEST_F(PortReaderTest, ReadsEverythingInOrderWhileTheConsumerTakesNothing) {
    PortReader reader(device);
    ASSERT_FALSE(reader.start());
    EXPECT_FALSE(readable(reader.wakeDescriptor())) << "nothing read yet";
    const QByteArray data = numbered(1 << 20); // 256 times the pair's own queue
    {
        Writer writer(pty, data);
        EXPECT_TRUE(waitFor([&] { return writer.done(); }, 10000)) << "the writer was held up";
    }
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == data.size(); }));

    std::uint64_t raised = 0;
    ASSERT_EQ(::read(reader.wakeDescriptor(), &raised, sizeof raised), qint64(sizeof raised));
    EXPECT_EQ(raised, 1u) << "one wake-up for every read the consumer had not taken";

    const PortReader::Batch batch = reader.take(kAll);
    EXPECT_EQ(joined(batch), data);
    EXPECT_EQ(batch.bytes, data.size());
    EXPECT_EQ(batch.lost, 0u);
    EXPECT_FALSE(batch.more);
    EXPECT_FALSE(batch.ended);
    for (const PortReader::Chunk& chunk : batch.chunks)
        EXPECT_LE(chunk.bytes.size(), PortReader::kChunkSize);
    for (size_t i = 1; i < batch.chunks.size(); ++i)
        EXPECT_LE(batch.chunks[i - 1].readAt, batch.chunks[i].readAt);

    pty.write("again");
    ASSERT_TRUE(waitFor([&] { return readable(reader.wakeDescriptor()); }))
        << "a read after the consumer took everything wakes it again";
    EXPECT_EQ(joined(reader.take(kAll)), "again");
    EXPECT_FALSE(readable(reader.wakeDescriptor()));
}

// A take is bounded; what remains keeps the wake descriptor readable for the next one.
TEST_F(PortReaderTest, ATakeIsBoundedAndTheRestKeepsTheWakeUp) {
    PortReader reader(device);
    ASSERT_FALSE(reader.start());
    const QByteArray data = numbered(600 * 1024);
    Writer writer(pty, data);
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == data.size(); }));

    QByteArray got;
    for (int takes = 1;; ++takes) {
        const PortReader::Batch batch = reader.take(100 * 1024);
        ASSERT_GT(batch.bytes, 0);
        EXPECT_LT(batch.bytes, 100 * 1024 + PortReader::kChunkSize);
        got += joined(batch);
        EXPECT_EQ(readable(reader.wakeDescriptor()), batch.more);
        if (!batch.more)
            break;
        ASSERT_LT(takes, 100);
    }
    EXPECT_EQ(got, data);
}

// A full queue drops what does not fit, counts it and says so once per take; what was kept
// is the oldest, in order, and room made by a take is used again.
TEST_F(PortReaderTest, AFullQueueDropsNewBytesAndCountsThem) {
    PortReader::Options options;
    options.capacity = 1000;
    PortReader reader(device, options);
    ASSERT_FALSE(reader.start());
    const QByteArray data = numbered(5000);
    pty.write(data);
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() + qint64(reader.lostBytes()) == 5000; }));
    EXPECT_EQ(reader.queuedBytes(), 1000);

    const PortReader::Batch full = reader.take(kAll);
    EXPECT_EQ(joined(full), data.left(1000));
    EXPECT_EQ(full.lost, 4000u);
    EXPECT_EQ(reader.take(kAll).lost, 0u) << "each drop is told once";

    pty.write("more");
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == 4; }));
    EXPECT_EQ(joined(reader.take(kAll)), "more");
    EXPECT_EQ(reader.lostBytes(), 4000u);
}

// A consumer that comes back at its own tick is woken only for a backlog; a drop and the end
// of reading still wake it at once, and a threshold lowered again wakes it for what waits.
TEST_F(PortReaderTest, AWakeThresholdHoldsBackOnlyWhatTheConsumerWillComeFor) {
    PortReader::Options options;
    options.capacity = 100;
    PortReader reader(device, options);
    ASSERT_FALSE(reader.start());
    pty.write("0123456789");
    ASSERT_TRUE(waitFor([&] { return readable(reader.wakeDescriptor()); }));
    EXPECT_FALSE(reader.setWakeThreshold(50)) << "raising it quiets a wake for 10 bytes";
    EXPECT_FALSE(readable(reader.wakeDescriptor()));

    pty.write(QByteArray(20, 'a'));
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == 30; }));
    QThread::msleep(10);
    EXPECT_FALSE(readable(reader.wakeDescriptor())) << "30 of 50";
    pty.write(QByteArray(20, 'b'));
    ASSERT_TRUE(waitFor([&] { return readable(reader.wakeDescriptor()); })) << "50 of 50";
    EXPECT_EQ(joined(reader.take(kAll)), "0123456789" + QByteArray(20, 'a') + QByteArray(20, 'b'));
    EXPECT_FALSE(readable(reader.wakeDescriptor()));

    pty.write(QByteArray(130, 'c')); // 30 more than the queue holds
    ASSERT_TRUE(waitFor([&] { return reader.lostBytes() == 30; }));
    EXPECT_TRUE(readable(reader.wakeDescriptor())) << "a drop is told at once";
    EXPECT_EQ(reader.take(kAll).lost, 30u);

    pty.write("tail");
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == 4; }));
    EXPECT_FALSE(readable(reader.wakeDescriptor()));
    EXPECT_TRUE(reader.setWakeThreshold(1)) << "lowered, what waits wakes the consumer";
    EXPECT_TRUE(readable(reader.wakeDescriptor()));
    EXPECT_EQ(joined(reader.take(kAll)), "tail");

    reader.setWakeThreshold(50);
    pty.write("end");
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == 3; }));
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return reader.hasEnded(); }));
    EXPECT_TRUE(readable(reader.wakeDescriptor())) << "the end is told at once";
    EXPECT_TRUE(reader.setWakeThreshold(50)) << "and stays told until taken";
    const PortReader::Batch last = reader.take(kAll);
    EXPECT_EQ(joined(last), "end");
    EXPECT_TRUE(last.ended);
    EXPECT_FALSE(readable(reader.wakeDescriptor()));
}

// stop() returns with data still flowing, and what was queued is a whole, ordered start of it.
TEST_F(PortReaderTest, StopsWhileDataFlows) {
    const QByteArray data = numbered(2 << 20);
    Writer writer(pty, data);
    for (int round = 0; round < 3; ++round) {
        PortReader reader(device);
        ASSERT_FALSE(reader.start());
        ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() > 0; }));
        reader.stop();
        const qint64 queued = reader.queuedBytes();
        QThread::msleep(20);
        EXPECT_EQ(reader.queuedBytes(), queued) << "nothing is read after stop()";
        EXPECT_GT(queued, 0);
        reader.stop(); // twice is harmless; the destructor stops a third time
        if (round == 0) {
            EXPECT_EQ(joined(reader.take(kAll)), data.left(queued));
        }
    }
    // A reader destroyed without stop() while reading.
    auto reader = std::make_unique<PortReader>(device);
    ASSERT_FALSE(reader->start());
    ASSERT_TRUE(waitFor([&] { return reader->queuedBytes() > 0; }));
    reader.reset();
}

// The other end gone (a pulled adapter) ends reading for good: the consumer learns it after
// the bytes read before, and the reader's thread has stopped instead of spinning on a
// descriptor that stays readable.
TEST_F(PortReaderTest, ADeviceThatWentAwayEndsReading) {
    PortReader reader(device);
    ASSERT_FALSE(reader.start());
    pty.write("last ");
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == 5; }));
    QThread::msleep(5); // read apart, so they are two chunks
    pty.write("words");
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == 10; }));
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return reader.hasEnded(); }));

    const PortReader::Batch first = reader.take(1);
    EXPECT_EQ(joined(first), "last ");
    EXPECT_FALSE(first.ended) << "not before everything read before was taken";
    const PortReader::Batch last = reader.take(kAll);
    EXPECT_EQ(joined(last), "words");
    EXPECT_TRUE(last.ended);
    EXPECT_EQ(last.endError.kind, DeviceError::NotFound);
    EXPECT_FALSE(readable(reader.wakeDescriptor())) << "it would wake the consumer for ever";
    EXPECT_EQ(reader.take(kAll).bytes, 0);
    reader.stop(); // the thread has already ended
}

TEST(PortReader, LoopbackEchoesThroughTheReaderWhileWritten) {
    LoopbackDevice loop;
    ASSERT_FALSE(loop.open());
    PortReader reader(loop);
    ASSERT_FALSE(reader.start());
    // Written in small pieces while the reader takes them: the loopback's buffer is shared
    // between the two threads.
    const QByteArray data = numbered(200 * 1024);
    for (qsizetype at = 0; at < data.size(); at += 32)
        ASSERT_EQ(
            loop.write(data.constData() + at, std::min<qsizetype>(32, data.size() - at), nullptr),
            std::min<qsizetype>(32, data.size() - at));
    ASSERT_TRUE(waitFor([&] { return reader.queuedBytes() == data.size(); }));
    EXPECT_EQ(joined(reader.take(kAll)), data);
    reader.stop();
    loop.close();
}

TEST(PortReader, ADeviceThatIsNotOpenCannotBeRead) {
    LoopbackDevice closed;
    PortReader reader(closed);
    EXPECT_EQ(reader.start().kind, DeviceError::Io);
    EXPECT_EQ(reader.take(kAll).bytes, 0);
}

} // namespace
