// The one IUnknown of the tree's COM objects: what QueryInterface answers,
// who owns the count (the object, or the outer object that aggregates it),
// and the module lock of objects that live as long as their module.
#include "platform/com/com_object.h"

#include <gtest/gtest.h>

namespace kv::com {
namespace {

inline constexpr IID IID_ITest = guid("{6F1C2B9E-3D4A-4E5B-9C8D-7A6B5C4D3E2F}");
inline constexpr IID IID_IOther = guid("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");

struct ITest : IUnknown {
    virtual int Value() = 0;

protected:
    ~ITest() = default;
};

// Reports its own destruction through the flag, which must therefore outlive the object.
class Test final : public ComObject<ITest, IID_ITest> {
public:
    Test(IUnknown* outer, bool* gone) : ComObject(outer), gone_(gone) {}
    ~Test() override { *gone_ = true; }
    int Value() override { return 7; }

private:
    bool* gone_;
};

// An outer object that counts what reaches it.
struct Outer final : IUnknown {
    // Answers any interface with itself, so a query for one the inner object lacks succeeds only
    // if it was forwarded here.
    HRESULT QueryInterface(REFIID, void** object) override {
        ++queries;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Does not delete at zero, since the test keeps this object on the stack. The count starts at
    // 1 for the test's own reference.
    ULONG Release() override { return --refs; }
    int queries = 0;
    ULONG refs = 1;
};

HRESULT Make(IUnknown* outer, REFIID riid, void** object, bool* gone) {
    return ComObject<ITest, IID_ITest>::create<Test>(outer, riid, object, gone);
}

TEST(ComObject, AnswersItsInterfacesAndTheLastReleaseDeletesIt) {
    bool gone = false;
    ITest* object = nullptr;
    ASSERT_EQ(Make(nullptr, IID_ITest, reinterpret_cast<void**>(&object), &gone), S_OK);
    EXPECT_EQ(object->Value(), 7);
    void* same = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &same), S_OK);
    EXPECT_EQ(same, static_cast<void*>(object)); // one identity
    // Starts non-null so that the check below proves a failed query clears it.
    void* other = &gone;
    EXPECT_EQ(object->QueryInterface(IID_IOther, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_ITest, nullptr), E_POINTER);
    // Make gave one reference and the IID_IUnknown query a second, so this is the third. The three
    // releases then count 2, 1, 0.
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_FALSE(gone);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(gone);

    // An interface it does not have: nothing is handed out, nothing kept.
    gone = false;
    void* refused = &gone;
    EXPECT_EQ(Make(nullptr, IID_IOther, &refused, &gone), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    // The object was built before its interface was asked for, and the refusal destroyed it.
    EXPECT_TRUE(gone);
    EXPECT_EQ(Make(nullptr, IID_ITest, nullptr, &gone), E_POINTER);
}

TEST(ComObject, AggregatedItsOuterObjectAnswersAndHoldsTheCount) {
    Outer outer;
    bool gone = false;
    void* refused = &gone;
    // An aggregated object may only be requested as IID_IUnknown, because the outer object needs
    // the inner's own IUnknown to control its lifetime.
    EXPECT_EQ(Make(&outer, IID_ITest, &refused, &gone), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    EXPECT_FALSE(gone); // nothing was made

    IUnknown* inner = nullptr;
    ASSERT_EQ(Make(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner), &gone), S_OK);
    void* again = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, &again), S_OK);
    EXPECT_EQ(again, static_cast<void*>(inner));
    // The inner object keeps its own count: 1 from Make, 2 after the query, 1 now. None of this
    // reaches the outer object.
    EXPECT_EQ(inner->Release(), 1u);
    ITest* face = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_ITest, reinterpret_cast<void**>(&face)), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the interface counts on the outer object";
    EXPECT_EQ(face->Value(), 7);
    void* through = nullptr;
    EXPECT_EQ(face->QueryInterface(IID_IOther, &through), S_OK);
    // Only the query through face was forwarded; the two made on inner were answered by the inner
    // object itself.
    EXPECT_EQ(outer.queries, 1);
    EXPECT_EQ(through, static_cast<void*>(&outer));
    // The outer count stands at 3: its own, face and through. This call drops through and the next
    // drops face, which also counts on the outer object, leaving 1.
    outer.Release();
    face->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_FALSE(gone);
    // The inner's last own reference deletes it, independently of the outer count.
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_TRUE(gone);
}

// The single instance lasts for the whole test program, so a test has to bring its lock count back
// to zero.
struct Module {
    static Module& Instance() {
        static Module m;
        return m;
    }
    void Lock() { ++locks; }
    void Unlock() { --locks; }
    long locks = 0;
};

struct Factory final : ModuleObject<IClassFactory, Module, IID_IClassFactory> {
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
        *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ModuleObject, ItsReferencesLockTheModule) {
    // Lives on the stack, so the final Release must lower the module's count without deleting the
    // object.
    Factory factory;
    IClassFactory* f = nullptr;
    ASSERT_EQ(factory.QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    EXPECT_EQ(f, static_cast<IClassFactory*>(&factory));
    EXPECT_EQ(Module::Instance().locks, 1);
    void* other = &factory;
    EXPECT_EQ(factory.QueryInterface(IID_ITest, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The refused query took no lock, so the one from the first query is still the only one.
    EXPECT_EQ(Module::Instance().locks, 1);
    f->Release();
    EXPECT_EQ(Module::Instance().locks, 0);
}

} // namespace
} // namespace kv::com
