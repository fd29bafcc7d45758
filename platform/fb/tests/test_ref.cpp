#include "fb/FbRef.h"

#include <gtest/gtest.h>

namespace {

// Stand-ins for the two kinds of client objects: reference counted ones and disposable ones.
struct Counted {
    int* released;
    void release() { ++*released; }
};
struct Disposable {
    int* disposed;
    void dispose() { ++*disposed; }
};

} // namespace

TEST(FbRef, GivesTheObjectBackExactlyOnceWhoeverHoldsItLast) {
    int released = 0;
    Counted a{&released}, b{&released};
    {
        FbRef<Counted> first(&a);
        FbRef<Counted> second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &a);
        FbRef<Counted> third(&b);
        third = std::move(second); // b goes back now, a when third goes
        EXPECT_EQ(released, 1);
    }
    EXPECT_EQ(released, 2);
}

TEST(FbRef, DisownedObjectsAreNotGivenBack) {
    int released = 0;
    Counted a{&released};
    {
        FbRef<Counted> ref(&a);
        EXPECT_EQ(ref.disown(), &a); // a call such as close() released it already
        EXPECT_FALSE(ref);
    }
    EXPECT_EQ(released, 0);
}

TEST(FbRef, DisposableObjectsAreDisposed) {
    int disposed = 0;
    Disposable d{&disposed};
    {
        FbRef<Disposable> ref(&d);
        ref.reset();
        EXPECT_EQ(disposed, 1);
    }
    EXPECT_EQ(disposed, 1);
}
