// A writer node that pulls lines from its input and pushes them into a push
// writer, which writes to a storage.
#pragma once

#include "imaging/core/node.h"
#include "imaging/core/push_write.h"

class RstPushPullWriteBridge : public RstWrite {
public:
    // Takes the push writer over only when a node is returned; otherwise the
    // caller still owns and ends it. A null input, writer or storage is -2.
    static RstPushPullWriteBridge* create(RstRoot* input, RstPushWrite* writer,
                                          OutputStorage* storage);
    // Ends the push writer, which finishes its code stream.
    ~RstPushPullWriteBridge() override;

    void header(RstHeader& header) const override;
    bool initiate() override;
    // Pushes lines until the storage has grown, the input gives a short line
    // or the writer refuses; returns how many bytes the storage grew by.
    int write() override;

private:
    RstPushPullWriteBridge(RstRoot* input, RstPushWrite* writer, OutputStorage* storage);

    int line_size_;
    uint8_t* scratch_ = nullptr;
    RstPushWrite* push_writer_;
    OutputStorage* storage_;
    // The storage's position at the end of the last step (-1: not asked yet);
    // the next step starts from it rather than asking again.
    int position_ = -1;
};
