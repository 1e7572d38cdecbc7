/*
 * Checks who owns the nodes of a reader, process and writer chain, and when they are deleted.
 * Small nodes log their names on destruction, so the tests can compare the exact order of
 * deletion. A create function holds its input through a guard and then hands the new node to
 * rst_create_end; on success the hold is dropped and the node takes over the input, on failure the
 * input is released and stays with the caller. The other tests cover the smart pointer, node
 * lists, and the default skip and line size.
 */
#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"

#include <gtest/gtest.h>

#include "tests/support/imaging/quiet_reports.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Names in the order the destructors ran. SetUp clears it, so each test starts with an empty log.
std::vector<std::string> g_deleted;

// A reader of `lines` gray lines of `width` bytes whose value is the line number.
class TestReader : public RstRead {
public:
    TestReader(std::string name, int width, int lines)
        : name_(std::move(name)), width_(width), lines_(lines) {}
    ~TestReader() override { g_deleted.push_back(name_); }
    void header(RstHeader& h) const override {
        h = RstHeader(width_, lines_, 8, 1, rst_color_type_gray());
    }
    int read(uint8_t* line) override {
        if (next_ >= lines_) {
            return 0;
        }
        // The counter moves on after filling, so the lines hold 0, 1, 2 and so on, until the check
        // above returns 0 for the end.
        std::memset(line, next_++, width_);
        return width_;
    }
    void reset() override { next_ = 0; }

    static TestReader* create(std::string name, int width = 4, int lines = 3) {
        // The holder owns the node until rst_create_end takes it, so there is no input and no
        // guard in this create.
        RstNodePtr holder(new TestReader(std::move(name), width, lines));
        return rst_create_end<TestReader>(holder);
    }

private:
    std::string name_;
    int width_;
    int lines_;
    int next_ = 0;
};

// A pass-through process; its create can be told to fail its checks or its
// initiate, the two failure paths of every create function.
class TestProcess : public RstProcess {
public:
    enum Fail { NONE, CHECK, INITIATE };
    TestProcess(std::string name, RstRoot* input, Fail fail)
        : RstProcess(input), name_(std::move(name)), fail_(fail) {}
    ~TestProcess() override { g_deleted.push_back(name_); }
    void header(RstHeader& h) const override { input()->header(h); }
    int read(uint8_t* line) override { return input_reader()->read(line); }
    void reset() override { input_reader()->reset(); }
    bool initiate() override {
        // Counted on failure too, so a test can tell a second run from a skipped one.
        ++initiations;
        return fail_ != INITIATE;
    }

    static TestProcess* create(std::string name, RstRead* input, Fail fail = NONE) {
        // The guard comes before the checks so that each way out, including a report that throws,
        // lets go of the input.
        RstInputGuard guard(input);
        // CHECK fails before a node exists, so the input gains no user. INITIATE fails later,
        // inside rst_create_end, when the constructor has already linked the node to the input.
        if (!input || fail == CHECK) {
            rst_report(RST_E_INVALID, "TestProcess::create()");
            return nullptr;
        }
        return rst_create_end(new TestProcess(std::move(name), input, fail), guard);
    }

    int initiations = 0;

private:
    std::string name_;
    Fail fail_;
};

// The end of a chain: each write pulls one line and records its first byte, which for a TestReader
// source is the line number. Returning the reader's count passes its 0 on as the end of the data.
class TestWriter : public RstWrite {
public:
    TestWriter(RstRoot* input) : RstWrite(input) {}
    ~TestWriter() override { g_deleted.push_back("writer"); }
    int write() override {
        std::vector<uint8_t> line(input_reader()->line_bytes());
        int n = input_reader()->read(line.data());
        if (n > 0) {
            lines.push_back(line[0]);
        }
        return n;
    }
    static TestWriter* create(RstRead* input) {
        RstInputGuard guard(input);
        if (!input) {
            rst_report(RST_E_INVALID, "TestWriter::create()");
            return nullptr;
        }
        return rst_create_end(new TestWriter(input), guard);
    }
    std::vector<int> lines;
};

using codec_test::QuietObserver;

class Nodes : public ::testing::Test {
protected:
    void SetUp() override {
        g_deleted.clear();
        // The quiet observer lets a failing create return null instead of throwing. The old
        // observer is kept because replace_observer hands it over, and TearDown puts it back and
        // deletes the one it displaces.
        previous_ = rst_status_context()->replace_observer(new QuietObserver);
    }
    void TearDown() override { delete rst_status_context()->replace_observer(previous_); }
    RstObserver* previous_ = nullptr;
};

