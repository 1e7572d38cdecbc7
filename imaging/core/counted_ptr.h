// Shared and single owners used across the imaging library.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

// g++ 12 at -O2 (-Wuse-after-free) follows one holder's drop into the branch
// where it was the last holder and deletes the counter, then takes every
// other holder of the same object that reads the counter afterwards for a
// use of the freed block: it cannot see that the counter only reaches zero
// once no holder is left. The warning is off for this class alone; the ASan
// build checks the counting itself.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

// Shared ownership with a heap counter. An empty holder has neither object nor
// counter. When the counter cannot be allocated the holder keeps the pointer
// without a counter and never deletes the object.
template <class T> class RstCountedPtr {
public:
    RstCountedPtr() = default;
    explicit RstCountedPtr(T* object) : object_(object) {
        if (object_) {
            count_ = new (std::nothrow) int(1);
        }
    }
    RstCountedPtr(const RstCountedPtr& other) : object_(other.object_), count_(other.count_) {
        if (count_) {
            ++*count_;
        }
    }
    RstCountedPtr(RstCountedPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)),
          count_(std::exchange(other.count_, nullptr)) {}
    ~RstCountedPtr() { drop(); }

    RstCountedPtr& operator=(const RstCountedPtr& other) {
        if (this != &other) {
            // Raise the source first: the target may already share the object.
            if (other.count_) {
                ++*other.count_;
            }
            drop();
            object_ = other.object_;
            count_ = other.count_;
        }
        return *this;
    }
    RstCountedPtr& operator=(RstCountedPtr&& other) noexcept {
        if (this != &other) {
            drop();
            object_ = std::exchange(other.object_, nullptr);
            count_ = std::exchange(other.count_, nullptr);
        }
        return *this;
    }

    void swap(RstCountedPtr& other) noexcept {
        std::swap(object_, other.object_);
        std::swap(count_, other.count_);
    }
    void reset() { drop(); }

    bool is_null() const { return object_ == nullptr; }
    explicit operator bool() const { return object_ != nullptr; }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    // Number of holders sharing the object (0 for an empty holder).
    int use_count() const { return count_ ? *count_ : 0; }

private:
    void drop() {
        if (count_ && --*count_ == 0) {
            T* object = std::exchange(object_, nullptr);
            delete count_;
            count_ = nullptr;
            delete object;
        }
        object_ = nullptr;
        count_ = nullptr;
    }

    T* object_ = nullptr;
    int* count_ = nullptr;
};

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

// A vector of owned pointers to polymorphic objects.
template <class T> class RstOwnedPtrVector : public std::vector<T*> {
public:
    RstOwnedPtrVector() = default;
    RstOwnedPtrVector(const RstOwnedPtrVector&) = delete;
    RstOwnedPtrVector& operator=(const RstOwnedPtrVector&) = delete;
    virtual ~RstOwnedPtrVector() { clear(); }

    // Deletes every element, first to last, and leaves the vector empty.
    void clear() {
        for (T* p : *this) {
            delete p;
        }
        std::vector<T*>().swap(*this);
    }
};

// How a single owner lets its object go: delete it, or end it (nodes and
// push writers, which release their inputs and storages as they end).
struct RstDeleteOwned {
    template <class T> void operator()(T* object) const { delete object; }
};
struct RstEndOwned {
    template <class T> void operator()(T* object) const { object->end(); }
};

// The one single owner of the library: the object goes (by `Release`) with the
// holder, on reset to another object, and on assignment; ownership moves and
// is never copied.
template <class T, class Release = RstDeleteOwned> class RstOwnerPtr {
public:
    RstOwnerPtr() = default;
    explicit RstOwnerPtr(T* object) : object_(object) {}
    RstOwnerPtr(RstOwnerPtr&& other) noexcept : object_(other.release()) {}
    RstOwnerPtr& operator=(RstOwnerPtr&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    RstOwnerPtr(const RstOwnerPtr&) = delete;
    RstOwnerPtr& operator=(const RstOwnerPtr&) = delete;
    ~RstOwnerPtr() { reset(); }

    void reset(T* object = nullptr) {
        T* old = std::exchange(object_, object);
        if (old && old != object) {
            Release{}(old);
        }
    }
    T* release() { return std::exchange(object_, nullptr); }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The object as a derived type, or null when it is not one.
    template <class U> U* as() const { return dynamic_cast<U*>(object_); }

private:
    T* object_ = nullptr;
};

// Single owner of a plain malloc'd block, freed without a destructor call.
class RstBufferPtr {
public:
    RstBufferPtr() = default;
    explicit RstBufferPtr(void* block) : block_(block) {}
    RstBufferPtr(RstBufferPtr&& other) noexcept : block_(other.release()) {}
    RstBufferPtr& operator=(RstBufferPtr&& other) noexcept {
        if (this != &other) {
            std::free(std::exchange(block_, other.release()));
        }
        return *this;
    }
    RstBufferPtr(const RstBufferPtr&) = delete;
    RstBufferPtr& operator=(const RstBufferPtr&) = delete;
    ~RstBufferPtr() { std::free(std::exchange(block_, nullptr)); }

    void reset(void* block = nullptr) { std::free(std::exchange(block_, block)); }
    void* release() { return std::exchange(block_, nullptr); }
    void* get() const { return block_; }
    template <class U> U* as() const { return static_cast<U*>(block_); }

private:
    void* block_ = nullptr;
};
