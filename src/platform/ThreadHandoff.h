// Debian's Qt is not built for ThreadSanitizer, so it cannot see that a call posted to the GUI
// thread orders the poster's writes before the receiver's reads. The poster announces the hand-off
// with HANDOFF_RELEASE(address) and the receiver takes it with HANDOFF_ACQUIRE(same address);
// outside ThreadSanitizer builds both are nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define CORVALT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVALT_TSAN 1
#endif
#endif

#ifdef CORVALT_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define HANDOFF_RELEASE(p) __tsan_release(p)
#define HANDOFF_ACQUIRE(p) __tsan_acquire(p)
#else
#define HANDOFF_RELEASE(p) ((void)(p))
#define HANDOFF_ACQUIRE(p) ((void)(p))
#endif