TEST_F(Nodes, EndingTheWriterDeletesTheChainSourceFirst) {
    TestReader* reader = TestReader::create("reader");
    TestProcess* process = TestProcess::create("process", reader);
    TestWriter* writer = TestWriter::create(process);
    ASSERT_TRUE(reader && process && writer);
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_FREE) << "a successful create drops its hold";
    EXPECT_EQ(rst_drive_writer(*writer), 1);
    EXPECT_EQ(writer->lines, (std::vector<int>{0, 1, 2}));
    // One end on the last node is enough for the chain. The source is destroyed first and the
    // writer last.
    writer->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"reader", "process", "writer"}));
}

TEST_F(Nodes, NodeWithTwoLiveUsersSurvivesTheFirstEnd) {
    TestReader* reader = TestReader::create("reader");
    TestProcess* a = TestProcess::create("a", reader);
    TestProcess* b = TestProcess::create("b", reader);
    ASSERT_EQ(reader->live_users().size(), 2u);
    // The reader loses one of its two users and has to live on for the other. Only the end of b,
    // its last user, takes it along, and it goes before b.
    a->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"a"}));
    EXPECT_EQ(reader->live_users().size(), 1u);
    b->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"a", "reader", "b"}));
}

TEST_F(Nodes, FailedCheckLeavesTheInputReleasedAndWithItsCaller) {
    TestReader* reader = TestReader::create("reader");
    EXPECT_EQ(TestProcess::create("p", reader, TestProcess::CHECK), nullptr);
    // Released differs from free: the create gave the input back, and the caller still has to end
    // it.
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED);
    EXPECT_TRUE(g_deleted.empty());
    reader->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"reader"}));
}

TEST_F(Nodes, FailedInitiateLeavesInputAndEndingItTakesTheHalfBuiltNode) {
    TestReader* reader = TestReader::create("reader");
    EXPECT_EQ(TestProcess::create("half", reader, TestProcess::INITIATE), nullptr);
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED);
    EXPECT_TRUE(g_deleted.empty());
    // The failed node was not deleted by its create; it is still linked as a user of the reader.
    // Ending the reader is what removes both.
    ASSERT_EQ(reader->users().size(), 1u);
    reader->end();
    EXPECT_EQ(g_deleted.size(), 2u);
    EXPECT_EQ(g_deleted[0], "reader");
    EXPECT_EQ(g_deleted[1], "half");
}

TEST_F(Nodes, ThrowingCreateStillReleasesItsInput) {
    // The quiet observer from SetUp is deleted here, and TearDown deletes this throwing one in its
    // place.
    delete rst_status_context()->replace_observer(new RstObserver); // the throwing default
    TestReader* reader = TestReader::create("reader");
    // The exception leaves create in the middle of its check, so only the guard's destructor can
    // release the reader.
    EXPECT_THROW(TestProcess::create("p", reader, TestProcess::CHECK), RstStatus);
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED);
    reader->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"reader"}));
}

TEST_F(Nodes, EndWhileHeldIsPendingUntilTheGuardDropsOrCancelsIt) {
    // Both ways a guard can let go after an end arrived during the hold: disarmed it drops the
    // hold and the pending end takes effect, still armed it releases the node and the end is
    // forgotten.
    for (bool disarm : {true, false}) {
        g_deleted.clear();
        TestReader* reader = TestReader::create("reader");
        {
            RstInputGuard guard(reader);
            EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_HELD);
            // With the hold in place this is only recorded; the node must stay valid until the
            // guard is finished.
            reader->end();
            EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_END_PENDING);
            EXPECT_TRUE(g_deleted.empty());
            if (disarm) {
                guard.disarm();
            }
        }
        if (disarm) {
            EXPECT_EQ(g_deleted, (std::vector<std::string>{"reader"})) << "the drop ends it";
        } else {
            EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED) << "the release cancels it";
            EXPECT_TRUE(g_deleted.empty());
            reader->end();
            EXPECT_EQ(g_deleted, (std::vector<std::string>{"reader"}));
        }
    }
}

TEST_F(Nodes, ReleasedInputSurvivesALaterCreateThatEndsItsHalfBuiltNode) {
    TestReader* reader = TestReader::create("reader");
    ASSERT_EQ(TestProcess::create("p", reader, TestProcess::CHECK), nullptr);
    ASSERT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED);
    {
        // A create that links a node, fails, and ends what it built.
        RstInputGuard guard(reader);
        // The new node is the reader's only user, so without the guard's hold ending it would
        // delete the reader as well.
        auto* half = new TestProcess("half", reader, TestProcess::NONE);
        half->end();
        EXPECT_EQ(g_deleted, (std::vector<std::string>{"half"}));
    }
    EXPECT_EQ(g_deleted.size(), 1u) << "the input stays with its caller";
    // The reader is still usable after two failed creates, and this successful one takes it over;
    // ending the writer then deletes it.
    TestWriter* writer = TestWriter::create(reader);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(rst_drive_writer(*writer), 1);
    writer->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"half", "reader", "writer"}));
}

