#pragma once

// Clang's thread-safety attributes, so that `-Wthread-safety` proves at
// compile time that guarded fields are touched only under their mutex. Other
// compilers know no such attributes: there the macros expand to nothing.

#if defined(__clang__)
#define ZC_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ZC_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define ZC_CAPABILITY(name) ZC_THREAD_ANNOTATION(capability(name))
// A type that holds a lock for its lifetime.
#define ZC_SCOPED_CAPABILITY ZC_THREAD_ANNOTATION(scoped_lockable)
// A field read or written only with the lock held.
#define ZC_GUARDED_BY(lock) ZC_THREAD_ANNOTATION(guarded_by(lock))
// A pointer whose target is read or written only with the lock held.
#define ZC_PT_GUARDED_BY(lock) ZC_THREAD_ANNOTATION(pt_guarded_by(lock))
// A function its caller calls with the lock held.
#define ZC_REQUIRES(...) ZC_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function its caller must not call with the lock held, since it takes it.
#define ZC_EXCLUDES(...) ZC_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the lock and returns with it held.
#define ZC_ACQUIRE(...) ZC_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that takes the lock when it returns the value given.
#define ZC_TRY_ACQUIRE(...) ZC_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that releases a lock held on entry.
#define ZC_RELEASE(...) ZC_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// A function that returns only when the calling thread holds the lock.
#define ZC_ASSERT_CAPABILITY(x) ZC_THREAD_ANNOTATION(assert_capability(x))
