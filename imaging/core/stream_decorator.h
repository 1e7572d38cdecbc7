// The base of every stream decorator: a storage standing in front of another
// one and forwarding to it. A decorator never owns what it decorates:
// destroying it neither closes nor deletes the decorated storage, which must
// outlive it.
#pragma once

#include "imaging/core/storage.h"

// Holds the bare pointer for the specializations below, which inherit it beside their stream base.
// Nothing here checks it for null.
template <class T> class Linkage {
public:
    explicit Linkage(T* link) : link_(link) {}
    T* link() const { return link_; }

protected:
    T* link_;
};

// Declared without a body, so decorating a type that has no specialization below does not compile.
template <class T> class StreamDecorator;

// fail and close work on link_ itself, while the forwarding methods dereference it unchecked.
// After close, or over a null link, a subclass must not reach them.
template <>
class StreamDecorator<InputStorage> : public InputStorage, public Linkage<InputStorage> {
public:
    explicit StreamDecorator(InputStorage* link) : Linkage<InputStorage>(link) {}

    // Tells whether a link is held, not how the decorated storage is doing: a failed storage
    // behind a live link still gives false.
    bool fail() const override { return link_ == nullptr; }
    // Drops the link; the decorated storage stays open.
    void close() override { link_ = nullptr; }
    int get() override { return link_->get(); }
    int read(void* buf, int n) override { return link_->read(buf, n); }
    int skip(int n) override { return link_->skip(n); }
    int tell() override { return link_->tell(); }
    int move(int n) override { return link_->move(n); }
    int size() override { return link_->size(); }
    bool to_begin() override { return link_->to_begin(); }
    bool to_end() override { return link_->to_end(); }
    // Goes straight to the link and not through this object's move, so a subclass that keeps its
    // own position must override the seeks too.
    int seek_from_begin(int n) override { return link_->seek_from_begin(n); }
    int seek_from_end(int n) override { return link_->seek_from_end(n); }
    bool eof() override { return link_->eof(); }
    bool unget() override { return link_->unget(); }
};

// fail is forwarded like the rest, so unlike the input decorators this one needs a non-null link
// even to be asked whether it failed.
template <>
class StreamDecorator<OutputStorage> : public OutputStorage, public Linkage<OutputStorage> {
public:
    explicit StreamDecorator(OutputStorage* link) : Linkage<OutputStorage>(link) {}

    bool fail() const override { return link_->fail(); }
    int put(int c) override { return link_->put(c); }
    int write(const void* buf, int n) override { return link_->write(buf, n); }
    int skip(int n) override { return link_->skip(n); }
    int tell() override { return link_->tell(); }
    int size() override { return link_->size(); }
    bool to_begin() override { return link_->to_begin(); }
    bool to_end() override { return link_->to_end(); }
    int move(int n) override { return link_->move(n); }
    int seek_from_begin(int n) override { return link_->seek_from_begin(n); }
    int seek_from_end(int n) override { return link_->seek_from_end(n); }
    // Passes on what the decorated storage creates, so bytes a subclass still holds back are not
    // added here.
    InputStorage* create_input_storage() override { return link_->create_input_storage(); }
    bool unput() override { return link_->unput(); }
};

// Forwards get, read and skip without a position, so a subclass that needs to know where it stands
// must count for itself.
template <> class StreamDecorator<InputStream> : public InputStream, public Linkage<InputStream> {
public:
    explicit StreamDecorator(InputStream* link) : Linkage<InputStream>(link) {}

    bool fail() const override { return link_ == nullptr; }
    void close() override { link_ = nullptr; }
    int get() override { return link_->get(); }
    int read(void* buf, int n) override { return link_->read(buf, n); }
    int skip(int n) override { return link_->skip(n); }
};