TEST_F(Nodes, EndingAnIdleMultiUserInputDoesNotTouchItAfterDeletion) {
    // Two half-built users: each gives the reader up in turn, and the second
    // answer deletes it while its walk over the users is still running (ASan
    // catches any later access).
    TestReader* reader = TestReader::create("reader");
    ASSERT_EQ(TestProcess::create("h1", reader, TestProcess::INITIATE), nullptr);
    ASSERT_EQ(TestProcess::create("h2", reader, TestProcess::INITIATE), nullptr);
    reader->end();
    // With h2 gone, h1 is the last user, and the reader is again deleted before its last user.
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"h2", "reader", "h1"}));
}

TEST_F(Nodes, InitiateRunsOnceAndNullNodeReportsOutOfMemory) {
    TestReader* reader = TestReader::create("reader");
    TestProcess* p = TestProcess::create("p", reader);
    ASSERT_NE(p, nullptr);
    // The create above already ran initiate through rst_create_end, so this call succeeds without
    // running it again and the count stays 1.
    EXPECT_TRUE(rst_initiate_once(p));
    EXPECT_EQ(p->initiations, 1);
    {
        RstInputGuard guard(p);
        // A null node stands for a failed allocation. The guard has to stay armed, so that its
        // destructor releases p to the caller, who ends it below.
        EXPECT_EQ(rst_create_end(static_cast<RstRoot*>(nullptr), guard), nullptr);
        EXPECT_EQ(rst_status_context()->last_status(), RST_E_NOMEM);
        EXPECT_TRUE(guard.armed());
    }
    RstNodePtr empty;
    EXPECT_EQ(rst_create_end(empty), nullptr);
    p->end();
}

TEST_F(Nodes, NodePtrEndsWhatItHoldsAndTransfers) {
    RstNodePtr a(TestReader::create("a"));
    RstNodePtr b(std::move(a));
    EXPECT_FALSE(a);
    b.reset(TestReader::create("c")); // assigning over a held node ends it
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"a"}));
    RstNodePtr d;
    d = std::move(b);
    // The target was empty, so moving into it ends nothing and the log still holds only "a".
    EXPECT_EQ(g_deleted.size(), 1u);
    RstNodePtr range[2] = {std::move(d), RstNodePtr(TestReader::create("e"))};
    // Ends the held nodes from first to last, so "c" is logged before "e".
    rst_release_node_range(range, range + 2);
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"a", "c", "e"}));
}

TEST_F(Nodes, DefaultSkipAndLineBytes) {
    TestReader* reader = TestReader::create("reader", 6, 5);
    // TestReader does not override skip, so this runs the inherited one. Two of five lines go
    // here, and the next call can only report the remaining three.
    EXPECT_EQ(reader->skip(2), 2u);
    EXPECT_EQ(reader->skip(5), 3u) << "only three lines were left";
    EXPECT_EQ(reader->line_bytes(), 6);

    // An RLE header on a 17 pixel bilevel line. Its buffer size is a fixed 1024 and does not
    // follow the width, while the raw line needs 17 bits rounded up to 3 bytes.
    class Form15 : public TestReader {
    public:
        Form15() : TestReader("rle", 17, 1) {}
        void header(RstHeader& h) const override {
            h = RstHeader(17, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL);
        }
    } rle;
    EXPECT_EQ(rle.line_bytes(), 1024);
    RstHeader bilevel(17, 1, 1, 1, rst_color_type_gray());
    EXPECT_EQ(bilevel.raw_line_bytes(), 3);
    reader->end();
}

TEST_F(Nodes, TakeInputsDisarmsWithoutInitiating) {
    TestReader* reader = TestReader::create("reader");
    RstNodeList result;
    {
        RstInputGuard guard(reader);
        auto* p = new TestProcess("p", reader, TestProcess::NONE);
        RstNodeList built{1, {p}};
        // The built nodes move to the result and the inputs count as taken, but initiate has not
        // run; the zero count checks that. The caller then ends the node from the result list,
        // which takes the reader with it.
        rst_take_inputs(result, built, guard);
        EXPECT_FALSE(guard.armed());
        EXPECT_EQ(p->initiations, 0);
    }
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_FREE);
    ASSERT_EQ(result.nodes.size(), 1u);
    result.nodes[0]->end();
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"reader", "p"}));
}

} // namespace
